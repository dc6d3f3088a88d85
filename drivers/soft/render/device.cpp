// The image's entry: the device "softrndf", its renderer facility and the
// facility's geometry formats, and the object operations they all share.
#include "render.h"

namespace sr {

// Core functions are called through this record, which the VxDrv1Imports table at the end refers
// to. FillTables copies some of its pointers by value into the operation tables, so they must be
// bound before VxDrv1Begin runs; binding them later would leave the copies stale.
Imports vx;

namespace {

// The base has to stay the first member: the same address is used as vx_object, Object and Device
// through plain casts. The strings are literals set by VxDrv1Begin, so nothing here owns or frees
// them.
struct Device {
    Object base;
    const char *creator, *title, *product, *product_version;
    vx_uint32 version;
};

// An entry finds its value by the field's offset in the record, so the record named here must be
// the type the object was really allocated as.
#define SR_QUERY(token, record, field)                                                              \
    { token, nullptr, offsetof(record, field), VXTV_QUERY | VXTV_ALL, VXTV_CONV_COPY, 0, 0 }

vx_tv_template_entry device_entries[] = {
    SR_QUERY(VXT_IDENTIFIER_CSTR, Device, base.identifier),
    SR_QUERY(VXT_VERSION_U32, Device, version),
    SR_QUERY(VXT_CREATOR_CSTR, Device, creator),
    SR_QUERY(VXT_TITLE_CSTR, Device, title),
    SR_QUERY(VXT_PRODUCT_CSTR, Device, product),
    SR_QUERY(VXT_PRODUCT_VERSION_CSTR, Device, product_version),
};

// Used by NewObject when the caller gives no entries, and by InitFormat. It relies on nothing
// beyond Object, with which these records begin.
vx_tv_template_entry named_entries[] = {
    SR_QUERY(VXT_IDENTIFIER_CSTR, Object, identifier),
};

// Takes a reference to the array, so passing a pointer fails to compile instead of giving a wrong
// count.
template <typename T, size_t N> constexpr vx_int32 Count(T (&)[N]) { return static_cast<vx_int32>(N); }

void ObjectFree(vx_object *self) { vx.VxResFree(self); }
const char *ObjectIdentifier(vx_object *self) { return reinterpret_cast<Object *>(self)->identifier; }
vx_token ObjectType(vx_object *self) { return reinterpret_cast<Object *>(self)->type; }
// VXT_OBJECT matches whatever the object's own type is; otherwise the type must be equal, with no
// in-between kinds.
vx_bool ObjectIsType(vx_object *self, vx_token t)
{
    return reinterpret_cast<Object *>(self)->type == t || t == VXT_OBJECT;
}
vx_object *ObjectDevice(vx_object *self) { return reinterpret_cast<vx_object *>(reinterpret_cast<Object *>(self)->device); }
size_t ObjectSpace(vx_object *self) { return vx.VxResSizeTotal(self); }
vx_tv_template *ObjectTemplate(vx_object *self) { return reinterpret_cast<Object *>(self)->tpl; }
vx_object_list *ObjectList(vx_object *self) { return reinterpret_cast<Object *>(self)->list; }

vx_object_container_dispatch device_ops;

struct FacilityDispatch {
    VX_RENDERER_FACILITY_DISPATCH_OPS(Facility);
};
FacilityDispatch facility_ops;

vx_error FacilityRendererNew(Facility *self, vx_object **prenderer, vx_token_value *tv)
{
    return RendererNew(self, prenderer, tv);
}

// Turns the container's error code into a bool, so that the steps of VxDrv1Begin can be chained
// with && and stop at the first failure.
bool Add(Object *container, Object *object)
{
    return vx._M_vx_object_container_addFront(reinterpret_cast<vx_object *>(container),
                                               reinterpret_cast<vx_object *>(object)) == VXE_OK;
}

// Sets up a format that lives inside the facility's record, not in a block of its own. Its
// template is allocated under the facility, so after a failure here the caller has only the device
// to free.
bool InitFormat(Format *f, Facility *facility, const void *dispatch, const char *identifier, vx_token type)
{
    f->base.dispatch = nullptr;
    f->base.identifier = identifier;
    f->base.type = type;
    f->base.device = facility->base.device;
    f->base.tpl = vx.VxTVTemplateAllocate(facility, named_entries, Count(named_entries));
    if (f->base.tpl == nullptr)
        return false;
    // Part of the facility's record: the facility's free takes it along.
    f->base.dispatch = dispatch;
    return Add(&facility->base, &f->base);
}

// Generic operations go in first and specific ones after them: FillContainerOps writes the common
// part of the facility's table, then rendererNew is added. The cast needs the facility's table to
// start with the container operations in the same order.
void FillTables()
{
    FillContainerOps(&device_ops);
    FillContainerOps(reinterpret_cast<vx_object_container_dispatch *>(&facility_ops));
    facility_ops.rendererNew = FacilityRendererNew;
    RendererFillTables();
    BufferFillTables();
    FormatFillTables();
}

} // namespace

// Writes the part that all object tables start with. Callers that need their own free or space
// must set them after this call, or they are overwritten by the defaults.
void FillObjectOps(vx_object_dispatch *t)
{
    t->free = ObjectFree;
    t->identifier = ObjectIdentifier;
    t->type = ObjectType;
    t->isType = ObjectIsType;
    t->device = ObjectDevice;
    t->space = ObjectSpace;
    t->templateQuery = ObjectTemplate;
    t->query = vx._M_vx_object_query;
    t->queryBuffer = vx._M_vx_object_queryBuffer;
    t->queryMany = vx._M_vx_object_queryMany;
    t->queryManySize = vx._M_vx_object_queryManySize;
    t->queryAll = vx._M_vx_object_queryAll;
    t->queryAllSize = vx._M_vx_object_queryAllSize;
}

void FillContainerOps(vx_object_container_dispatch *t)
{
    FillObjectOps(reinterpret_cast<vx_object_dispatch *>(t));
    t->listQuery = ObjectList;
    t->tokensMatchBegin = vx._M_vx_object_container_tokensMatchBegin;
    t->tokensMatch = vx._M_vx_object_container_tokensMatch;
    t->tokensMatchEnd = vx._M_vx_object_container_tokensMatchEnd;
    t->addFront = vx._M_vx_object_container_addFront;
    t->removeFront = vx._M_vx_object_container_removeFront;
    t->remove = vx._M_vx_object_container_remove;
    t->find = vx._M_vx_object_container_find;
    t->findMany = vx._M_vx_object_container_findMany;
    t->count = vx._M_vx_object_container_count;
}

// Allocates the record under parent and gives it a template and, for a container, a list, both
// allocated under the object itself. It returns null on any failure with nothing left behind. With
// entries null, n_entries is ignored and the object answers for its identifier alone.
void *NewObject(void *parent, size_t size, const void *dispatch, const char *identifier, vx_token type,
                Object *device, vx_tv_template_entry *entries, vx_int32 n_entries, bool container)
{
    auto *o = static_cast<Object *>(vx.VxResAllocate(parent, size, VX_RES_OBJECT));
    if (o == nullptr)
        return nullptr;
    o->identifier = identifier;
    o->type = type;
    // A null device means the object is the device itself, as in the first call from VxDrv1Begin.
    o->device = device ? device : o;
    o->tpl = vx.VxTVTemplateAllocate(o, entries ? entries : named_entries,
                                     entries ? n_entries : Count(named_entries));
    o->list = container ? vx.VxObjectListAllocate(o) : nullptr;
    if (o->tpl == nullptr || (container && o->list == nullptr)) {
        vx.VxResFree(o);
        return nullptr;
    }
    o->dispatch = dispatch; // last: a half-made object is freed without its free operation
    return o;
}

} // namespace sr

