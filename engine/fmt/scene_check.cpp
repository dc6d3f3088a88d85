// Scene kinds, and a glTF file's node tree read before the asset library
// reads it: that library follows node references without bounds.
#include "fmt/scene_check.h"

#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

namespace vx::fmt {
namespace {

// Only the name is lowered, so the suffix must be given in lower case: "LEVEL.3DS" ends with
// ".3ds".
bool EndsWith(const char *name, const char *suffix)
{
    const size_t n = std::strlen(name), k = std::strlen(suffix);
    // Without this, n - k would wrap below zero for a name shorter than the suffix.
    if (n < k)
        return false;
    for (size_t i = 0; i < k; ++i)
        if (std::tolower(static_cast<unsigned char>(name[n - k + i])) != suffix[i])
            return false;
    return true;
}

// OBJ is text whose first statement is one of its keywords.
bool LooksLikeObj(std::span<const std::uint8_t> head)
{
    // A zero byte marks the data as binary, whatever its first word looks like.
    for (std::uint8_t c : head)
        if (c == 0)
            return false;
    static constexpr std::string_view kKeywords[] = {"v",      "vt", "vn", "vp", "f", "l",  "p",      "o",
                                                     "g",      "s",  "mtllib", "usemtl", "#"};
    size_t i = 0;
    while (i < head.size()) {
        while (i < head.size() && std::isspace(head[i]))
            ++i;
        size_t start = i;
        while (i < head.size() && !std::isspace(head[i]))
            ++i;
        if (start == i)
            return head.size() < 4096; // blank to the end: an empty file is no scene either way
        const std::string_view word(reinterpret_cast<const char *>(head.data()) + start, i - start);
        // Keywords must match the whole word, so "vertex" is no "v"; a comment may run on from its
        // sign, as in "#made". The word holds at least one byte here, so word[0] exists.
        for (std::string_view k : kKeywords)
            if (word == k || (k == "#" && word[0] == '#'))
                return true;
        // The first word alone decides; later lines are not looked at.
        return false;
    }
    return false;
}

// The caller must have checked that four bytes are there.
std::uint32_t Le32(const std::uint8_t *p)
{
    // Built byte by byte, so neither the host's byte order nor alignment matters: 02 00 00 00
    // gives 2. The casts come before the shifts because a byte promoted to int could overflow its
    // sign bit when shifted by 24.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A JSON reader that keeps only the node tree: the children of each entry of
// the top-level "nodes" and the nodes of each scene.
class NodeTreeReader {
public:
    // Keeps a view, not a copy: the text must outlive the reader.
    explicit NodeTreeReader(std::string_view text) : text_(text) {}

    // Good for one call, since the position and the lists are not reset. An empty result means the
    // tree is accepted.
    std::string Read();

private:
    // Where in the document a value stands. It is handed down with each value, so that the same
    // key means different things at different levels; kOther is parsed for its syntax only.
    enum class Ctx { kOther, kTop, kNodes, kNode, kChildren, kScenes, kScene, kSceneNodes };

    // Keeps the first reason and returns false, so callers can return it directly. Each failing
    // path must come through here: Read hands back error_, and an empty one would mean acceptance.
    bool Fail(const char *why)
    {
        if (error_.empty())
            error_ = why;
        return false;
    }
    void Space()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    bool Value(int depth, Ctx ctx);
    bool Object(int depth, Ctx ctx);
    bool Array(int depth, Ctx ctx);
    bool String(std::string *out);
    bool Number(Ctx ctx);
    bool Literal(std::string_view word);

    std::string_view text_;
    size_t at_ = 0;
    std::string error_;
    std::vector<std::vector<std::int64_t>> children_; // per node
    // The lists of the scenes run together: they are only checked for range, so two scenes may
    // share a node.
    std::vector<std::int64_t> scene_nodes_;
};

bool NodeTreeReader::Value(int depth, Ctx ctx)
{
    // Object and Array pass on the depth already raised by one, so this bounds the recursion of
    // the three: a value inside 64 containers passes, one inside 65 is refused.
    if (depth > kJsonDepthMax)
        return Fail("its JSON is nested too deeply");
    Space();
    if (at_ >= text_.size())
        return Fail("its JSON ends early");
    switch (text_[at_]) {
    case '{':
        return Object(depth + 1, ctx);
    case '[':
        return Array(depth + 1, ctx);
    case '"':
        return String(nullptr);
    case 't':
        return Literal("true");
    case 'f':
        return Literal("false");
    case 'n':
        return Literal("null");
    default:
        return Number(ctx);
    }
}

bool NodeTreeReader::Object(int depth, Ctx ctx)
{
    ++at_;
    // Added before the members are read, so that Number can append to children_.back(). A node's
    // place in children_ is the index other nodes use for it.
    if (ctx == Ctx::kNode)
        children_.emplace_back();
    Space();
    // The empty object is handled apart because the loop demands a key, which also makes it refuse
    // a comma before the closing brace.
    if (at_ < text_.size() && text_[at_] == '}') {
        ++at_;
        return true;
    }
    for (;;) {
        Space();
        std::string key;
        if (!String(&key))
            return false;
        Space();
        if (at_ >= text_.size() || text_[at_] != ':')
            return Fail("its JSON is malformed");
        ++at_;
        // A key counts only at its own level: "children" inside a node's "extras" is read as
        // kOther and adds no edge.
        Ctx inner = Ctx::kOther;
        if (ctx == Ctx::kTop && key == "nodes")
            inner = Ctx::kNodes;
        else if (ctx == Ctx::kTop && key == "scenes")
            inner = Ctx::kScenes;
        else if (ctx == Ctx::kNode && key == "children")
            inner = Ctx::kChildren;
        else if (ctx == Ctx::kScene && key == "nodes")
            inner = Ctx::kSceneNodes;
        if (!Value(depth, inner))
            return false;
        Space();
        if (at_ < text_.size() && text_[at_] == ',') {
            ++at_;
            continue;
        }
        if (at_ < text_.size() && text_[at_] == '}') {
            ++at_;
            return true;
        }
        return Fail("its JSON is malformed");
    }
}

bool NodeTreeReader::Array(int depth, Ctx ctx)
{
    ++at_;
    // The elements of "nodes" and "scenes" become single nodes and scenes; an index list hands its
    // own context to its numbers, which tells Number where to store them.
    const Ctx inner = ctx == Ctx::kNodes    ? Ctx::kNode
                      : ctx == Ctx::kScenes ? Ctx::kScene
                      : ctx == Ctx::kChildren || ctx == Ctx::kSceneNodes ? ctx
                                                                         : Ctx::kOther;
    Space();
    if (at_ < text_.size() && text_[at_] == ']') {
        ++at_;
        return true;
    }
    for (;;) {
        if (!Value(depth, inner))
            return false;
        Space();
        if (at_ < text_.size() && text_[at_] == ',') {
            ++at_;
            continue;
        }
        if (at_ < text_.size() && text_[at_] == ']') {
            ++at_;
            return true;
        }
        return Fail("its JSON is malformed");
    }
}

bool NodeTreeReader::String(std::string *out)
{
    if (at_ >= text_.size() || text_[at_] != '"')
        return Fail("its JSON is malformed");
    ++at_;
    while (at_ < text_.size() && text_[at_] != '"') {
        if (static_cast<unsigned char>(text_[at_]) < 0x20)
            return Fail("its JSON is malformed");
        // Steps over the backslash so that an escaped quote does not end the string.
        if (text_[at_] == '\\') {
            ++at_;
            if (at_ >= text_.size())
                break;
        }
        // Keys are collected to be compared; string values pass null and are only skipped.
        if (out)
            out->push_back(text_[at_]);
        ++at_;
    }
    if (at_ >= text_.size())
        return Fail("its JSON ends early");
    ++at_;
    return true;
}

bool NodeTreeReader::Literal(std::string_view word)
{
    // substr stops at the end of the text, so a word cut short there compares unequal.
    if (text_.substr(at_, word.size()) != word)
        return Fail("its JSON is malformed");
    at_ += word.size();
    return true;
}

bool NodeTreeReader::Number(Ctx ctx)
{
    const size_t start = at_;
    // strchr also finds the terminator of its set, so a zero byte in the text needs its own test.
    // The form of the number is not checked here, only its characters.
    while (at_ < text_.size() && std::strchr("+-0123456789.eE", text_[at_]) != nullptr && text_[at_] != '\0')
        ++at_;
    if (start == at_)
        return Fail("its JSON is malformed");
    if (ctx != Ctx::kChildren && ctx != Ctx::kSceneNodes)
        return true;
    // A node index: a whole number; anything else is out of range.
    std::int64_t v = 0;
    // A sign, point or exponent is refused, so stored indices are not negative. The bound is
    // tested before multiplying: v is at most 2^40 then, and ten times that plus a digit still
    // fits 64 bits.
    for (size_t i = start; i < at_; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text_[i])) || v > (std::int64_t{1} << 40))
            return Fail("a node index is out of range");
        v = v * 10 + (text_[i] - '0');
    }
    if (ctx == Ctx::kChildren)
        children_.back().push_back(v);
    else
        scene_nodes_.push_back(v);
    return true;
}

