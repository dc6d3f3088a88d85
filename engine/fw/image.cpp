// Images: the list of loaded images, loading and releasing driver images,
// binding their imports, and the resident images that export the engine's
// own functions to drivers.
#include <algorithm>
#include <cstring>

#include <vexa/driver.h>
#include <vexa/fw.h>
#include <vexa/host.h>
#include <vexa/image.h>
#include <vexa/std.h>

#include "fw/image_private.h"

namespace {

// Size of the local name buffers, terminator included. Names that do not fit are refused, never
// cut short, as a cut name could match another image or symbol.
constexpr size_t kNameMax = 512;
// More records than any driver needs: a table without its end stops here.
constexpr size_t kMaxImportRecords = 4096;

// A listed node has a next even when it is the last, since the list closes with a tail node;
// VxImageRemove nulls the links so that this test works.
bool Listed(const vx_image *image)
{
    return image->node.next != nullptr;
}

// Compares addresses only and never reads through wanted, so it may be asked about an image that
// has already been freed.
bool ListedByAddress(const vx_image *wanted)
{
    if (fw.images.head == nullptr)
        return false;
    for (vx_node *n = fw.images.head; n->next; n = n->next)
        if (reinterpret_cast<vx_image *>(n) == wanted)
            return true;
    return false;
}

// The file name part of a path.
const char *BaseName(const char *name)
{
    const char *base = name;
    for (const char *p = name; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':')
            base = p + 1;
    return base;
}

bool EndsWithExtension(const char *base, const char *ext)
{
    const char *dot = std::strrchr(base, '.');
    return dot && VxStrICmp(dot, ext) == 0;
}

vx_image *ListedByName(const char *base)
{
    if (fw.images.head == nullptr)
        return nullptr;
    for (vx_node *n = fw.images.head; n->next; n = n->next) {
        // The cast holds only while node is the first member of vx_image.
        auto *image = reinterpret_cast<vx_image *>(n);
        if (image->identifier && VxStrICmp(image->identifier, base) == 0)
            return image;
    }
    return nullptr;
}

vx_image *TryEngineLoader(const char *name, const char *suffix)
{
    char file[kNameMax + 8];
    if (std::strlen(name) + std::strlen(suffix) >= sizeof file)
        return nullptr;
    VxSprintfN(file, sizeof file, "%s%s", name, suffix);
    return vx::fw::EngineImageLoad(file);
}

// Binds the module's import records, one reference per image named. False
// (after a failure report) when an image or a symbol cannot be found; the
// references taken so far are in image->imports.
bool BindImports(vx_image *image)
{
    auto *records = static_cast<const vx_drv1_import *>(
        VxHostModuleSymbol(image->type_pointer, VX_DRV1_IMPORTS_NAME, 0));
    if (records == nullptr)
        return true;
    size_t n = 0;
    while (n < kMaxImportRecords && records[n].image)
        n++;
    if (n == kMaxImportRecords) {
        VxFailure("Import table of %s has no end", image->identifier);
        return false;
    }
    if (n == 0)
        return true;
    image->imports = static_cast<vx_image **>(VxResAllocate(image, sizeof(vx_image *) * n, VX_RES_IMAGE_NAMES));
    if (image->imports == nullptr)
        return false;

    for (size_t i = 0; i < n; i++) {
        const vx_drv1_import &r = records[i];
        vx_image *from = nullptr;
        // Images already referenced are found by identifier and reused: records naming A, B, A
        // take two references, and n_imports ends at 2.
        for (vx_uint16 k = 0; k < image->n_imports && !from; k++)
            if (VxStrICmp(image->imports[k]->identifier, r.image) == 0)
                from = image->imports[k];
        if (from == nullptr) {
            from = VxImageReference(r.image);
            if (from == nullptr) {
                VxFailure("Could not reference image %s", r.image);
                return false;
            }
            // Noted before the symbol is looked up, so that a failure below still leaves the
            // reference where ImageFree releases it.
            image->imports[image->n_imports++] = from;
        }
        void *address = r.symbol ? VxImageLookupName(from, r.symbol, r.hint) : nullptr;
        if (address == nullptr || r.slot == nullptr) {
            VxFailure("Could not resolve imported symbol %s:%s (%d)", r.image, r.symbol ? r.symbol : "",
                      static_cast<int>(r.hint));
            return false;
        }
        *r.slot = address;
    }
    return true;
}

// Name and module handle go into the image before BindImports, which reads the records through
// type_pointer and reports by identifier. Freeing the image does not release the host module, so
// the failure paths do that themselves.
vx_image *TryHostLoader(const char *name)
{
    void *module = VxHostModuleLoad(name);
    if (module == nullptr)
        return nullptr;
    auto *image = static_cast<vx_image *>(VxResAllocate(fw.res, sizeof(vx_image), VX_RES_IMAGE));
    char *identifier = image ? VxResStrDup(image, BaseName(name)) : nullptr;
    if (identifier == nullptr) {
        if (image)
            VxResFree(image);
        VxHostModuleRelease(module);
        return nullptr;
    }
    image->identifier = identifier;
    image->type = VX_IMAGE_HOST;
    image->type_pointer = module;
    if (!BindImports(image)) {
        VxResFree(image); // releases the images it imports from
        VxHostModuleRelease(module);
        return nullptr;
    }
    return image;
}

vx_image *Load(const char *name)
{
    // Dots in directories do not count: "drv.d/foo" has none in its file name, so the engine's
    // loader tries it with .VDD, then the host's loader as it is, then the engine's loader with
    // .DLL.
    const char *dot = std::strchr(BaseName(name), '.');
    if (dot == nullptr) {
        if (vx_image *image = TryEngineLoader(name, ".VDD"))
            return image;
        if (vx_image *image = TryHostLoader(name))
            return image;
        return TryEngineLoader(name, ".DLL");
    }
    // VxImageReference removes one such ending, so one is met here only when two were given:
    // "foo.vdd.dll" arrives as "foo.vdd".
    if (VxStrICmp(dot, ".vdd") == 0 || VxStrICmp(dot, ".ved") == 0) {
        if (vx_image *image = TryEngineLoader(name, ""))
            return image;
        return TryHostLoader(name);
    }
    if (vx_image *image = TryHostLoader(name))
        return image;
    return TryEngineLoader(name, "");
}

// Binary search of the sorted names.
void *LookupSorted(vx_image *image, const char *name)
{
    // The names must be in ascending strcmp order. The search keeps to [lo, hi): with 5 names it
    // looks at 2 first, then at 4 or 1.
    vx_uint32 lo = 0, hi = image->n_names;
    while (lo < hi) {
        vx_uint32 mid = lo + (hi - lo) / 2;
        int c = std::strcmp(image->names[mid], name);
        if (c == 0) {
            // A name's position is not its function's: name_ordinals gives the index into
            // functions, and one past the table counts as not found.
            vx_uint16 index = image->name_ordinals[mid];
            return index < image->n_functions ? image->functions[index] : nullptr;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

} // namespace

namespace vx::fw {

// An image being freed leaves the list and releases the images it imported
// from. Those already gone (unlisted while the whole framework is freed)
// are skipped.
void ImageFree(void *res, vx_uint8, vx_uint32)
{
    auto *image = static_cast<vx_image *>(res);
    // Taken off first, so that dropping the imports, which walks the list, does not meet the image
    // being freed.
    if (Listed(image))
        VxImageRemove(image);
    for (vx_uint16 i = 0; i < image->n_imports; i++)
        if (ListedByAddress(image->imports[i]))
            VxImageDereference(image->imports[i]);
}

// Builds the tables LookupSorted expects from an unsorted list. The identifier is stored as a
// pointer, not copied, so its text must outlive the image; n must be small enough for 16-bit
// ordinals.
vx_image *ResidentImageAllocate(const char *identifier, const ResidentExport *exports, vx_uint32 n)
{
    auto *image = static_cast<vx_image *>(VxResAllocate(::fw.res, sizeof(vx_image), VX_RES_IMAGE));
    if (image == nullptr)
        return nullptr;
    size_t name_bytes = 0;
    // One byte for the '_' and one for the terminator: "Open" takes 6.
    for (vx_uint32 i = 0; i < n; i++)
        name_bytes += std::strlen(exports[i].name) + 2;

    auto *sorted = static_cast<ResidentExport *>(VxResAllocate(image, sizeof(ResidentExport) * n, VX_RES_IMAGE_NAMES));
    image->functions = static_cast<void **>(VxResAllocate(image, sizeof(void *) * n, VX_RES_IMAGE_NAMES));
    image->names = static_cast<char **>(VxResAllocate(image, sizeof(char *) * n, VX_RES_IMAGE_NAMES));
    image->name_ordinals = static_cast<vx_uint16 *>(VxResAllocate(image, sizeof(vx_uint16) * n, VX_RES_IMAGE_NAMES));
    auto *text = static_cast<char *>(VxResAllocate(image, name_bytes, VX_RES_IMAGE_NAMES));
    if (!sorted || !image->functions || !image->names || !image->name_ordinals || !text) {
        VxResFree(image);
        return nullptr;
    }

    // The leading '_' is common to all, so sorting the plain names sorts the
    // stored ones.
    std::copy(exports, exports + n, sorted);
    std::sort(sorted, sorted + n, [](const ResidentExport &a, const ResidentExport &b) {
        return std::strcmp(a.name, b.name) < 0;
    });
    for (vx_uint32 i = 0; i < n; i++) {
        VX_ASSERT_TEXT("image", "i == 0 || strcmp(names[i-1], names[i]) != 0",
                       i == 0 || std::strcmp(sorted[i - 1].name, sorted[i].name) != 0);
        image->names[i] = text;
        *text++ = '_';
        size_t len = std::strlen(sorted[i].name) + 1;
        std::memcpy(text, sorted[i].name, len);
        text += len;
        // Functions are stored in name order too, so ordinals follow the alphabet from 1: "Close"
        // and "Open" are 1 and 2, and adding "Find" moves "Open" to 3.
        image->functions[i] = sorted[i].address;
        image->name_ordinals[i] = static_cast<vx_uint16>(i);
    }
    VxResFree(sorted);

    image->identifier = identifier;
    image->type = VX_IMAGE_RESIDENT;
    image->ref_count = 1;
    image->ordinal_base = 1;
    image->n_functions = n;
    image->n_names = n;
    return image;
}

} // namespace vx::fw

extern "C" {

vx_bool VxImageAdd(vx_image *image)
{
    VxAddHead(&fw.images, &image->node);
    return 1;
}

vx_bool VxImageRemove(vx_image *image)
{
    VxRemove(&image->node);
    image->node.next = image->node.prev = nullptr; // marks it unlisted
    return 1;
}

// Returns the first match and takes no reference: the caller must not dereference it, and it can
// go away with its last user.
vx_image *VxImageFind(const char *pattern)
{
    if (fw.images.head == nullptr) // not started
        return nullptr;
    for (vx_node *n = fw.images.head; n->next; n = n->next) {
        auto *image = reinterpret_cast<vx_image *>(n);
        if (VxNamePatternMatch(pattern, image->identifier))
            return image;
    }
    return nullptr;
}

vx_image *VxImageReference(const char *name)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    char cut[kNameMax];
    size_t len = std::strlen(name);
    if (len >= sizeof cut)
        return nullptr;
    // The caller's text is left alone: it may be a constant.
    std::memcpy(cut, name, len + 1);
    char *base = const_cast<char *>(BaseName(cut));
    for (const char *ext : {".dll", ".vdd", ".ved"}) {
        // base points into cut, so dropping the extension here also shortens the path given to
        // Load: "drv/Foo.vdd" becomes "drv/Foo". One extension is removed at most.
        if (EndsWithExtension(base, ext)) {
            *std::strrchr(base, '.') = '\0';
            break;
        }
    }

    char identifier[kNameMax];
    std::memcpy(identifier, base, std::strlen(base) + 1);
    // The list is searched by the name up to its first dot: "foo.v2.dll" is loaded as "foo.v2" but
    // looked for as "foo".
    if (char *dot = std::strchr(identifier, '.'))
        *dot = '\0';
    if (vx_image *image = ListedByName(identifier)) {
        image->ref_count++;
        return image;
    }

    vx_image *image = Load(cut);
    if (image == nullptr)
        return nullptr;
    // An image may name itself "foo.vdd"; listed as "foo" it is found by the next reference
    // instead of being loaded again.
    if (image->identifier && std::strchr(image->identifier, '.'))
        *const_cast<char *>(std::strchr(image->identifier, '.')) = '\0';
    VxResAdd(fw.res, image);
    VxImageAdd(image);
    image->ref_count = 1;
    return image;
}

void VxImageDereference(vx_image *image)
{
    if (image == nullptr)
        return;
    image->ref_count--;
    // Resident images are kept whatever the count says; others go with their last reference, and
    // VxResFree then releases the images they imported through ImageFree.
    if (image->ref_count > 0 || image->type == VX_IMAGE_RESIDENT)
        return;
    if (image->type == VX_IMAGE_HOST)
        VxHostModuleRelease(image->type_pointer);
    if (Listed(image))
        VxImageRemove(image);
    VxResFree(image);
}

void *VxImageLookupName(vx_image *image, const char *name, vx_uint32 hint)
{
    if (image == nullptr || name == nullptr)
        return nullptr;
    if (image->type == VX_IMAGE_HOST) {
        VX_ASSERT_TEXT("image", "img->type_pointer", image->type_pointer != nullptr);
        return image->type_pointer ? VxHostModuleSymbol(image->type_pointer, name, hint) : nullptr;
    }
    // The hint is a guess at the position in names; it is checked by comparison, so a wrong one
    // costs a search and nothing more.
    if (hint < image->n_names && std::strcmp(image->names[hint], name) == 0) {
        vx_uint16 index = image->name_ordinals[hint];
        return index < image->n_functions ? image->functions[index] : nullptr;
    }
    if (void *address = LookupSorted(image, name))
        return address;
    // Either side may carry a leading '_': "_Open" also finds "Open", and below, "Open" also finds
    // the "_Open" that resident images store.
    if (name[0] == '_')
        if (void *address = LookupSorted(image, name + 1))
            return address;
    char decorated[kNameMax];
    if (std::strlen(name) + 1 >= sizeof decorated)
        return nullptr;
    VxSprintfN(decorated, sizeof decorated, "_%s", name);
    return LookupSorted(image, decorated);
}

void *VxImageLookupOrdinal(vx_image *image, vx_uint32 ordinal)
{
    if (image == nullptr)
        return nullptr;
    if (image->type == VX_IMAGE_HOST) {
        VX_ASSERT_TEXT("image", "img->type_pointer", image->type_pointer != nullptr);
        return nullptr;
    }
    // The subtraction wraps for ordinals under the base, hence the separate test: with base 1 and
    // 3 functions, 1 to 3 give 0 to 2, while 0 is refused.
    vx_uint32 index = ordinal - image->ordinal_base;
    if (ordinal < image->ordinal_base || index >= image->n_functions)
        return nullptr;
    return image->functions[index];
}

} // extern "C"
