// Token-value lists as readable lines, one putline call per line.
#include <cinttypes>
#include <cstdarg>
#include <cstring>

#include <vexa/std.h>
#include <vexa/tokenval.h>

namespace {

// The width of a line's head ("%5d:  %-32s "): continuation lines of
// matrices and lists are indented by it.
constexpr char kContinuation[] = "                                         ";
// "%5d" takes 5 columns, ":  " 3, "%-32s" 32 and the last space 1, which makes 41; a change to the
// head's format needs the same change in the string above.
static_assert(sizeof kContinuation - 1 == 41);

// Nested lists deeper than this are shown by address, so a list that
// contains itself ends.
constexpr int kMaxDepth = 16;

// Operations every object has, by their position in its table.
constexpr int kOpIdentifier = 5;
constexpr int kOpType = 6;
constexpr int kOpDevice = 8;

// An object is known here only by its first word, a pointer to its function table; Operation casts
// an entry to its real signature.
struct ObjectHead {
    void (*const *dispatch)();
};

// Gives null for a null object, a missing table or an empty slot, so callers test the result
// before calling it. Fn must be the slot's true signature and position must lie inside the table;
// both are up to the caller.
template <typename Fn>
Fn Operation(void *object, int position)
{
    auto *head = static_cast<ObjectHead *>(object);
    if (head == nullptr || head->dispatch == nullptr)
        return nullptr;
    return reinterpret_cast<Fn>(head->dispatch[position]);
}

const char *ObjectIdentifier(void *object)
{
    auto identifier = Operation<const char *(*)(void *)>(object, kOpIdentifier);
    return identifier ? identifier(object) : nullptr;
}

class Line {
public:
    void Add(const char *format, ...) VX_PRINTF(2, 3)
    {
        // Once the text fills the buffer, further pieces are ignored. The test also keeps the
        // unsigned sizeof text_ - length_ below from wrapping to a huge size.
        if (length_ + 1 >= sizeof text_)
            return;
        va_list args;
        va_start(args, format);
        length_ += VxVSprintfN(text_ + length_, sizeof text_ - length_, format, args);
        va_end(args);
    }
    const char *text() const { return text_; }

private:
    char text_[1024] = "";
    size_t length_ = 0;
};

// Where lines go, passed unchanged through the recursion. putline gets a pointer into the caller's
// Line, which is reused or gone soon after, so a callback that keeps the text must copy it.
struct Output {
    const char *prefix;
    vx_putline_cbfn *putline;
    void *arg;