std::string NodeTreeReader::Read()
{
    Space();
    if (at_ >= text_.size() || text_[at_] != '{')
        return "it holds no JSON object";
    // Any failure below has set error_, so this cannot return an empty string.
    if (!Value(0, Ctx::kTop))
        return error_;
    Space();
    // Trailing blanks are allowed, which a binary file's JSON chunk needs: it is padded with
    // spaces.
    if (at_ != text_.size())
        return "its JSON is malformed";

    // Ranges can be checked only now, since a node may name a child that comes later in the file.
    const auto n = static_cast<std::int64_t>(children_.size());
    std::vector<std::int64_t> parent(children_.size(), -1);
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int64_t c : children_[i]) {
            if (c >= n)
                return "a node index is out of range";
            // With 0 holding [1, 2] and 1 holding [2], parent[2] is already 0 when node 1 claims
            // it. A child listed twice by one node is caught the same way.
            if (c == i || parent[c] != -1)
                return "node " + std::to_string(c) + " has more than one parent or is its own child";
            parent[c] = i;
        }
    }
    for (std::int64_t s : scene_nodes_)
        if (s >= n)
            return "a node index is out of range";
    // With one parent each, nodes that no root reaches lie on a cycle.
    std::vector<std::int64_t> pending;
    for (std::int64_t i = 0; i < n; ++i)
        if (parent[i] == -1)
            pending.push_back(i);
    // Each node has at most one parent, so it is pushed at most once and the walk ends. With 0
    // alone and 1 and 2 naming each other, only 0 is a root: reached is 1, not 3.
    std::int64_t reached = 0;
    while (!pending.empty()) {
        const std::int64_t i = pending.back();
        pending.pop_back();
        ++reached;
        for (std::int64_t c : children_[i])
            pending.push_back(c);
    }
    if (reached != n)
        return "its nodes form a cycle";
    return {};
}

