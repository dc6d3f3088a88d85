// Resources: zero-filled blocks behind a hidden header, kept in a tree of owners.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <type_traits>

#include <vexa/fw.h>
#include <vexa/std.h>

namespace {

constexpr const char *kModule = "resource";
constexpr vx_uint32 kMagic = 0xdeadbeef;
constexpr size_t kMaxStoredSize = 0xffffff; // 24-bit field, in units of 4 bytes

struct Header {
    vx_simple_node node; // in the parent's child list
    vx_simple_list children;
    void *magic_ptr;     // the header's own address while it is live
    vx_uint8 size[3];    // (header + requested size) / 4, low byte first
    vx_uint8 res_class;
    vx_uint32 magic_num; // last, so the header's last byte is 0xde
};
static_assert(sizeof(Header) == 40 && std::is_standard_layout_v<Header>);
static_assert(offsetof(Header, node) == 0 && offsetof(Header, magic_num) == 36);

size_t StoredSize(const Header *h)
{
    return h->size[0] | (h->size[1] << 8) | (h->size[2] << 16);
}

size_t ClassAlignment(const vx_resource_class *rc)
{
    return rc->alignment <= 0 ? alignof(void *) : static_cast<size_t>(rc->alignment);
}

bool PowerOfTwo(size_t v)
{
    return v && ((v - 1) & v) == 0;
}

// The padding between header and block is zero and the header ends in 0xde,
// so the first non-zero byte in front of a block is the header's last.
Header *HeaderOf(void *block)
{
    auto *p = static_cast<vx_uint8 *>(block);
    while (p[-1] == 0)
        --p;
    return reinterpret_cast<Header *>(p - sizeof(Header));
}

void *BlockOf(Header *h, size_t calign)
{
    auto end = reinterpret_cast<uintptr_t>(h) + sizeof(Header);
    return reinterpret_cast<void *>((end + calign - 1) & ~(uintptr_t)(calign - 1));
}

void *BlockOf(Header *h)
{
    vx_resource_class *rc = fw.resource_class_index[h->res_class];
    return BlockOf(h, rc ? ClassAlignment(rc) : 1);
}

Header *FirstChild(Header *h)
{
    return reinterpret_cast<Header *>(h->children.head);
}

Header *NextSibling(Header *h)
{
    return reinterpret_cast<Header *>(h->node.next);
}

void Unlink(Header *h)
{
    if (h->node.prev)
        VxSimpleRemove(&h->node);
}

void FreeResource(Header *h, bool callback)
{
    if (h->res_class == VX_RES_FREEING)
        return; // already being freed further up the stack
    vx_uint8 res_class = h->res_class;
    h->res_class = VX_RES_FREEING;

    vx_resource_class *rc = fw.resource_class_index[res_class];
    if (callback && rc && rc->free_cb)
        rc->free_cb(BlockOf(h, ClassAlignment(rc)), res_class, static_cast<vx_uint32>(StoredSize(h) * 4));

    while (Header *child = FirstChild(h)) {
        Unlink(child);
        FreeResource(child, true);
    }
    Unlink(h);
    h->magic_num = 1;
    h->magic_ptr = nullptr;
    VxMemFree(h);
}

int DumpTree(Header *h, int depth, vx_putline_cbfn *putline, void *arg)
{
    char *line = VxScratchString();
    int size = VxScratchStringSize();
    int n = 0;
    for (int i = 0; i < depth && n < size - 2; i++) {
        line[n++] = ' ';
        line[n++] = ' ';
    }
    vx_resource_class *rc = fw.resource_class_index[h->res_class];
    if (rc == nullptr) {
        VxSprintfN(line + n, size - n, "0x%08lx ??? (%02X)",
                   static_cast<unsigned long>(reinterpret_cast<uintptr_t>(h) + sizeof(Header)), h->res_class);
        return putline(line, arg);
    }
    VxSprintfN(line + n, size - n, "0x%08lx %-20s %d",
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(BlockOf(h, ClassAlignment(rc)))),
               rc->identifier, static_cast<int>(StoredSize(h) * 4));
    int r = putline(line, arg);
    for (Header *c = FirstChild(h); c; c = NextSibling(c))
        r = DumpTree(c, depth + 1, putline, arg);
    return r;
}

size_t SizeTotal(Header *h)
{
    size_t total = StoredSize(h) * 4 - sizeof(Header);
    for (Header *c = FirstChild(h); c; c = NextSibling(c))
        total += SizeTotal(c);
    return total;
}

} // namespace