    void Put(const Line &line) const { putline(line.text(), arg); }
};

void AddObject(Line &line, void *object)
{
    if (object == nullptr) {
        line.Add("NULL OBJECT");
        return;
    }
    // The device is asked for its name through the same table layout as the object itself.
    // Whatever is missing gets a "<NULL>" style text, so no null reaches a %s.
    auto device = Operation<void *(*)(void *)>(object, kOpDevice);
    void *dev = device ? device(object) : nullptr;
    const char *dev_name = dev ? ObjectIdentifier(dev) : nullptr;
    const char *identifier = ObjectIdentifier(object);
    auto type = Operation<vx_token (*)(void *)>(object, kOpType);
    const char *type_name = type ? VxTokenIdentifier(type(object)) : nullptr;
    line.Add("%08" PRIxPTR " %s:%s  %s", reinterpret_cast<uintptr_t>(object),
             dev ? (dev_name ? dev_name : "<NULL>") : "<NULL DEVICE>", identifier ? identifier : "<NULL>",
             type_name ? type_name : "<NULL>");
}

enum class Element { Integer, Fixed, Float };

void AddElements(Line &line, const char *data, int n, Element kind)
{
    line.Add("[");
    for (int i = 0; i < n; ++i) {
        const char *sep = i ? "," : "";
        vx_int32 word;
        // Copied rather than read through a cast pointer, so data needs no alignment and its real
        // element type does not matter.
        std::memcpy(&word, data + 4 * i, 4);
        if (kind == Element::Integer) {
            line.Add("%s%d", sep, word);
        } else if (kind == Element::Fixed) {
            // 16.16 fixed point: the word 0x00018000 is 98304, and 98304 / 65536 prints as
            // 1.500000.
            line.Add("%s%f", sep, word / 65536.0);
        } else {
            float f;
            std::memcpy(&f, &word, 4);
            line.Add("%s%f", sep, static_cast<double>(f));
        }
    }
    line.Add("]");
}

// Shape of the vector and matrix types: rows of columns elements.
struct Shape {
    int rows, columns;
    Element kind;
};

bool ShapeOf(vx_token type, Shape *shape)
{
    switch (type) {
    case VXT_VECTOR2_INTEGER: *shape = {1, 2, Element::Integer}; return true;
    case VXT_VECTOR3_INTEGER: *shape = {1, 3, Element::Integer}; return true;
    case VXT_VECTOR4_INTEGER: *shape = {1, 4, Element::Integer}; return true;
    case VXT_VECTOR2_FIXED: *shape = {1, 2, Element::Fixed}; return true;
    case VXT_VECTOR3_FIXED: *shape = {1, 3, Element::Fixed}; return true;
    case VXT_VECTOR4_FIXED: *shape = {1, 4, Element::Fixed}; return true;
    case VXT_VECTOR2_FLOAT: *shape = {1, 2, Element::Float}; return true;
    case VXT_VECTOR3_FLOAT: *shape = {1, 3, Element::Float}; return true;
    case VXT_VECTOR4_FLOAT: *shape = {1, 4, Element::Float}; return true;
    // The digits give columns before rows: a MATRIX23 is three rows of two elements, a MATRIX34
    // four rows of three.
    case VXT_MATRIX23_FIXED: *shape = {3, 2, Element::Fixed}; return true;
    case VXT_MATRIX34_FIXED: *shape = {4, 3, Element::Fixed}; return true;
    case VXT_MATRIX4_FIXED: *shape = {4, 4, Element::Fixed}; return true;
    case VXT_MATRIX23_FLOAT: *shape = {3, 2, Element::Float}; return true;
    case VXT_MATRIX34_FLOAT: *shape = {4, 3, Element::Float}; return true;
    case VXT_MATRIX4_FLOAT: *shape = {4, 4, Element::Float}; return true;
    default: return false;
    }
}

void DumpList(const vx_token_value *tv, const Output &out, int depth);

// Object, token and pointer lists: one line per element.
void DumpElements(const vx_token_value &pair, vx_token type, const char *head, const Output &out)
{
    Line line;
    line.Add("%s%s", out.prefix, head);
    if (pair.v.p == nullptr) {
        line.Add("NULL");
        out.Put(line);
        return;
    }
    bool tokens = type == VXT_TOKEN_LIST;
    // Token lists hold tokens, the other two kinds hold pointers; both are widened to one integer
    // type so that a single test for 0 finds the end.
    auto element = [&](size_t i) -> uintptr_t { return tokens ? pair.v.tl[i] : reinterpret_cast<uintptr_t>(pair.v.pl[i]); };
    // The loop below prints nothing for a list that ends at once, so the head is put out here with
    // a note.
    if (element(0) == 0) {
        line.Add("Empty List");
        out.Put(line);
        return;
    }
    // The first element shares the line that carries the head; each later one starts a new line
    // indented to the same column.
    for (size_t i = 0; element(i); ++i) {
        if (i > 0) {
            line = Line();
            line.Add("%s%s", out.prefix, kContinuation);
        }
        uintptr_t e = element(i);
        if (type == VXT_OBJECT_LIST) {
            AddObject(line, pair.v.ol[i]);
        } else if (tokens) {
            const char *name = VxTokenIdentifier(static_cast<vx_token>(e));
            if (name)
                line.Add("%s", name);
            else
                line.Add("??? %d", static_cast<int>(e));
        } else {
            line.Add("%08" PRIxPTR, e);
        }
        out.Put(line);
    }
}

void DumpPair(int index, const vx_token_value &pair, const Output &out, int depth)
{
    const char *name = VxTokenIdentifier(pair.t);
    Line line;
    // A token that has no name is shown by number with its raw value word, and its type is not
    // looked up.
    if (name == nullptr) {
        line.Add("%s  %5d:  ??? (%08x) %08" PRIxPTR, out.prefix, index, pair.t, pair.v.word);
        out.Put(line);
        return;
    }
    // Kept apart from line because DumpElements builds its own first line from the same head.
    char head[320];
    VxSprintfN(head, sizeof head, "%5d:  %-32s ", index, name);
    line.Add("%s%s", out.prefix, head);

    const vx_value &v = pair.v;
    vx_token type = VxTokenType(pair.t);
    Shape shape;
    if (ShapeOf(type, &shape)) {
        if (v.p == nullptr) {
            line.Add("NULL");
            out.Put(line);
            return;
        }
        const char *data = static_cast<const char *>(v.p);
        for (int r = 0; r < shape.rows; ++r) {
            if (r > 0) {
                line = Line();
                line.Add("%s%s", out.prefix, kContinuation);
            }
            // Rows lie one after the other: in a matrix of 4 rows by 3 columns, row 2 starts at
            // byte 4 * 2 * 3 = 24.
            AddElements(line, data + 4 * r * shape.columns, shape.columns, shape.kind);
            out.Put(line);
        }
        return;
    }

    switch (type) {
    case VXT_NONE:
        break;
    case VXT_BOOLEAN:
        line.Add("%s", v.u32 ? "TRUE" : "FALSE");
        break;
    case VXT_TOKEN: {
        const char *value_name = VxTokenIdentifier(v.t);
        if (value_name)
            line.Add("%s", value_name);
        else
            line.Add("??? %d", static_cast<int>(v.t));
        break;
    }
    case VXT_INT_8: line.Add("%d", v.i8); break;
    case VXT_INT_16: line.Add("%d", v.i16); break;
    case VXT_INT_32: line.Add("%d", v.i32); break;
    case VXT_UINT_8: line.Add("%u (0x%02x)", v.u8, v.u8); break;
    case VXT_UINT_16: line.Add("%u (0x%04x)", v.u16, v.u16); break;
    case VXT_UINT_32: line.Add("%u (0x%08x)", v.u32, v.u32); break;
    case VXT_FIXED: line.Add("%f", v.x / 65536.0); break;
    case VXT_FLOAT: line.Add("%f", static_cast<double>(v.f)); break;
    // A full turn is 65536 units, so 0x4000 (16384) prints as 90.000000.
    case VXT_ANGLE: line.Add("%f", v.a * 360.0 / 65536.0); break;
    case VXT_COLOUR_RGB:
        // 0x00FF8000 prints as (255,128,0); bits above the low 24 are ignored.
        line.Add("(%d,%d,%d)", (v.rgb >> 16) & 0xff, (v.rgb >> 8) & 0xff, v.rgb & 0xff);
        break;
    case VXT_OBJECT:
        AddObject(line, v.o);
        break;
    case VXT_STRING:
    case VXT_CONSTANT_STRING:
        line.Add("%s", v.cstr ? v.cstr : "NULL");
        break;
    case VXT_OBJECT_LIST:
    case VXT_TOKEN_LIST:
    case VXT_POINTER_LIST:
        DumpElements(pair, type, head, out);
        return;
    case VXT_TOKEN_VALUE_LIST:
        // The caller's list is depth 0, so lists are expanded down to depth 16 and one nested
        // below that is printed as an address. Nested pairs are numbered from 0 again.
        if (v.tvl && depth < kMaxDepth) {
            DumpList(v.tvl, out, depth + 1);
            return;
        }
        if (v.tvl)
            line.Add("%08" PRIxPTR, v.word);
        else
            line.Add("NULL");
        break;
    default: // pointers, handles and any other type: the word itself
        line.Add("%08" PRIxPTR, v.word);
        break;
    }
    out.Put(line);
}

void DumpList(const vx_token_value *tv, const Output &out, int depth)
{
    // A pair whose token is 0 ends the list, and its value is not read.
    for (int i = 0; tv[i].t; ++i)
        DumpPair(i, tv[i], out, depth);
}

} // namespace

extern "C" {

void VxTokenValueDump(const vx_token_value *tv, const char *prefix, vx_putline_cbfn *putline, void *arg)
{
    if (tv == nullptr || putline == nullptr)
        return;
    DumpList(tv, Output{prefix ? prefix : "", putline, arg}, 0);
}

} // extern "C"
