// The 3D Studio chunk reader. Every chunk it knows must sit in the right
// parent, and most may occur only once there; anything else makes the file
// corrupt. Objects, materials and keyframer nodes are converted as their
// chunks end.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include <vexa/fw.h>
#include <vexa/matrix.h>
#include <vexa/pixelmap.h>
#include <vexa/resource.h>
#include <vexa/std.h>

#include "fmt/import3ds.h"
#include "fmt/names.h"

namespace vx::fmt {
namespace {

// Parses a 3D Studio file in one forward pass, keeping the open chunks on an explicit stack
// instead of recursing. Run reads a header at a time and looks up its rule; Enter pushes an Entry
// and lets Begin take the chunk's own data, and Finish pops it once End has handed the results to
// the parent entry or the scene. The handlers record a failure in state_ before they return false,
// and Run tests it on each round. Names are resolved as they are met, so a material must precede
// the mesh that uses it, and an object the keyframer node that names it.
constexpr int kStackMax = 16;
constexpr size_t kHeaderSize = 6;
constexpr size_t kBlockSize = 64 * 1024;

// What Enter, Begin and End do with a chunk. Both switches have a default that succeeds, so an
// action may be handled when its chunk starts, when it ends, at both or at neither.
enum class Act : vx_uint8 {
    kEnter,   // the body is read as sub-chunks
    kSkip,    // the body is passed over
    kCorrupt, // never valid
    kFileVersion,
    kMeshVersion,
    kColourFloat,
    kColour24,
    kAmountInt,
    kAmountFloat,
    kObject,
    kMesh,
    kVertices,
    kFaces,
    kMaterialGroup,
    kSmoothing,
    kMapCoordinates,
    kMeshAxes,
    kLight,
    kSpotlight,
    kLightOff,
    kCamera,
    kMaterial,
    kMaterialName,
    kMaterialColour,
    kMaterialAmount,
    kTwoSided,
    kDecal,
    kShading,
    kMap,
    kMapName,
    kKeyframes,
    kKeyframeHeader,
    kNode,
    kOtherNode,
    kNodeHeader,
    kInstanceName,
    kPivot,
    kBounds,
};

// Colour chunks of either kind count as one, and so do amounts.
enum Bit : vx_uint8 { kOwnBit = 0, kColourBit = 126, kAmountBit = 127 };

// Matches whatever chunk is open, so the ids that carry it can nest inside each other without end
// as far as the table is concerned; kStackMax is what stops them.
constexpr vx_uint16 kAnyParent = 0xFFFF;

// How one chunk id is treated. The limit set by once holds per parent chunk, not per file, because
// the seen bits live in the parent's Entry. A list of fewer than five parents is ended by a zero.
struct Rule {
    vx_uint16 id;
    Act act;
    bool once;
    vx_uint8 bit; // kOwnBit: the rule's index
    vx_uint16 parents[5];
};

// clang-format off
constexpr Rule kRules[] = {
    {0x4D4D, Act::kEnter, false, kOwnBit, {kAnyParent}},
    {0x3D3D, Act::kEnter, false, kOwnBit, {kAnyParent}},
    {0x3DAA, Act::kEnter, false, kOwnBit, {kAnyParent}},
    {0x0002, Act::kFileVersion, true, kOwnBit, {0x4D4D}},
    {0x3D3E, Act::kMeshVersion, true, kOwnBit, {0x3D3D}},
    {0x0100, Act::kSkip, true, kOwnBit, {0x3D3D}},
    {0x1100, Act::kSkip, true, kOwnBit, {0x3D3D}},
    {0x1101, Act::kSkip, true, kOwnBit, {0x3D3D}},
    {0x1200, Act::kSkip, true, kOwnBit, {0x3D3D}},
    {0x1201, Act::kSkip, true, kOwnBit, {0x3D3D}},
    {0x1300, Act::kSkip, true, kOwnBit, {0x3D3D}},
    {0x1301, Act::kSkip, true, kOwnBit, {0x3D3D}},
    {0x1400, Act::kSkip, true, kOwnBit, {0x3D3D}},
    {0x1410, Act::kSkip, true, kOwnBit, {0x3D3D}},
    {0x1420, Act::kSkip, true, kOwnBit, {0x3D3D}},
    {0x1430, Act::kSkip, true, kOwnBit, {0x3D3D}},
    {0x1440, Act::kSkip, true, kOwnBit, {0x3D3D}},
    {0x1450, Act::kSkip, true, kOwnBit, {0x3D3D}},
    {0x1500, Act::kSkip, true, kOwnBit, {0x3D3D}},
    {0x2100, Act::kEnter, true, kOwnBit, {0x3D3D}}, // may hold a colour chunk
    {0x2200, Act::kSkip, true, kOwnBit, {0x3D3D}},
    {0x2201, Act::kSkip, true, kOwnBit, {0x3D3D}},
    {0x2300, Act::kSkip, true, kOwnBit, {0x3D3D}},
    {0x2301, Act::kSkip, true, kOwnBit, {0x3D3D}},
    {0x3000, Act::kSkip, true, kOwnBit, {0x3D3D}},
    {0x2210, Act::kCorrupt, false, kOwnBit, {}},
    {0x2310, Act::kCorrupt, false, kOwnBit, {}},
    {0x3010, Act::kCorrupt, false, kOwnBit, {}},
    {0x3020, Act::kCorrupt, false, kOwnBit, {}},
    {0x3030, Act::kCorrupt, false, kOwnBit, {}},
    {0x3040, Act::kCorrupt, false, kOwnBit, {}},
    {0x3050, Act::kCorrupt, false, kOwnBit, {}},
    {0x3060, Act::kCorrupt, false, kOwnBit, {}},
    {0x3070, Act::kCorrupt, false, kOwnBit, {}},
    {0x3080, Act::kCorrupt, false, kOwnBit, {}},
    {0x4630, Act::kCorrupt, false, kOwnBit, {}},
    {0x4641, Act::kCorrupt, false, kOwnBit, {}},
    {0x4650, Act::kCorrupt, false, kOwnBit, {}},
    {0x4710, Act::kCorrupt, false, kOwnBit, {}},
    {0x0010, Act::kColourFloat, true, kColourBit, {0x2100, 0xA010, 0xA020, 0xA030, 0x4600}},
    {0x0011, Act::kColour24, true, kColourBit, {0x2100, 0xA010, 0xA020, 0xA030, 0x4600}},
    {0x0030, Act::kAmountInt, true, kAmountBit, {0xA040, 0xA050, 0xA200, 0xA220}},
    {0x0031, Act::kAmountFloat, true, kAmountBit, {0xA040, 0xA050, 0xA200, 0xA220}},
    {0x4000, Act::kObject, false, kOwnBit, {0x3D3D}},
    {0x4010, Act::kSkip, true, kOwnBit, {0x4000}},
    {0x4011, Act::kSkip, true, kOwnBit, {0x4000}},
    {0x4012, Act::kSkip, true, kOwnBit, {0x4000}},
    {0x4013, Act::kSkip, true, kOwnBit, {0x4000}},
    {0x4014, Act::kSkip, true, kOwnBit, {0x4000}},
    {0x4015, Act::kSkip, true, kOwnBit, {0x4000}},
    {0x4016, Act::kSkip, true, kOwnBit, {0x4000}},
    {0x4100, Act::kMesh, false, kOwnBit, {0x4000}},
    {0x4110, Act::kVertices, true, kOwnBit, {0x4100}},
    {0x4111, Act::kSkip, true, kOwnBit, {0x4100}},
    {0x4170, Act::kSkip, true, kOwnBit, {0x4100}},
    {0x4181, Act::kSkip, true, kOwnBit, {0x4100}},
    {0x4182, Act::kSkip, true, kOwnBit, {0x4100}},
    {0x4120, Act::kFaces, true, kOwnBit, {0x4100}},
    {0x4130, Act::kMaterialGroup, false, kOwnBit, {0x4120}},
    {0x4150, Act::kSmoothing, true, kOwnBit, {0x4120}},
    {0x4140, Act::kMapCoordinates, true, kOwnBit, {0x4100}},
    {0x4160, Act::kMeshAxes, true, kOwnBit, {0x4100}},
    {0x4600, Act::kLight, false, kOwnBit, {0x4000}},
    {0x4610, Act::kSpotlight, true, kOwnBit, {0x4600}},
    {0x4620, Act::kLightOff, true, kOwnBit, {0x4600}},
    {0x4700, Act::kCamera, false, kOwnBit, {0x4000}},
    {0xAFFF, Act::kMaterial, false, kOwnBit, {kAnyParent}},
    {0xA000, Act::kMaterialName, true, kOwnBit, {0xAFFF}},
    {0xA010, Act::kMaterialColour, true, kOwnBit, {0xAFFF}},
    {0xA020, Act::kMaterialColour, true, kOwnBit, {0xAFFF}},
    {0xA030, Act::kMaterialColour, true, kOwnBit, {0xAFFF}},
    {0xA040, Act::kMaterialAmount, true, kOwnBit, {0xAFFF}},
    {0xA050, Act::kMaterialAmount, true, kOwnBit, {0xAFFF}},
    {0xA081, Act::kTwoSided, true, kOwnBit, {0xAFFF}},
    {0xA082, Act::kDecal, true, kOwnBit, {0xAFFF}},
    {0xA100, Act::kShading, true, kOwnBit, {0xAFFF}},
    {0xA200, Act::kMap, true, kOwnBit, {0xAFFF}},
    {0xA220, Act::kMap, true, kOwnBit, {0xAFFF}},
    {0xA300, Act::kMapName, true, kOwnBit, {0xA200, 0xA220}},
    {0xA052, Act::kSkip, true, kOwnBit, {0xAFFF}},
    {0xA053, Act::kSkip, true, kOwnBit, {0xAFFF}},
    {0xA210, Act::kSkip, true, kOwnBit, {0xAFFF}},
    {0xA230, Act::kSkip, true, kOwnBit, {0xAFFF}},
    {0xA240, Act::kSkip, true, kOwnBit, {0xAFFF}},
    {0xA250, Act::kSkip, true, kOwnBit, {0xAFFF}},
    {0xA310, Act::kSkip, true, kOwnBit, {0xAFFF}},
    {0xA320, Act::kSkip, true, kOwnBit, {0xAFFF}},
    {0xA322, Act::kSkip, true, kOwnBit, {0xAFFF}},
    {0xA324, Act::kSkip, true, kOwnBit, {0xAFFF}},
    {0xA080, Act::kSkip, false, kOwnBit, {0xAFFF}},
    {0xA083, Act::kSkip, false, kOwnBit, {0xAFFF}},
    {0xB000, Act::kKeyframes, true, kOwnBit, {0x4D4D}},
    {0xB00A, Act::kKeyframeHeader, true, kOwnBit, {0xB000}},
    {0xB008, Act::kSkip, true, kOwnBit, {0xB000}},
    {0xB009, Act::kSkip, true, kOwnBit, {0xB000}},
    {0xB002, Act::kNode, false, kOwnBit, {0xB000}},
    {0xB003, Act::kNode, false, kOwnBit, {0xB000}},
    {0xB005, Act::kNode, false, kOwnBit, {0xB000}},
    {0xB007, Act::kNode, false, kOwnBit, {0xB000}},
    {0xB004, Act::kOtherNode, false, kOwnBit, {0xB000}},
    {0xB006, Act::kOtherNode, false, kOwnBit, {0xB000}},
    {0xB010, Act::kNodeHeader, true, kOwnBit, {0xB002, 0xB003, 0xB005, 0xB007}},
    {0xB011, Act::kInstanceName, true, kOwnBit, {0xB002}},
    {0xB013, Act::kPivot, true, kOwnBit, {0xB002}},
    {0xB014, Act::kBounds, true, kOwnBit, {0xB002}},
    {0xB015, Act::kSkip, true, kOwnBit, {0xB002}},
    {0xB026, Act::kSkip, true, kOwnBit, {0xB002}},
    {0xB020, Act::kSkip, true, kOwnBit, {0xB002, 0xB003, 0xB005, 0xB007}},
    {0xB021, Act::kSkip, true, kOwnBit, {0xB002}},
    {0xB022, Act::kSkip, true, kOwnBit, {0xB002}},
    {0xB023, Act::kSkip, true, kOwnBit, {0xB003}},
    {0xB024, Act::kSkip, true, kOwnBit, {0xB003, 0xB007}},
    {0xB025, Act::kSkip, true, kOwnBit, {0xB005, 0xB007}},
    {0xB027, Act::kSkip, true, kOwnBit, {0xB007}},
    {0xB028, Act::kSkip, true, kOwnBit, {0xB007}},
};
// clang-format on

constexpr int kRuleCount = static_cast<int>(std::size(kRules));
// A rule without a shared bit uses its index in kRules as its seen bit, so indices must stay below
// 126 or a rule would pass for a colour or an amount. The same bound keeps each index within the
// vx_uint8 of RuleIndex.
static_assert(kRuleCount <= kColourBit, "seen bits");

// The seen bit of a chunk id, at compile time for the checks that name one.
constexpr int BitOf(vx_uint16 id)
{
    // The shared bits have to be honoured here just as in RuleBit: Finish marks through that one
    // and the checks in End read through this one.
    for (int i = 0; i < kRuleCount; ++i)
        if (kRules[i].id == id)
            return kRules[i].bit != kOwnBit ? kRules[i].bit : i;
    // No valid bit: Seen cannot shift by it. Each id the checks name stands in kRules, and a new
    // check needs its rule in the table first.
    return -1;
}

// Rule indices sorted by id, for the search of each chunk.
struct RuleIndex {
    vx_uint16 id[kRuleCount];
    vx_uint8 rule[kRuleCount];
};

// An insertion sort run by the compiler, so kRules can stay grouped by meaning while FindRule
// searches by id. Only this copy is reordered; the rules' own positions must hold still, since
// they serve as seen bits.
constexpr RuleIndex MakeRuleIndex()
{
    RuleIndex index{};
    for (int i = 0; i < kRuleCount; ++i) {
        int j = i;
        // Shifts larger ids up one place until the gap is where rule i belongs. With 0x4D4D placed
        // and 0x3D3D arriving, 0x4D4D moves to slot 1 and 0x3D3D goes into slot 0.
        for (; j > 0 && index.id[j - 1] > kRules[i].id; --j) {
            index.id[j] = index.id[j - 1];
            index.rule[j] = index.rule[j - 1];
        }
        index.id[j] = kRules[i].id;
        index.rule[j] = static_cast<vx_uint8>(i);
    }
    return index;
}

constexpr RuleIndex kRuleIndex = MakeRuleIndex();

// Finds the first sorted id that is not below the one asked for, then checks that it is equal.
// Null means an unknown chunk, which Run passes over instead of calling the file corrupt.
const Rule *FindRule(vx_uint16 id)
{
    int lo = 0, hi = kRuleCount;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (kRuleIndex.id[mid] < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < kRuleCount && kRuleIndex.id[lo] == id ? &kRules[kRuleIndex.rule[lo]] : nullptr;
}

// The rule must be an element of kRules, not a copy, because the bit comes from its position in
// the array.
int RuleBit(const Rule *r)
{
    return r->bit != kOwnBit ? r->bit : static_cast<int>(r - kRules);
}

// Tells whether the rule may occur directly inside a chunk with the parent's id. An empty list
// fits nothing.
bool ParentFits(const Rule *r, vx_uint16 parent)
{
    for (vx_uint16 p : r->parents) {
        if (p == 0)
            break;
        if (p == kAnyParent || p == parent)
            return true;
    }
    return false;
}

// One material group of a mesh: the faces it names and the material they get. It is allocated with
// its face numbers in the same block, so one free releases both.
struct Group {
    Group *next;
    ImportMaterial *material;
    vx_uint16 count;
    // The array runs on past its declared size. The face numbers are not compared with the face
    // count until EndMesh.
    vx_uint16 faces[1]; // count of them
};

// What a mesh chunk gathers until EndMesh turns it into models. The arrays belong to the scene's
// anchor and are freed early by EndMesh; after a failure they stay with the anchor.
struct MeshData {
    vx_uint16 nvertices;
    vx_uint16 ncoordinates;
    vx_uint16 nfaces;
    bool has_axes;
    vx_vector3 *vertices;
    vx_vector2 *coordinates;
    vx_uint16 *faces; // three vertices and the file's flag word, per face
    vx_uint16 *smoothing;
    Group *groups;
    // Where the next group is to be linked, which keeps the list in file order. That order matters
    // because EndMesh lets the first group that names a face win.
    Group **groups_end;
    vx_matrix34 axes;
};

// A light until EndLight. The target and both cone angles mean something only when spot is set;
// the angles are in degrees, from 1 to 160.
struct LightData {
    vx_vector3 position;
    vx_vector3 target;
    float hotspot;
    float falloff;
    bool spot;
    bool off;
};

// A camera until EndCamera. Its fields are not cleared beforehand: Begin either fills all four or
// fails.
struct CameraData {
    vx_vector3 position;
    vx_vector3 target;
    // In degrees; LookAt turns it into angle units.
    float bank;
    float lens;
};

// A texture map of a material. Each map chunk fills one of its own, and End copies it into the
// material if its amount beats the one held there.
struct MapData {
    char name[kMapNameSize];
    float amount;
    bool present;
    bool reflection;
};

// A material until EndMaterial. The values set when its chunk begins are what stays for any
// sub-chunk the file leaves out.
struct MaterialData {
    char name[kMaterialNameSize];
    float ambient[3];
    float diffuse[3];
    float specular[3];
    float shininess;
    float transparency;
    // 0 for wire, 1 for lit without smoothing, 2 for smooth; larger values in the file are brought
    // down to 2.
    int shading;
    bool two_sided;
    bool decal;
    MapData map;
};

// One open chunk. Enter resets the header fields and seen but neither colour, amount nor u, which
// may still hold what an earlier chunk at this depth left. Read colour and amount only after their
// seen bit, and the union only through the member that the chunk's action set up.
struct Entry {
    vx_uint16 id;
    const Rule *rule;
    vx_uint32 length; // header included
    // Header bytes count, as in length. A child's bytes are added when the child ends, so while it
    // is open this still stands at the child's start.
    vx_uint32 consumed;
    // One bit for each rule index and the two shared ones, 128 in all. Bit 70, for example, is bit
    // 6 of seen[1].
    uint64_t seen[2];
    // What the chunk's colour or amount sub-chunk gave it.
    float colour[3];
    float amount;
    // The rule decides which member is live. Children may use the parent's member unchecked
    // because ParentFits has limited which kinds of parent they can have.
    union {
        ImportObject *object;
        MeshData mesh;
        LightData light;
        CameraData camera;
        MaterialData material;
        MapData map;
        ImportNode node;
    } u;

    bool Seen(int bit) const { return (seen[bit >> 6] >> (bit & 63)) & 1; }
    void MarkSeen(int bit) { seen[bit >> 6] |= uint64_t{1} << (bit & 63); }
};

// Put together from single bytes, so neither the host's byte order nor the alignment of p matters.
vx_uint16 Le16(const vx_uint8 *p)
{
    return static_cast<vx_uint16>(p[0] | p[1] << 8);
}

// Each byte is widened to unsigned before its shift: a top byte of 0x80 or more shifted by 24 as a
// plain int would overflow.
vx_uint32 Le32(const vx_uint8 *p)
{
    return static_cast<vx_uint32>(p[0]) | static_cast<vx_uint32>(p[1]) << 8 | static_cast<vx_uint32>(p[2]) << 16 |
           static_cast<vx_uint32>(p[3]) << 24;
}

// Copies the bits instead of casting the pointer, which would break the language's aliasing rules.
float LeFloat(const vx_uint8 *p)
{
    vx_uint32 bits = Le32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// False for a NaN too, since both comparisons fail on it, so a NaN colour or amount makes the file
// corrupt.
bool InUnitRange(float v)
{
    return v >= 0.0f && v <= 1.0f;
}

// Objects and materials by name, looked up for each object begun and each
// material group: hashed, so a level of thousands of meshes reads in time
// in proportion to them rather than to their square.
template <class T>
class NameIndex {
public:
    T *Find(const char *name) const
    {
        if (slots_ == nullptr)
            return nullptr;
        // Open addressing with linear steps. The loop needs no other end because Add keeps at
        // least half the slots empty, so an empty one is always reached.
        for (vx_uint32 i = Hash(name) & mask_;; i = (i + 1) & mask_) {
            if (slots_[i].name == nullptr)
                return nullptr;
            if (std::strcmp(slots_[i].name, name) == 0)
                return slots_[i].item;
        }
    }

    // The name must live as long as the index. False without memory.
    bool Add(void *anchor, const char *name, T *item)
    {
        // Grows before the table would be more than half full: with 64 slots the 33rd entry asks
        // for 66 > 64. On the first call mask_ is 0 and 2 > 1, so the same test creates the table.
        if (2 * (count_ + 1) > mask_ + 1 && !Grow(anchor))
            return false;
        // Does not look for an equal name. Callers reject duplicates through Find first; a second
        // entry with the same name would sit behind the first and not be found.
        vx_uint32 i = Hash(name) & mask_;
        while (slots_[i].name != nullptr)
            i = (i + 1) & mask_;
        slots_[i] = {name, item};
        ++count_;
        return true;
    }

private:
    // A null name marks an empty slot. The name points into the item itself, which is why items
    // must not move while the index is in use.
    struct Slot {
        const char *name;
        T *item;
    };

    // The FNV-1a hash. The cast to an unsigned byte gives characters above 127 the same hash
    // whether or not char is signed.
    static vx_uint32 Hash(const char *name)
    {
        vx_uint32 h = 2166136261u;
        for (; *name; ++name)
            h = (h ^ static_cast<vx_uint8>(*name)) * 16777619u;
        return h;
    }

    // Doubles the table and enters the old names again, since their slots depend on the new mask.
    // If the allocation fails, the old table is still whole.
    bool Grow(void *anchor)
    {
        // Sizes are powers of two, starting at 64, so that masking with size - 1 takes the place
        // of a remainder.
        const vx_uint32 size = slots_ ? 2 * (mask_ + 1) : 64;
        auto *slots = static_cast<Slot *>(VxResAllocate(anchor, size * sizeof(Slot), VX_RES_SCRATCH));
        if (slots == nullptr)
            return false;
        std::memset(slots, 0, size * sizeof(Slot));
        Slot *old = slots_;
        const vx_uint32 old_size = old ? mask_ + 1 : 0;
        slots_ = slots;
        mask_ = size - 1;
        // Add counts each entry again as it goes in. It cannot call Grow from here, because the
        // entries fill only about a quarter of the new table.
        count_ = 0;
        for (vx_uint32 i = 0; i < old_size; ++i)
            if (old[i].name != nullptr)
                Add(anchor, old[i].name, old[i].item);
        if (old)
            VxResFree(old);
        return true;
    }

    Slot *slots_ = nullptr;
    vx_uint32 mask_ = 0;
    vx_uint32 count_ = 0;
};

// The state of a single reading. The scene and the file belong to the caller, and the blocks it
// allocates hang under the scene's anchor, including block_, so there is no destructor to release
// them.
class Reader {
public:
    Reader(ImportScene &scene, vx_file *file) : scene_(scene), file_(file) {}
    ReadStatus Run();

private:
    enum class State { kReading, kCorrupt, kNoMemory };

    // Returns false so that a handler can write return Corrupt(), or put it after || in a
    // condition. A handler must not return false without setting the state here or in NoMemory:
    // Finish would leave the chunk on the stack and Run would try to end it again and again.
    bool Corrupt()
    {
        state_ = State::kCorrupt;
        return false;
    }
    bool NoMemory()
    {
        state_ = State::kNoMemory;
        return false;
    }
    const vx_3ds_settings &Settings() const { return *scene_.settings; }

    // The file, through a block of its bytes.
    bool Refill(size_t n);
    bool Header(vx_uint16 *id, vx_uint32 *length);
    bool Skip(size_t n);
    // The chunk counts as consumed before the bytes are passed over, so Run ends it on its next
    // round. Unless this is called, bytes left in a chunk are read as sub-chunks.
    bool SkipRest(Entry &e)
    {
        const size_t n = e.length - e.consumed;
        e.consumed = e.length;
        return Skip(n);
    }

    // The chunk's own data; false (the file is corrupt) past the chunk's end
    // or the file's.
    const vx_uint8 *Data(Entry &e, size_t n);
    bool U16(Entry &e, vx_uint16 *v);
    bool U32(Entry &e, vx_uint32 *v);
    bool Float(Entry &e, float *v);
    bool Point(Entry &e, vx_vector3 *p);
    bool Name(Entry &e, char *name, int size);
    // Room for n records of the given size in what is left of the chunk.
    bool Holds(const Entry &e, size_t n, size_t size) const { return n * size <= e.length - e.consumed; }
    void *Allocate(size_t size);

    bool Enter(vx_uint16 id, vx_uint32 length, const Rule *rule);
    bool Begin(Entry &e, Entry &parent);
    bool End(Entry &e, Entry &parent);
    void Finish();

    bool BeginVertices(Entry &e, MeshData &mesh);
    bool BeginFaces(Entry &e, MeshData &mesh);
    bool BeginMaterialGroup(Entry &e, MeshData &mesh);
    bool BeginSmoothing(Entry &e, MeshData &mesh);
    bool BeginMapCoordinates(Entry &e, MeshData &mesh);
    bool BeginNodeHeader(Entry &e, ImportNode &node);
    bool EndMesh(MeshData &mesh, ImportObject &object);
    bool EndLight(const LightData &light, const float colour[3], ImportObject &object);
    bool EndCamera(const CameraData &camera, ImportObject &object);
    bool EndMaterial(const MaterialData &data);
    bool EndNode(Entry &e);

    bool SetTransform(ImportObject &object, const vx_matrix34 &m);
    vx_model *MakeModel(const char *name, const MeshData &mesh, const ImportMaterial *const *materials,
                        bool wire, vx_uint16 *renumber, int nfaces);
    vx_pixelmap *MapPixelmap(const char *name);
    ImportObject *FindObject(const char *name) const;
    ImportMaterial *FindMaterial(const char *name) const;

    ImportScene &scene_;
    vx_file *file_;
    NameIndex<ImportObject> objects_;
    NameIndex<ImportMaterial> materials_;
    State state_ = State::kReading;
    vx_uint8 *block_ = nullptr;
    // The unread bytes of the block run from pos_ up to end_.
    const vx_uint8 *pos_ = nullptr;
    const vx_uint8 *end_ = nullptr;
    // Set once a read came back short; after that the file is not read again.
    bool at_end_ = false;
    // Entry 0 is the file's outermost chunk. Entries keep their addresses while open, which
    // MeshData::groups_end relies on.
    Entry stack_[kStackMax];
    int depth_ = 0;
};

// Makes n unread bytes lie together at pos_, or returns false when the file has fewer. n must not
// exceed kBlockSize; the largest request made here is 12 bytes. Pointers handed out by Data are
// stale after a refill.
bool Reader::Refill(size_t n)
{
    size_t left = static_cast<size_t>(end_ - pos_);
    if (left >= n)
        return true;
    if (at_end_)
        return false;
    // The unread tail moves to the front so that a value cut by the block's end becomes whole.
    // With 2 bytes left and 4 wanted, those 2 go to the start and the file fills in behind them.
    // The ranges may overlap, hence memmove.
    std::memmove(block_, pos_, left);
    size_t got = VxFileRead(block_ + left, 1, kBlockSize - left, file_);
    if (got < kBlockSize - left)
        at_end_ = true;
    pos_ = block_;
    end_ = block_ + left + got;
    return left + got >= n;
}

// Takes a chunk's six bytes, a 16-bit id and a 32-bit length that includes them. It charges them
// to no entry; Run and Enter do that accounting.
bool Reader::Header(vx_uint16 *id, vx_uint32 *length)
{
    if (!Refill(kHeaderSize))
        return false;
    *id = Le16(pos_);
    *length = Le32(pos_ + 2);
    pos_ += kHeaderSize;
    return true;
}

bool Reader::Skip(size_t n)
{
    // Bytes already in the block are used up first. With 10 of them left and 100 to skip, the file
    // is advanced by 89 and one byte is read, which makes up the other 90.
    size_t here = static_cast<size_t>(end_ - pos_);
    if (n <= here) {
        pos_ += n;
        return true;
    }
    // Passing over bytes does not show where the file ends, so the last one
    // is read: a body that runs past the end leaves nothing where the next
    // header or the end of its parent belongs, even in the last chunk.
    pos_ = end_;
    if (!at_end_) {
        if (n - here > 1)
            VxFileAdvance(n - here - 1, file_);
        vx_uint8 last;
        if (VxFileRead(&last, 1, 1, file_) == 1)
            return true;
        at_end_ = true;
    }
    VxFailure("Could not read chunk header from file '%s'", scene_.file_name);
    return Corrupt();
}

// Hands out n bytes of the chunk in place, with no copy; use them before the next read. The
// chunk's own limit is tested first, so a chunk cannot take bytes that belong to the one after it.
// consumed never exceeds length, so the subtraction cannot wrap.
const vx_uint8 *Reader::Data(Entry &e, size_t n)
{
    if (n > e.length - e.consumed || !Refill(n)) {
        Corrupt();
        return nullptr;
    }
    const vx_uint8 *p = pos_;
    pos_ += n;
    e.consumed += static_cast<vx_uint32>(n);
    return p;
}

bool Reader::U16(Entry &e, vx_uint16 *v)
{
    const vx_uint8 *p = Data(e, 2);
    // The comma stores the value and yields true; after a failed read *v is left untouched.
    return p && (*v = Le16(p), true);
}

bool Reader::U32(Entry &e, vx_uint32 *v)
{
    const vx_uint8 *p = Data(e, 4);
    return p && (*v = Le32(p), true);
}

bool Reader::Float(Entry &e, float *v)
{
    const vx_uint8 *p = Data(e, 4);
    return p && (*v = LeFloat(p), true);
}

bool Reader::Point(Entry &e, vx_vector3 *v)
{
    const vx_uint8 *p = Data(e, 12);
    if (p == nullptr)
        return false;
    // With VX_3DS_CONVERT_AXES the file's z becomes y and its y becomes -z, so (1, 2, 3) is stored
    // as (1, 3, -2). Doing it here keeps vertices, mesh axes, lights, cameras and pivots in one
    // system.
    float x = LeFloat(p), y = LeFloat(p + 4), z = LeFloat(p + 8);
    if (Settings().flags & VX_3DS_CONVERT_AXES)
        *v = {x, z, -y};
    else
        *v = {x, y, z};
    return true;
}

// Reads up to and including the terminator, a byte at a time because the length is not stored. A
// name with no terminator within size bytes is corrupt, not cut short, so the buffer ends up
// terminated whenever this succeeds.
bool Reader::Name(Entry &e, char *name, int size)
{
    for (int i = 0; i < size; ++i) {
        const vx_uint8 *p = Data(e, 1);
        if (p == nullptr)
            return false;
        name[i] = static_cast<char>(*p);
        if (*p == 0)
            return true;
    }
    return Corrupt();
}

// Sets the state on failure, so callers only have to return false.
void *Reader::Allocate(size_t size)
{
    void *p = VxResAllocate(scene_.anchor, size, VX_RES_SCRATCH);
    if (p == nullptr)
        NoMemory();
    return p;
}

// Knows only objects whose chunk has ended, since End is what adds them.
ImportObject *Reader::FindObject(const char *name) const
{
    return objects_.Find(name);
}

ImportMaterial *Reader::FindMaterial(const char *name) const
{
    return materials_.Find(name);
}

ReadStatus Reader::Run()
{
    block_ = static_cast<vx_uint8 *>(Allocate(kBlockSize));
    if (block_ == nullptr)
        return ReadStatus::kNoMemory;
    // An empty window, so the first Header call fills the block.
    pos_ = end_ = block_;

    vx_uint16 id;
    vx_uint32 length;
    if (!Header(&id, &length) || length < kHeaderSize) {
        VxFailure("Could not read first chunk header from file '%s'", scene_.file_name);
        return ReadStatus::kCorrupt;
    }
    // The top chunk's own id is not checked; its children must fit it.
    stack_[0] = Entry{};
    stack_[0].id = id;
    stack_[0].rule = nullptr;
    // Not compared with the file's size. A length that is too large shows up when a later header
    // or body cannot be read.
    stack_[0].length = length;
    stack_[0].consumed = kHeaderSize;
    depth_ = 1;

    while (depth_ > 0 && state_ == State::kReading) {
        Entry &top = stack_[depth_ - 1];
        // Each child must fit in what its parent has left, so consumed can reach length but not
        // pass it.
        if (top.consumed >= top.length) {
            Finish();
            continue;
        }
        // A length below six would not even cover the header just read, and the subtraction for
        // the body would wrap. A stray tail of fewer than six bytes in a chunk fails here too.
        if (!Header(&id, &length) || length < kHeaderSize || length > top.length - top.consumed) {
            VxFailure("Could not read chunk header from file '%s'", scene_.file_name);
            return ReadStatus::kCorrupt;
        }
        const Rule *rule = FindRule(id);
        if (rule == nullptr) {
            // An unknown chunk gets no stack entry, so its whole length is charged to the parent
            // at once. Skip's result need not be tested, as the loop looks at state_.
            top.consumed += length;
            Skip(length - kHeaderSize);
            continue;
        }
        Enter(id, length, rule);
    }
    // Objects, materials and nodes finished before an early stop remain in the scene in each of
    // these cases.
    switch (state_) {
    case State::kCorrupt:
        return ReadStatus::kCorrupt;
    case State::kNoMemory:
        return ReadStatus::kNoMemory;
    default:
        return ReadStatus::kParsed;
    }
}

bool Reader::Enter(vx_uint16 id, vx_uint32 length, const Rule *rule)
{
    Entry &parent = stack_[depth_ - 1];
    // The top chunk is only a container: one whose id carries data gives
    // its children nothing to go into.
    if (parent.rule == nullptr) {
        // An outermost id without a rule passes, but then only children allowed under any parent
        // fit below it.
        const Rule *own = FindRule(parent.id);
        if (own != nullptr && own->act != Act::kEnter)
            return Corrupt();
    }
    // The seen bit is set when a chunk ends. That is soon enough to catch a second one, because
    // siblings are read one after the other.
    if (rule->act == Act::kCorrupt || !ParentFits(rule, parent.id) || (rule->once && parent.Seen(RuleBit(rule))))
        return Corrupt();
    // An object takes one mesh, light or camera.
    if ((rule->act == Act::kMesh || rule->act == Act::kLight || rule->act == Act::kCamera) &&
        parent.u.object->kind != ObjectKind::kNone)
        return Corrupt();
    // The outermost chunk takes one place, so at most fifteen can be open below it.
    if (depth_ == kStackMax)
        return Corrupt();
    Entry &e = stack_[depth_++];
    e.id = id;
    e.rule = rule;
    e.length = length;
    e.consumed = kHeaderSize;
    e.seen[0] = e.seen[1] = 0;
    // On failure the entry stays on the stack, which does no harm because Run stops before looking
    // at it again.
    if (!Begin(e, parent))
        return false;
    // These have no sub-chunks worth reading: what follows the data Begin took is passed over. For
    // other actions the rest of the body is read as sub-chunks, so a new action with trailing data
    // must be added here or that data will be taken for headers.
    if (rule->act == Act::kSkip || rule->act == Act::kLightOff || rule->act == Act::kTwoSided ||
        rule->act == Act::kDecal || rule->act == Act::kOtherNode || rule->act == Act::kSpotlight ||
        rule->act == Act::kCamera || rule->act == Act::kKeyframeHeader)
        return SkipRest(e);
    return true;
}

// Chunks whose data lie in an ancestor's record find it through the rule
// table: each of them has exactly one kind of parent or grandparent.
bool Reader::Begin(Entry &e, Entry &parent)
{
    const vx_uint8 *p;
    switch (e.rule->act) {
    case Act::kFileVersion: {
        vx_uint32 version;
        if (!U32(e, &version))
            return false;
        // Another version is reported, not refused: the chunks are read all the same.
        if (version == 3)
            SceneReport(scene_, "File version %d.0\n", static_cast<int>(version));
        else
            SceneReport(scene_, "File version %d.0 (only able to read version 3.0 chunks)\n",
                        static_cast<int>(version));
        return true;
    }
    case Act::kMeshVersion: {
        vx_uint32 version;
        if (!U32(e, &version))
            return false;
        if (version == 1 || version == 2)
            SceneReport(scene_, "Mesh version %d.0\n", static_cast<int>(version));
        else
            SceneReport(scene_, "Mesh version %d.0 (only able to read version 1.0 and 2.0 chunks)\n",
                        static_cast<int>(version));
        return true;
    }
    case Act::kColourFloat:
        if ((p = Data(e, 12)) == nullptr)
            return false;
        // The colour goes into the parent's entry, whatever kind of parent that is, and End passes
        // it on from there.
        for (int i = 0; i < 3; ++i) {
            parent.colour[i] = LeFloat(p + 4 * i);
            if (!InUnitRange(parent.colour[i]))
                return Corrupt();
        }
        return true;
    case Act::kColour24:
        if ((p = Data(e, 3)) == nullptr)
            return false;
        // A byte cannot leave the range, so no check is needed: 255 gives 1 and 51 gives 0.2.
        for (int i = 0; i < 3; ++i)
            parent.colour[i] = p[i] / 255.0f;
        return true;
    case Act::kAmountInt: {
        vx_uint16 v;
        if (!U16(e, &v))
            return false;
        // Whole percent, so 45 becomes 0.45, on the same scale as the float form.
        if (v > 100)
            return Corrupt();
        parent.amount = v / 100.0f;
        return true;
    }
    case Act::kAmountFloat:
        if (!Float(e, &parent.amount))
            return false;
        return InUnitRange(parent.amount) || Corrupt();
    case Act::kObject: {
        char name[kObjectNameSize];
        if (!Name(e, name, kObjectNameSize))
            return false;
        if (FindObject(name) != nullptr)
            return Corrupt();
        auto *o = static_cast<ImportObject *>(Allocate(sizeof(ImportObject)));
        if (o == nullptr)
            return false;
        std::memcpy(o->name, name, sizeof name);
        std::memcpy(o->identifier, name, sizeof name);
        NameSanitise(o->identifier);
        VxMatrix34Identity(&o->transform);
        VxMatrix34Identity(&o->inverse);
        // Linked as soon as it exists, unlike the list in next, which End fills. If reading stops
        // inside the object, its models can still be reached through this list and freed.
        o->next_all = scene_.all_objects;
        scene_.all_objects = o;
        e.u.object = o;
        return true;
    }
    case Act::kMesh:
        // Set at the start so that Enter refuses a second mesh, light or camera in the same
        // object.
        parent.u.object->kind = ObjectKind::kMesh;
        SceneReport(scene_, "Triangle mesh: '%s'\n", parent.u.object->identifier);
        e.u.mesh = MeshData{};
        // Points into this very stack entry, so a copy of the MeshData would go on appending to
        // the original's list.
        e.u.mesh.groups_end = &e.u.mesh.groups;
        return true;
    case Act::kVertices:
        return BeginVertices(e, parent.u.mesh);
    case Act::kFaces:
        return BeginFaces(e, parent.u.mesh);
    case Act::kMaterialGroup:
        // Enter has already counted this chunk, so depth_ - 1 is the group, depth_ - 2 the face
        // chunk and depth_ - 3 the mesh.
        return BeginMaterialGroup(e, stack_[depth_ - 3].u.mesh);
    case Act::kSmoothing:
        return BeginSmoothing(e, stack_[depth_ - 3].u.mesh);
    case Act::kMapCoordinates:
        return BeginMapCoordinates(e, parent.u.mesh);
    case Act::kMeshAxes:
        // Four points fill the rows from 0 to 3, each passing through Point and so through the
        // axis conversion.
        for (int row = 0; row < 4; ++row) {
            vx_vector3 v;
            if (!Point(e, &v))
                return false;
            parent.u.mesh.axes.m[row][0] = v.x;
            parent.u.mesh.axes.m[row][1] = v.y;
            parent.u.mesh.axes.m[row][2] = v.z;
        }
        parent.u.mesh.has_axes = true;
        return true;
    case Act::kLight: {
        parent.u.object->kind = ObjectKind::kLight;
        e.u.light = LightData{};
        if (!Point(e, &e.u.light.position))
            return false;
        const vx_vector3 &v = e.u.light.position;
        SceneReport(scene_, "Light: '%s'\n", parent.u.object->identifier);
        SceneReport(scene_, "  position: (%f %f %f)\n", v.x, v.y, v.z);
        return true;
    }
    case Act::kSpotlight: {
        LightData &light = parent.u.light;
        if (!Point(e, &light.target) || !Float(e, &light.hotspot) || !Float(e, &light.falloff))
            return false;
        // Written as a negated condition so that a NaN angle, for which each comparison is false,
        // is refused as well.
        if (!(light.hotspot >= 1.0f && light.hotspot <= 160.0f && light.falloff >= 1.0f &&
              light.falloff <= 160.0f))
            return Corrupt();
        light.spot = true;
        SceneReport(scene_, "  spotlight target: (%f %f %f)\n", light.target.x, light.target.y,
                    light.target.z);
        SceneReport(scene_, "  cone angles: %f degrees -> %f degrees\n", light.hotspot, light.falloff);
        return true;
    }
    case Act::kLightOff:
        parent.u.light.off = true;
        SceneReport(scene_, "  light is turned off\n");
        return true;
    case Act::kCamera: {
        ImportObject &o = *parent.u.object;
        o.kind = ObjectKind::kCamera;
        CameraData &c = e.u.camera;
        if (!Point(e, &c.position) || !Point(e, &c.target) || !Float(e, &c.bank) || !Float(e, &c.lens))
            return false;
        SceneReport(scene_, "Camera: '%s'\n", o.identifier);
        SceneReport(scene_, "  position: (%f %f %f)\n", c.position.x, c.position.y, c.position.z);
        SceneReport(scene_, "  target: (%f %f %f)\n", c.target.x, c.target.y, c.target.z);
        return true;
    }
    case Act::kMaterial: {
        MaterialData &m = e.u.material;
        m = MaterialData{};
        m.diffuse[0] = m.diffuse[1] = m.diffuse[2] = 0.75f;
        m.shading = 1;
        return true;
    }
    case Act::kMaterialName:
        // The name is checked as soon as it is read, so a duplicate is refused before anything is
        // allocated for the second material.
        if (!Name(e, parent.u.material.name, kMaterialNameSize))
            return false;
        return FindMaterial(parent.u.material.name) == nullptr || Corrupt();
    case Act::kShading: {
        vx_uint16 v;
        if (!U16(e, &v))
            return false;
        parent.u.material.shading = v == 0 ? 0 : v == 1 ? 1 : 2;
        return true;
    }
    case Act::kMap:
        // The two map chunks share one action; the id tells a reflection map from a texture. The
        // name and amount arrive through sub-chunks.
        e.u.map = MapData{};
        e.u.map.reflection = e.id == 0xA220;
        return true;
    case Act::kMapName:
        return Name(e, parent.u.map.name, kMapNameSize);
    case Act::kKeyframeHeader: {
        vx_uint16 version;
        if (!U16(e, &version))
            return false;
        if (version == 1 || version == 2)
            SceneReport(scene_, "Keyframe data version %d.0\n", version);
        else
            SceneReport(scene_, "Keyframe data version %d.0 (only able to read version 1.0 and 2.0 chunks)\n",
                        version);
        return true;
    }
    case Act::kNode:
        e.u.node = ImportNode{};
        // Until a header chunk sets them, -1 marks the node as having no number and no parent.
        e.u.node.index = -1;
        e.u.node.parent = -1;
        return true;
    case Act::kOtherNode:
        // A kind of node that is not kept still uses up a number, because the parent numbers in
        // the file count nodes of every kind.
        ++scene_.node_count;
        return true;
    case Act::kNodeHeader:
        return BeginNodeHeader(e, parent.u.node);
    case Act::kInstanceName:
        return Name(e, parent.u.node.instance, kObjectNameSize);
    case Act::kPivot:
        return Point(e, &parent.u.node.pivot);
    case Act::kBounds:
        return Point(e, &parent.u.node.bounds.min) && Point(e, &parent.u.node.bounds.max);
    default:
        return true;
    }
}

// Reads a 16-bit count and that many points of 12 bytes. Holds is asked before allocating, so a
// count larger than the chunk can back costs no memory.
bool Reader::BeginVertices(Entry &e, MeshData &mesh)
{
    vx_uint16 n;
    if (!U16(e, &n))
        return false;
    if (n == 0 || !Holds(e, n, 12))
        return Corrupt();
    auto *v = static_cast<vx_vector3 *>(Allocate(n * sizeof(vx_vector3)));
    if (v == nullptr)
        return false;
    for (int i = 0; i < n; ++i)
        if (!Point(e, &v[i]))
            return false;
    // The mesh gets the array and its count together, and only when all of it was read.
    mesh.vertices = v;
    mesh.nvertices = n;
    return true;
}

bool Reader::BeginFaces(Entry &e, MeshData &mesh)
{
    vx_uint16 n;
    if (!U16(e, &n))
        return false;
    if (n == 0 || !Holds(e, n, 8))
        return Corrupt();
    auto *f = static_cast<vx_uint16 *>(Allocate(n * 4 * sizeof(vx_uint16)));
    if (f == nullptr)
        return false;
    for (int i = 0; i < n; ++i) {
        const vx_uint8 *p = Data(e, 8);
        if (p == nullptr)
            return false;
        // The fourth word holds the edge flags. The three vertex numbers are checked in EndMesh,
        // since the vertex chunk may come after this one.
        for (int k = 0; k < 4; ++k)
            f[4 * i + k] = Le16(p + 2 * k);
    }
    mesh.faces = f;
    mesh.nfaces = n;
    return true;
}

bool Reader::BeginMaterialGroup(Entry &e, MeshData &mesh)
{
    char name[kMaterialNameSize];
    vx_uint16 n;
    if (!Name(e, name, kMaterialNameSize) || !U16(e, &n))
        return false;
    // Compared in the file's spelling, not the sanitised one. A group whose material has not been
    // read yet makes the file corrupt.
    ImportMaterial *material = FindMaterial(name);
    if (material == nullptr || !Holds(e, n, 2))
        return Corrupt();
    auto *g = static_cast<Group *>(Allocate(sizeof(Group) + n * sizeof(vx_uint16)));
    if (g == nullptr)
        return false;
    g->material = material;
    g->count = n;
    for (int i = 0; i < n; ++i)
        if (!U16(e, &g->faces[i]))
            return false;
    *mesh.groups_end = g;
    mesh.groups_end = &g->next;
    return true;
}

bool Reader::BeginSmoothing(Entry &e, MeshData &mesh)
{
    // This chunk carries no count of its own: it has one 32-bit mask per face, and the face chunk
    // around it has already set the number.
    const int n = mesh.nfaces;
    if (!Holds(e, n, 4))
        return Corrupt();
    auto *masks = static_cast<vx_uint32 *>(Allocate(n * sizeof(vx_uint32)));
    auto *smoothing = static_cast<vx_uint16 *>(Allocate(n * sizeof(vx_uint16)));
    if (masks == nullptr || smoothing == nullptr)
        return false;
    for (int i = 0; i < n; ++i)
        if (!U32(e, &masks[i]))
            return false;

    // The engine's faces have 16 groups, the file's 32: number the groups
    // in the order faces first use them; more than 16 are folded instead.
    int unseen[32], nunseen = 32, found = 0;
    // For each of the file's groups, the engine bit it was given; 0 while no face has used it.
    vx_uint32 bit[32] = {};
    for (int g = 0; g < 32; ++g)
        unseen[g] = g;
    // Take masks 0x100, 0x1, 0x100. Group 8 is met first and gets bit 0, group 0 gets bit 1, and
    // the faces come out as 1, 2, 1. The search can stop early once all 32 groups have been found.
    for (int i = 0; i < n && found < 32; ++i) {
        for (int k = 0; k < nunseen;) {
            if (masks[i] & (vx_uint32{1} << unseen[k])) {
                bit[unseen[k]] = vx_uint32{1} << found++;
                // The last unseen group takes the freed place and k stays put, so that the moved
                // one is tested against this face too.
                unseen[k] = unseen[--nunseen];
            } else {
                ++k;
            }
        }
    }
    const bool sensible = found <= 16;
    for (int i = 0; i < n; ++i) {
        vx_uint32 mask = masks[i];
        if (sensible) {
            vx_uint32 out = 0;
            // Each round clears the lowest set bit, so __builtin_ctz is never given zero, for
            // which its result is undefined.
            for (; mask; mask &= mask - 1)
                out |= bit[__builtin_ctz(mask)];
            smoothing[i] = static_cast<vx_uint16>(out);
        } else {
            // The upper sixteen groups are laid over the lower ones. A mask of 0x00010002 becomes
            // 3, and groups 0 and 16 can no longer be told apart.
            smoothing[i] = static_cast<vx_uint16>(mask | mask >> 16);
        }
    }
    VxResFree(masks);
    mesh.smoothing = smoothing;
    SceneReport(scene_, "  %d smoothing group%s (%s remapping)\n", found, found == 1 ? "" : "s",
                sensible ? "sensible" : "arbitrary");
    return true;
}

bool Reader::BeginMapCoordinates(Entry &e, MeshData &mesh)
{
    vx_uint16 n;
    if (!U16(e, &n))
        return false;
    if (n == 0 || !Holds(e, n, 8))
        return Corrupt();
    auto *uv = static_cast<vx_vector2 *>(Allocate(n * sizeof(vx_vector2)));
    if (uv == nullptr)
        return false;
    for (int i = 0; i < n; ++i) {
        const vx_uint8 *p = Data(e, 8);
        if (p == nullptr)
            return false;
        // Turns v over: (0.25, 0.75) is stored as (0.25, -0.75). That is one whole tile away from
        // 1 - v, the same spot on a repeating texture.
        uv[i] = {LeFloat(p), -LeFloat(p + 4)};
    }
    mesh.coordinates = uv;
    mesh.ncoordinates = n;
    return true;
}

bool Reader::BeginNodeHeader(Entry &e, ImportNode &node)
{
    char name[kObjectNameSize];
    vx_uint16 parent;
    // Four bytes lie between the name and the parent number. They are read only to get past them.
    if (!Name(e, name, kObjectNameSize) || Data(e, 4) == nullptr || !U16(e, &parent))
        return false;
    // The cast restores the sign, so 0xFFFF becomes -1, under the root. A node can only name one
    // before it: the third node of the file, number 2, may have -1, 0 or 1. This rules out cycles
    // among parents.
    const vx_int32 index = static_cast<vx_int16>(parent);
    if (index < -1 || index >= scene_.node_count)
        return Corrupt();
    node.object = nullptr;
    // A dummy keeps a null object; any other name must belong to a finished object.
    if (std::strcmp(name, "$$$DUMMY") != 0 && (node.object = FindObject(name)) == nullptr)
        return Corrupt();
    // Stays right until EndNode raises the count, as nodes do not nest.
    node.index = scene_.node_count;
    node.parent = index;
    return true;
}

// At the end of a chunk: its results go into its parent.
bool Reader::End(Entry &e, Entry &parent)
{
    switch (e.rule->act) {
    case Act::kObject:
        if (e.u.object->kind == ObjectKind::kNone)
            return Corrupt();
        // Only a finished object with something in it gets here. Adding at the head is what puts
        // the file's last object first.
        e.u.object->next = scene_.objects;
        e.u.object->listed = true;
        scene_.objects = e.u.object;
        return objects_.Add(scene_.anchor, e.u.object->name, e.u.object) || NoMemory();
    case Act::kMesh:
        // A bit is set once a sub-chunk has ended without error, so these tests mean that the
        // vertices and faces are there in full.
        if (!e.Seen(BitOf(0x4110)) || !e.Seen(BitOf(0x4120)))
            return Corrupt();
        return EndMesh(e.u.mesh, *parent.u.object);
    case Act::kLight:
        if (!e.Seen(kColourBit))
            return Corrupt();
        return EndLight(e.u.light, e.colour, *parent.u.object);
    case Act::kCamera:
        return EndCamera(e.u.camera, *parent.u.object);
    case Act::kMaterial:
        if (!e.Seen(BitOf(0xA000)))
            return Corrupt();
        return EndMaterial(e.u.material);
    // Counts are reported as their chunks end, after what lies inside them.
    case Act::kVertices:
        SceneReport(scene_, "  %d vertices\n", parent.u.mesh.nvertices);
        return true;
    case Act::kFaces:
        SceneReport(scene_, "  %d faces\n", parent.u.mesh.nfaces);
        return true;
    case Act::kMapCoordinates:
        SceneReport(scene_, "  %d texture vertices\n", parent.u.mesh.ncoordinates);
        return true;
    case Act::kMaterialColour: {
        if (!e.Seen(kColourBit))
            return Corrupt();
        MaterialData &m = parent.u.material;
        // The ids left over here are those of the specular colour: the rule table sends only three
        // to this action.
        float *to = e.id == 0xA010 ? m.ambient : e.id == 0xA020 ? m.diffuse : m.specular;
        // The colour is taken from this entry only after the seen bit has shown that this chunk
        // set it.
        std::memcpy(to, e.colour, sizeof e.colour);
        return true;
    }
    case Act::kMaterialAmount:
        if (!e.Seen(kAmountBit))
            return Corrupt();
        (e.id == 0xA040 ? parent.u.material.shininess : parent.u.material.transparency) = e.amount;
        return true;
    case Act::kTwoSided:
        parent.u.material.two_sided = true;
        return true;
    case Act::kDecal:
        parent.u.material.decal = true;
        return true;
    case Act::kMap: {
        if (!e.Seen(BitOf(0xA300)) || !e.Seen(kAmountBit))
            return Corrupt();
        MapData &map = parent.u.material.map;
        // A material has one map in the engine, so of a texture and a reflection map the one with
        // the greater amount is kept. At equal amounts the first in the file stays.
        if (!map.present || e.amount > map.amount) {
            map = e.u.map;
            map.amount = e.amount;
            map.present = true;
        }
        return true;
    }
    case Act::kKeyframes:
        // Asked at the end of the section, so the header may stand anywhere among the nodes.
        return e.Seen(BitOf(0xB00A)) || Corrupt();
    case Act::kNode:
        return EndNode(e);
    default:
        return true;
    }
}

bool Reader::EndNode(Entry &e)
{
    // Each row starts with a node's id, followed by the sub-chunks it must have had. Zeros fill
    // the shorter rows and end the check.
    static constexpr vx_uint16 kRequired[][6] = {
        {0xB002, 0xB010, 0xB013, 0xB020, 0xB021, 0xB022},
        {0xB003, 0xB010, 0xB020, 0xB023, 0xB024},
        {0xB005, 0xB010, 0xB020, 0xB025},
        {0xB007, 0xB010, 0xB020, 0xB025, 0xB027, 0xB028},
    };
    for (const auto &required : kRequired) {
        if (required[0] != e.id)
            continue;
        for (int i = 1; i < 6 && required[i]; ++i)
            if (!e.Seen(BitOf(required[i])))
                return Corrupt();
    }
    const ImportNode &node = e.u.node;
    // One object may have several nodes as long as their instance names differ. Dummies all share
    // the null object, so two of them also need different instance names.
    for (int i = 0; i < scene_.nnodes; ++i)
        if (scene_.nodes[i].object == node.object && std::strcmp(scene_.nodes[i].instance, node.instance) == 0)
            return Corrupt();
    if (scene_.nnodes == scene_.nodes_room) {
        // Room goes 16, 32, 64 and so on. Growing moves the records, so a pointer into the array
        // does not outlive the next node.
        int room = scene_.nodes_room ? scene_.nodes_room * 2 : 16;
        auto *nodes = static_cast<ImportNode *>(Allocate(room * sizeof(ImportNode)));
        if (nodes == nullptr)
            return false;
        if (scene_.nodes) {
            std::memcpy(nodes, scene_.nodes, scene_.nnodes * sizeof(ImportNode));
            VxResFree(scene_.nodes);
        }
        scene_.nodes = nodes;
        scene_.nodes_room = room;
    }
    scene_.nodes[scene_.nnodes++] = node;
    // Raised only now, so the node's own number was not a valid parent for itself.
    ++scene_.node_count;
    return true;
}

// Closes the chunk on top of the stack. If End fails the entry is left in place, as state_ already
// stops Run.
void Reader::Finish()
{
    Entry &e = stack_[depth_ - 1];
    // The outermost chunk has no rule and no parent, so it has nothing to hand on.
    if (e.rule != nullptr && !End(e, stack_[depth_ - 2]))
        return;
    if (--depth_ > 0) {
        Entry &parent = stack_[depth_ - 1];
        // The child's whole length, header included, is charged here in one go. Data and SkipRest
        // have charged only the child itself.
        parent.consumed += e.length;
        parent.MarkSeen(RuleBit(e.rule));
    }
}

bool Reader::SetTransform(ImportObject &object, const vx_matrix34 &m)
{
    object.transform = m;
    // A result of zero means the matrix has no inverse. Both matrices then become the identity, so
    // that they remain inverses of each other and the object is still kept, only unplaced.
    if (VxMatrix34Inverse(&object.inverse, &m) == 0.0f) {
        SceneReport(scene_, "  Singluar matrix found, using identity instead\n");
        VxMatrix34Identity(&object.transform);
        VxMatrix34Identity(&object.inverse);
    }
    return true;
}

// The faces of one kind (wire or fill) with their vertices numbered in the
// order the faces use them.
vx_model *Reader::MakeModel(const char *name, const MeshData &mesh, const ImportMaterial *const *materials,
                            bool wire, vx_uint16 *renumber, int nfaces)
{
    constexpr vx_uint16 kUnused = 0xFFFF;
    // Setting each byte to 0xFF makes each entry kUnused. That cannot clash with a real number: a
    // mesh has at most 65535 vertices, so the highest is 65534. The array is cleared on each call
    // because fill and wire number their vertices separately.
    std::memset(renumber, 0xFF, mesh.nvertices * sizeof(vx_uint16));
    int nvertices = 0;
    for (int i = 0; i < mesh.nfaces; ++i) {
        // This condition must match the one in the second loop and the count in EndMesh. nfaces
        // sizes the model's face array, and a face judged differently here would not fit or would
        // leave a gap.
        if ((materials[i] && materials[i]->shading == 0) != wire)
            continue;
        for (int k = 0; k < 3; ++k) {
            vx_uint16 &slot = renumber[mesh.faces[4 * i + k]];
            if (slot == kUnused)
                slot = static_cast<vx_uint16>(nvertices++);
        }
    }
    vx_model *model = VxModelAllocate(name, nvertices, nfaces);
    if (model == nullptr) {
        NoMemory();
        return nullptr;
    }
    model->flags |= VX_MODF_DATA_KEPT;
    model->pivot = vx_vector3{};
    const bool scale = Settings().flags1 & VX_3DS_SCALE;
    // Vertices that no face of this kind uses are dropped, and one shared by wire and fill faces
    // goes into both models. Vertices 7, 2, 9 of the first face become 0, 1, 2.
    for (int v = 0; v < mesh.nvertices; ++v) {
        if (renumber[v] == kUnused)
            continue;
        vx_vertex &out = model->vertices[renumber[v]];
        out.p = mesh.vertices[v];
        if (scale)
            VxVector3Scale(&out.p, &out.p, Settings().scale);
        if (mesh.coordinates)
            out.map = mesh.coordinates[v];
    }
    int f = 0;
    for (int i = 0; i < mesh.nfaces; ++i) {
        if ((materials[i] && materials[i]->shading == 0) != wire)
            continue;
        vx_face &out = model->faces[f++];
        const vx_uint16 *in = &mesh.faces[4 * i];
        for (int k = 0; k < 3; ++k)
            out.vertices[k] = renumber[in[k]];
        // The file marks visible edges (CA, BC, AB); the engine hides them.
        out.flags = static_cast<vx_uint8>((in[3] & 0x1 ? 0 : VX_FACEF_HIDE_EDGE_2) |
                                          (in[3] & 0x2 ? 0 : VX_FACEF_HIDE_EDGE_1) |
                                          (in[3] & 0x4 ? 0 : VX_FACEF_HIDE_EDGE_0));
        out.material = materials[i] ? materials[i]->material : nullptr;
        out.smoothing = mesh.smoothing ? mesh.smoothing[i] : 0;
    }
    return model;
}

bool Reader::EndMesh(MeshData &mesh, ImportObject &object)
{
    vx_matrix34 m;
    if ((Settings().flags & VX_3DS_MESH_AXES) && mesh.has_axes)
        m = mesh.axes;
    else
        VxMatrix34Identity(&m);
    // Has to come before the loop below, which needs the inverse this computes.
    SetTransform(object, m);
    // Takes the vertices into the mesh's own frame, from which the transform brings them back to
    // where the file had them. For a singular matrix the inverse is the identity and they stay as
    // they are.
    if ((Settings().flags & VX_3DS_MESH_AXES) && mesh.has_axes)
        for (int v = 0; v < mesh.nvertices; ++v)
            VxMatrix34ApplyP(&mesh.vertices[v], &mesh.vertices[v], &object.inverse);
    // MakeModel looks up coordinates by vertex number, so there must be one for each vertex. The
    // chunks may come in either order, so the counts can only be compared here.
    if (mesh.coordinates && mesh.ncoordinates != mesh.nvertices)
        return Corrupt();

    auto *materials = static_cast<ImportMaterial **>(Allocate(mesh.nfaces * sizeof(ImportMaterial *)));
    auto *renumber = static_cast<vx_uint16 *>(Allocate(mesh.nvertices * sizeof(vx_uint16)));
    if (materials == nullptr || renumber == nullptr)
        return false;
    for (const Group *g = mesh.groups; g; g = g->next) {
        for (int i = 0; i < g->count; ++i) {
            if (g->faces[i] >= mesh.nfaces)
                return Corrupt();
            // A face named by several groups keeps the material of the first.
            if (materials[g->faces[i]] == nullptr)
                materials[g->faces[i]] = g->material;
        }
    }
    int nwire = 0;
    for (int i = 0; i < mesh.nfaces; ++i) {
        const vx_uint16 *f = &mesh.faces[4 * i];
        // The first point at which both arrays are known to be complete. MakeModel uses these
        // numbers as indices without looking again.
        if (f[0] >= mesh.nvertices || f[1] >= mesh.nvertices || f[2] >= mesh.nvertices)
            return Corrupt();
        if (materials[i] && materials[i]->shading == 0)
            ++nwire;
    }
    // At least one face exists, because BeginFaces refuses a count of zero; the last branch below
    // therefore has wire faces to work on.
    const int nfill = mesh.nfaces - nwire;
    if (nfill > 0 && nwire > 0) {
        // Room for 11 characters, the five of the suffix and the terminator: 17 in all.
        char name[kObjectNameSize + 5];
        VxSprintfN(name, sizeof name, "%s-fill", object.identifier);
        object.fill = MakeModel(name, mesh, materials, false, renumber, nfill);
        VxSprintfN(name, sizeof name, "%s-wire", object.identifier);
        if (object.fill)
            object.wire = MakeModel(name, mesh, materials, true, renumber, nwire);
    } else if (nfill > 0) {
        object.fill = MakeModel(object.identifier, mesh, materials, false, renumber, nfill);
    } else {
        object.wire = MakeModel(object.identifier, mesh, materials, true, renumber, nwire);
    }
    // The gathered arrays are done with; a large file need not hold them all.
    for (void *block : {static_cast<void *>(materials), static_cast<void *>(renumber),
                        static_cast<void *>(mesh.vertices), static_cast<void *>(mesh.coordinates),
                        static_cast<void *>(mesh.faces), static_cast<void *>(mesh.smoothing)})
        if (block)
            VxResFree(block);
    for (Group *g = mesh.groups; g;) {
        Group *next = g->next;
        VxResFree(g);
        g = next;
    }
    // Leaves no freed pointers in the stack entry, which stays open until Finish.
    mesh = MeshData{};
    return state_ == State::kReading;
}

// Pointing from position along the line to target, turned by bank.
void LookAt(vx_matrix34 *m, const vx_vector3 &position, const vx_vector3 &target, float bank)
{
    double d[3] = {static_cast<double>(target.x) - position.x, static_cast<double>(target.y) - position.y,
                   static_cast<double>(target.z) - position.z};
    double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Position and target practically coincide, and dividing by the length would blow up. The
    // direction along x stands in.
    if (length <= 1.0 / (1 << 22)) {
        d[0] = 1.0;
        d[1] = d[2] = 0.0;
    } else {
        for (double &c : d)
            c /= length;
    }
    // Radians to angle units, 32768 to half a turn: a right angle comes to 16384.
    constexpr double kToAngle = 32768.0 / 3.14159265358979323846;
    const double pitch = std::trunc(std::atan2(d[1], std::sqrt(d[0] * d[0] + d[2] * d[2])) * kToAngle);
    // Looking straight up or down leaves no horizontal part to measure a yaw from, so a fixed one
    // is used.
    const double yaw = d[0] == 0.0 && d[2] == 0.0 ? 16380.0 : std::trunc(std::atan2(d[0], d[2]) * kToAngle);
    const double roll = std::trunc(static_cast<double>(bank) * 182.0);
    // Rotations do not commute, so the order of these calls is part of the result: position first,
    // then yaw, pitch, roll and a last turn about y.
    VxMatrix34Translate(m, position.x, position.y, position.z);
    VxMatrix34PreRotateY(m, VxAngleFromUnits(yaw));
    VxMatrix34PreRotateX(m, VxAngleFromUnits(-pitch));
    VxMatrix34PreRotateZ(m, VxAngleFromUnits(roll));
    VxMatrix34PreRotateY(m, 32760);
}

// Packs red, green and blue from the top down, cutting off fractions: the default 0.75 gives 191
// and the word 0xBFBFBF. Components must lie between 0 and 1, or they would spill into their
// neighbours; Begin sees to that for colours from a file.
vx_uint32 ColourWord(const float rgb[3])
{
    return static_cast<vx_uint32>(rgb[0] * 255.0f) << 16 | static_cast<vx_uint32>(rgb[1] * 255.0f) << 8 |
           static_cast<vx_uint32>(rgb[2] * 255.0f);
}

bool Reader::EndLight(const LightData &light, const float colour[3], ImportObject &object)
{
    // The object is still listed, with its kind set but converted false, so keyframer nodes that
    // name it do not fail.
    if (Settings().flags & VX_3DS_NO_LIGHTS)
        return true;
    vx_matrix34 m;
    // A point light shines alike in all directions and needs only its place.
    if (light.spot)
        LookAt(&m, light.position, light.target, 0.0f);
    else
        VxMatrix34Translate(&m, light.position.x, light.position.y, light.position.z);
    SetTransform(object, m);
    object.colour = ColourWord(colour);
    object.light_type = light.spot ? VX_LIGHT_SPOT : VX_LIGHT_POINT;
    if (light.spot) {
        // Degrees to angle units in single precision, so that 45 degrees
        // comes to exactly an eighth of a turn.
        constexpr float kDegreeUnits = 182.044444f;
        // Multiplying by 65536 / 360 makes 90 degrees 16384 units.
        object.cone_inner = VxAngleFromUnits(light.hotspot * kDegreeUnits);
        object.cone_outer = VxAngleFromUnits(light.falloff * kDegreeUnits);
    }
    object.off = light.off;
    object.converted = true;
    return true;
}

bool Reader::EndCamera(const CameraData &camera, ImportObject &object)
{
    if (Settings().flags & VX_3DS_NO_CAMERAS)
        return true;
    vx_matrix34 m;
    LookAt(&m, camera.position, camera.target, camera.bank);
    SetTransform(object, m);
    constexpr double kToAngle = 32768.0 / 3.14159265358979323846;
    // Half the view angle, cut to whole units before it is doubled. A lens of about 21.2 gives
    // about 45 degrees here and so a field of view near 90; a longer lens gives a narrower one.
    const double half = std::trunc(std::atan2(21.22374153137207, static_cast<double>(camera.lens)) * kToAngle);
    object.field_of_view = VxAngleFromUnits(2.0 * half);
    object.converted = true;
    SceneReport(scene_, "Focal length: %5.1f mm Angle: %5.1f degrees\n", camera.lens,
                2.0 * half * 180.0 / 32768.0);
    return true;
}

// Returns the map with this identifier, making it on first use, so materials that name the same
// file share one. No image is loaded: the map is a single pixel whose identifier carries the name.
vx_pixelmap *Reader::MapPixelmap(const char *name)
{
    for (ImportMap *m = scene_.maps; m; m = m->next)
        if (std::strcmp(m->pixelmap->identifier, name) == 0)
            return m->pixelmap;
    auto *entry = static_cast<ImportMap *>(Allocate(sizeof(ImportMap)));
    if (entry == nullptr)
        return nullptr;
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_INDEX_8, 1, 1, nullptr, 0);
    // Either failure undoes what was made, since the entry is not yet in the scene's list and
    // FreeGathered could not reach the map.
    if (pm == nullptr || (pm->identifier = VxResStrDup(pm, name)) == nullptr) {
        if (pm)
            VxPixelmapFree(pm);
        VxResFree(entry);
        NoMemory();
        return nullptr;
    }
    entry->pixelmap = pm;
    entry->next = scene_.maps;
    scene_.maps = entry;
    return pm;
}

// Weighted brightness. The weights add up to 1, so a grey of 0.75 stays 0.75 and the result keeps
// to the unit range.
float Grey(const float rgb[3])
{
    return 0.3f * rgb[0] + 0.6f * rgb[1] + 0.1f * rgb[2];
}

bool Reader::EndMaterial(const MaterialData &data)
{
    auto *entry = static_cast<ImportMaterial *>(Allocate(sizeof(ImportMaterial)));
    if (entry == nullptr)
        return false;
    char identifier[kMaterialNameSize];
    std::memcpy(identifier, data.name, sizeof identifier);
    NameSanitise(identifier);
    // The engine's material gets the sanitised name, while the entry keeps the file's spelling, by
    // which mesh groups look it up.
    vx_material *m = VxMaterialAllocate(identifier);
    if (m == nullptr) {
        VxResFree(entry);
        return NoMemory();
    }
    std::memcpy(entry->name, data.name, sizeof entry->name);
    entry->material = m;
    entry->shading = data.shading;
    // Linked before the index is tried. If Add then runs out of memory, the material is already in
    // the scene's list and gets freed with the rest.
    entry->next = scene_.materials;
    scene_.materials = entry;
    if (!materials_.Add(scene_.anchor, entry->name, entry))
        return NoMemory();

    m->colour = ColourWord(data.diffuse);
    m->ka = Grey(data.ambient);
    m->kd = Grey(data.diffuse);
    m->ks = Grey(data.specular);
    // Spreads a shininess from 0 to 1 over powers from 1 to 100; 0.5 gives 50.5.
    m->power = data.shininess * 99.0f + 1.0f;
    m->flags = VX_MATF_LIGHT;
    if (data.shading == 2)
        m->flags |= VX_MATF_SMOOTH;
    if (Settings().flags & VX_3DS_APPLY_PERSPECTIVE)
        m->flags |= VX_MATF_PERSPECTIVE;
    if (data.two_sided)
        m->flags |= VX_MATF_TWO_SIDED;
    if (data.decal)
        m->flags |= VX_MATF_DECAL;
    m->colour_map = m->index_shade = nullptr;
    if (data.map.present) {
        if (data.map.reflection)
            m->flags |= VX_MATF_ENVIRONMENT_I;
        char stem[kMapNameSize];
        VxSprintfN(stem, sizeof stem, "%s", data.map.name);
        // Cuts at the last dot only, so wall.old.tga becomes wall.old before it is sanitised.
        if (char *dot = std::strrchr(stem, '.'))
            *dot = '\0';
        NameSanitise(stem);
        m->colour_map = MapPixelmap(stem);
        // All mapped materials share this one shade table entry, found by its name after the
        // first.
        m->index_shade = MapPixelmap("shade");
        m->index_base = 64;
        m->index_range = 31;
    } else {
        m->index_base = 0;
        m->index_range = 63;
    }
    ReportMaterial(scene_, m, data.map.present);
    // A failed MapPixelmap left a null map and set the state; this turns it into a failure of the
    // whole reading.
    return state_ == State::kReading;
}

} // namespace

// Uses a fresh Reader for each file, so the name indices start empty and do not see names from an
// earlier call. Finished records go straight into the scene, which is why the caller still has
// them to free or build from after a failure.
ReadStatus ReadScene(ImportScene &scene, vx_file *file)
{
    Reader reader(scene, file);
    return reader.Run();
}

} // namespace vx::fmt