using namespace sr;

#define SR_IMPORT(image, function) VX_DRV1_IMPORT(image, vx, function)

#define DRV_IMPORTS_RECORD vx
// Names the image and function for each pointer wanted in vx; the entry of nulls ends the list.
VX_DRV1_EXPORT const vx_drv1_import VxDrv1Imports[] = {
    DRV_OBJECT_FUNCTIONS(DRV_CORE_IMPORT)
    SR_IMPORT("VXCORE1", VxTokenValueSet),
    SR_IMPORT("VXCORE1", VxTokenValueSetMany),
    SR_IMPORT("VXCORE1", VxTokenValueQuery),
    SR_IMPORT("VXCORE1", VxTokenValueQueryMany),
    SR_IMPORT("VXCORE1", VxPrimitiveLibraryFind),
    SR_IMPORT("VXCORE1", VxWarning),
    SR_IMPORT("VXCORE1", VxResAdd),
    {nullptr, nullptr, 0, nullptr},
};

VX_DRV1_EXPORT vx_device *VxDrv1Begin(const char *args);

// Fills the tables, then builds the device, its facility and the three formats inside the
// facility. The argument string is ignored. The result is null if any step fails, never a partly
// built device.
vx_device *VxDrv1Begin(const char *)
{
    FillTables();
    auto *dev = static_cast<Device *>(NewObject(nullptr, sizeof(Device), &device_ops, SOFTREND_IMAGE, VXT_DEVICE,
                                                nullptr, device_entries, Count(device_entries), true));
    if (dev == nullptr)
        return nullptr;
    dev->version = 0x00010000;
    dev->creator = "quon";
    dev->title = "Software renderer";
    dev->product = "softrend";
    dev->product_version = "1.0";

    auto *f = static_cast<Facility *>(NewObject(dev, sizeof(Facility), &facility_ops, SOFTREND_FACILITY,
                                                VXT_RENDERER_FACILITY, &dev->base, nullptr, 0, true));
    // The order matters: f is tested before its members are touched, and the facility joins the
    // device before the formats join the facility.
    bool ok = f && Add(&dev->base, &f->base) &&
              InitFormat(&f->model, f, &model_format_ops, "V1-Model", VXT_GEOMETRY_V1_MODEL) &&
              InitFormat(&f->buckets, f, &buckets_format_ops, "V1-Buckets", VXT_GEOMETRY_V1_BUCKETS) &&
              InitFormat(&f->lighting, f, &lighting_format_ops, "Lighting", VXT_GEOMETRY_LIGHTING);
    if (!ok) {
        // The facility was allocated under the device and holds the formats, so this one free
        // releases whatever had been made.
        vx.VxResFree(dev);
        return nullptr;
    }
    return reinterpret_cast<vx_device *>(dev);
}