// An OBJ index: from 1 to count, or from -count to -1 counting back.
bool IndexFits(std::string_view text, std::int64_t count)
{
    if (text.empty())
        return true; // "1//3": no texture vertex
    // Both directions allow the same sizes, so the sign is skipped and only the number compared:
    // with a count of 3, "-3" fits and "-4" does not.
    const bool back = text[0] == '-';
    std::int64_t v = 0;
    for (size_t i = back; i < text.size(); ++i) {
        // Stopping once v has passed count keeps a long run of digits from overflowing.
        if (!std::isdigit(static_cast<unsigned char>(text[i])) || v > count)
            return false;
        v = v * 10 + (text[i] - '0');
    }
    // Zero is no OBJ index, and a lone "-" leaves v at 0, so both are refused.
    return v >= 1 && v <= count;
}

} // namespace

// Reads the file once, line by line, checking each element against the counts reached so far; a
// face that names a vertex defined further down is therefore refused.
std::string ObjRefusal(std::span<const std::uint8_t> bytes)
{
    const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    std::int64_t counts[3] = {0, 0, 0}; // v, vt, vn
    for (size_t at = 0; at < text.size();) {
        // Either character ends a line; "\r\n" gives an extra empty line, whose empty key matches
        // nothing.
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // Takes the next word off the front of line; an empty result means the line is used up.
        auto word = [&line]() {
            const size_t start = line.find_first_not_of(" \t");
            if (start == std::string_view::npos)
                return std::string_view();
            // The last word has no blank after it: find_first_of gives npos, which min turns into
            // the line's length.
            const size_t stop = std::min(line.find_first_of(" \t", start), line.size());
            std::string_view w = line.substr(start, stop - start);
            line.remove_prefix(stop);
            return w;
        };
        const std::string_view key = word();
        if (key == "v" || key == "vt" || key == "vn") {
            ++counts[key == "v" ? 0 : key == "vt" ? 1 : 2];
        } else if (key == "f" || key == "l" || key == "p") {
            for (std::string_view corner = word(); !corner.empty(); corner = word()) {
                // The parts of a corner are v, vt and vn, in the order of counts. "1//3" checks
                // "1" against the vertices, passes the empty part, then checks "3" against the
                // normals.
                for (int k = 0; k < 3; ++k) {
                    const size_t slash = corner.find('/');
                    // IndexFits accepts an empty part, but a corner must have a vertex, so one
                    // that starts with a slash is refused here.
                    if (!IndexFits(corner.substr(0, slash), counts[k]) || (k == 0 && slash == 0))
                        return "a vertex index is out of range";
                    if (slash == std::string_view::npos)
                        break;
                    corner.remove_prefix(slash + 1);
                }
            }
        }
    }
    return {};
}