extern "C" {

void *VxResAllocate(void *parent, size_t size, vx_uint8 res_class)
{
    if (size > kMaxStoredSize * 4 - sizeof(Header))
        return nullptr; // the size field cannot describe it

    size_t total = (size + sizeof(Header) + 3) & ~size_t{3};

    size_t malign = static_cast<size_t>(VxMemAlign(res_class));
    VX_ASSERT_TEXT(kModule, "malign && (((malign-1) & malign) == 0)", PowerOfTwo(malign));
    vx_resource_class *rc = fw.resource_class_index[res_class];
    VX_ASSERT_TEXT(kModule, "fw.resource_class_index[r->class] != NULL", rc != nullptr);
    if (!PowerOfTwo(malign) || rc == nullptr)
        return nullptr;
    size_t calign = ClassAlignment(rc);
    VX_ASSERT_TEXT(kModule, "calign && (((calign-1) & calign) == 0)", PowerOfTwo(calign));
    if (!PowerOfTwo(calign))
        return nullptr;

    // The block starts at the header's end rounded up to the class alignment;
    // the header's end is aligned only as far as both the allocator's
    // alignment and the header size allow, so that decides the worst padding.
    size_t end_align = std::min(malign, sizeof(Header) & -sizeof(Header));
    size_t pad = (calign - 1) & ~(end_align - 1);
    auto *raw = static_cast<vx_uint8 *>(VxMemAllocate(total + pad, res_class));
    if (raw == nullptr)
        return nullptr;

    size_t misalign = reinterpret_cast<uintptr_t>(raw) % malign;
    size_t actual_pad = (calign - (reinterpret_cast<uintptr_t>(raw) + sizeof(Header)) % calign) % calign;
    if (misalign != 0 || actual_pad > pad) {
        VX_ASSERT_TEXT(kModule, "actual_pad <= pad", false);
        VxFailure("Memory allocator broke alignment");
        VxMemFree(raw);
        return nullptr;
    }

    auto *h = reinterpret_cast<Header *>(raw);
    h->res_class = res_class;
    h->size[0] = static_cast<vx_uint8>(total / 4);
    h->size[1] = static_cast<vx_uint8>(total / 4 >> 8);
    h->size[2] = static_cast<vx_uint8>(total / 4 >> 16);
    h->magic_num = kMagic;
    h->magic_ptr = raw;
    if (parent)
        VxSimpleAddHead(&HeaderOf(parent)->children, &h->node);
    return BlockOf(h, calign);
}

void VxResFree(void *res)
{
    FreeResource(HeaderOf(res), true);
}

void VxResFreeNoCallback(void *res)
{
    FreeResource(HeaderOf(res), false);
}

void *VxResAdd(void *parent, void *res)
{
    Header *h = HeaderOf(res);
    Unlink(h);
    VxSimpleAddHead(&HeaderOf(parent)->children, &h->node);
    return res;
}

void *VxResRemove(void *res)
{
    Unlink(HeaderOf(res));
    return res;
}

vx_uint8 VxResClass(void *res)
{
    return HeaderOf(res)->res_class;
}

size_t VxResSize(void *res)
{
    return StoredSize(HeaderOf(res)) * 4 - sizeof(Header);
}

size_t VxResSizeTotal(void *res)
{
    return SizeTotal(HeaderOf(res));
}

vx_bool VxResIsChild(void *parent, void *res)
{
    Header *h = HeaderOf(res);
    for (Header *c = FirstChild(HeaderOf(parent)); c; c = NextSibling(c))
        if (c == h)
            return 1;
    return 0;
}

vx_uint32 VxResChildEnum(void *res, vx_resenum_cbfn *callback, void *arg)
{
    VX_ASSERT_MODULE(kModule, callback != NULL);
    if (callback == nullptr)
        return 0;
    // The next child is taken before the call so a callback may free its child.
    for (Header *c = FirstChild(HeaderOf(res)), *next; c; c = next) {
        next = NextSibling(c);
        if (vx_uint32 r = callback(BlockOf(c), arg))
            return r;
    }
    return 0;
}

vx_bool VxResCheck(void *res)
{
    Header *h = HeaderOf(res);
    return h->magic_ptr == h && h->magic_num == kMagic;
}

char *VxResStrDup(void *parent, const char *text)
{
    size_t n = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(VxResAllocate(parent, n, VX_RES_STRING));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

int VxResDump(void *res, vx_putline_cbfn *putline, void *arg)
{
    return DumpTree(HeaderOf(res), 0, putline, arg);
}

} // extern "C"