// The tests run from the surest sign to the weakest and the first match wins, so their order
// matters.
vx_scene_kind SceneKindOf(const char *name, std::span<const std::uint8_t> head)
{
    // The name alone is enough here: a file called .3ds is taken as one whatever its bytes are.
    if ((head.size() >= 2 && head[0] == 0x4D && head[1] == 0x4D) || EndsWith(name, ".3ds"))
        return VX_SCENE_3DS;
    if (head.size() >= 4 && std::memcmp(head.data(), "glTF", 4) == 0)
        return VX_SCENE_GLB;
    // A UTF-8 byte order mark may stand before the JSON text.
    size_t i = 0;
    if (head.size() >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
        i = 3;
    while (i < head.size() && std::isspace(head[i]))
        ++i;
    if (i < head.size() && head[i] == '{')
        return VX_SCENE_GLTF;
    // OBJ has no signature, so both the name and the first word must agree.
    if (EndsWith(name, ".obj") && LooksLikeObj(head))
        return VX_SCENE_OBJ;
    return VX_SCENE_NONE;
}

std::string GltfRefusal(std::span<const std::uint8_t> bytes, bool binary)
{
    std::span<const std::uint8_t> json = bytes;
    if (binary) {
        // Header: magic, version, length; then chunks of length, type, data.
        if (bytes.size() < 20)
            return "it is shorter than its header";
        if (Le32(bytes.data() + 4) != 2)
            return "it is not glTF 2.0";
        const std::uint32_t length = Le32(bytes.data() + 8);
        // The stated length bounds the chunk walk, so it must lie within the bytes held; bytes
        // after it are ignored. At least 20 (12 of header, 8 of a chunk's head) means the loop
        // below runs and sets json.
        if (length > bytes.size() || length < 20)
            return "its length is not the file's";
        size_t at = 12;
        bool first = true;
        while (at < length) {
            if (length - at < 8)
                return "a chunk does not fit the file";
            const std::uint32_t size = Le32(bytes.data() + at), type = Le32(bytes.data() + at + 4);
            // Eight bytes are known to be left, so the subtraction cannot wrap. With a length of
            // 40 and at 12, a chunk may hold up to 20 bytes.
            if (size > length - at - 8)
                return "a chunk does not fit the file";
            // Later chunks are checked for fit alone, whatever their type.
            if (first) {
                if (type != 0x4E4F534A) // "JSON"
                    return "its first chunk is not JSON";
                json = bytes.subspan(at + 8, size);
                first = false;
            }
            // The check above keeps this at or below length, so the loop ends exactly there.
            at += 8 + size;
        }
    }
    NodeTreeReader reader(std::string_view(reinterpret_cast<const char *>(json.data()), json.size()));
    return reader.Read();
}

} // namespace vx::fmt
