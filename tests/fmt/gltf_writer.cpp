/*
 * Builds glTF 2.0 files in memory by joining strings. Buffer packs the vertex data, indices and
 * image into one byte string and, in the same pass, writes the JSON of the views, accessors and
 * meshes that point into it, so offsets and numbers agree with the bytes. Json wraps those pieces
 * with the nodes and the scene, and carries the bytes as base64 unless the binary form is asked
 * for. Glb calls Buffer for the bytes and Json for the text, then frames both as chunks. Names and
 * caller's JSON go in unescaped, so they must already be valid there.
 */
#include "fmt/gltf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace quon::test {
namespace {

// Nine significant digits let a float read back as the same value.
std::string Number(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Node and scene indices pass through float too: whole numbers up to 2^24 stay exact and print
// without a decimal point, so 3 gives "3". An empty list gives "[]".
template <class T>
std::string List(const T &values)
{
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? "," : "") + Number(static_cast<float>(values[i]));
    return out + "]";
}

void Pad(std::string &bytes, char with)
{
    while (bytes.size() % 4)
        bytes.push_back(with);
}

std::string Le32(uint32_t v)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(v >> (8 * i));
    return out;
}

} // namespace

std::string Base64(const std::string &bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The casts through uint8_t keep bytes above 0x7F from spreading their sign over the other
        // bits. The single byte "M" (0x4D) gives digits 19 and 16, then two pads: "TQ==".
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            v |= static_cast<uint8_t>(bytes[i + 2]);
        out += kDigits[v >> 18 & 63];
        out += kDigits[v >> 12 & 63];
        out += i + 1 < bytes.size() ? kDigits[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
    }
    return out;
}

std::string Gltf::Buffer(std::string *views, std::string *accessors, std::string *primitives) const
{
    std::string bin;
    int view = 0;
    auto add = [&](const void *data, size_t size) {
        // Padding comes before the offset is taken, so each view starts on a multiple of 4 while
        // its byteLength leaves the padding out.
        Pad(bin, '\0');
        *views += std::string(view ? "," : "") + "{\"buffer\":0,\"byteOffset\":" + std::to_string(bin.size()) +
                  ",\"byteLength\":" + std::to_string(size) + "}";
        bin.append(static_cast<const char *>(data), size);
        return view++;
    };
    int accessor = 0;
    auto attribute = [&](const std::vector<float> &v, int width, const char *type, bool bounds) {
        const int k = add(v.data(), v.size() * sizeof(float));
        std::string json = std::string(accessor ? "," : "") + "{\"bufferView\":" + std::to_string(k) +
                           ",\"componentType\":5126,\"count\":" + std::to_string(v.size() / width) +
                           ",\"type\":\"" + type + "\"";
        if (bounds) {
            // Non-finite values are passed over because they would print as text that is not a
            // JSON number. A component without a finite value keeps these starting limits, which
            // are finite.
            std::vector<float> lo(width, std::numeric_limits<float>::max()), hi(width, -std::numeric_limits<float>::max());
            for (size_t i = 0; i < v.size(); ++i) {
                if (!std::isfinite(v[i]))
                    continue;
                lo[i % width] = std::min(lo[i % width], v[i]);
                hi[i % width] = std::max(hi[i % width], v[i]);
            }
            json += ",\"min\":" + List(lo) + ",\"max\":" + List(hi);
        }
        *accessors += json + "}";
        return accessor++;
    };
    for (size_t m = 0; m < meshes.size(); ++m) {
        const GltfMesh &mesh = meshes[m];
        std::string p = "{\"attributes\":{\"POSITION\":" + std::to_string(attribute(mesh.positions, 3, "VEC3", true));
        if (!mesh.normals.empty())
            p += ",\"NORMAL\":" + std::to_string(attribute(mesh.normals, 3, "VEC3", false));
        if (!mesh.uvs.empty())
            p += ",\"TEXCOORD_0\":" + std::to_string(attribute(mesh.uvs, 2, "VEC2", false));
        // The POSITION accessor is already there, so the index accessor can begin with a comma
        // unconditionally.
        const int k = add(mesh.indices.data(), mesh.indices.size() * sizeof(uint32_t));
        *accessors += ",{\"bufferView\":" + std::to_string(k) + ",\"componentType\":5125,\"count\":" +
                      std::to_string(mesh.indices.size()) + ",\"type\":\"SCALAR\"}";
        p += "},\"indices\":" + std::to_string(accessor++);
        if (mesh.material >= 0)
            p += ",\"material\":" + std::to_string(mesh.material);
        *primitives += std::string(m ? "," : "") + "{\"name\":\"" + mesh.name + "\",\"primitives\":[" + p + "}]}";
    }
    if (!image.empty())
        add(image.data(), image.size());
    Pad(bin, '\0');
    return bin;
}

std::string Gltf::Json(bool binary) const
{
    std::string views, accessors, mesh_list;
    const std::string bin = Buffer(&views, &accessors, &mesh_list);
    std::string nodes;
    for (size_t i = 0; i < this->nodes.size(); ++i) {
        const GltfNode &n = this->nodes[i];
        nodes += std::string(i ? "," : "") + "{\"name\":\"" + n.name + "\",\"translation\":" + List(n.translation) +
                 ",\"rotation\":" + List(n.rotation) + ",\"scale\":" + List(n.scale);
        if (n.mesh >= 0)
            nodes += ",\"mesh\":" + std::to_string(n.mesh);
        if (!n.children.empty())
            nodes += ",\"children\":" + List(n.children);
        nodes += n.extra + "}";
    }
    std::string json = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":" + List(scene) +
                       "}],\"nodes\":[" + nodes + "],\"meshes\":[" + mesh_list + "],\"accessors\":[" + accessors +
                       "],\"bufferViews\":[" + views + "],\"buffers\":[{\"byteLength\":" + std::to_string(bin.size());
    if (!binary)
        json += ",\"uri\":\"data:application/octet-stream;base64," + Base64(bin) + "\"";
    json += "}]";
    if (!image.empty()) {
        // Each view is written with exactly one brace and Buffer adds the image last, so the brace
        // count less one is its index: positions, indices and image give view 2.
        const int view = static_cast<int>(std::count(views.begin(), views.end(), '{')) - 1;
        json += ",\"images\":[{\"bufferView\":" + std::to_string(view) +
                ",\"mimeType\":\"image/png\",\"name\":\"checker\"}],\"textures\":[{\"source\":0}]";
    }
    if (!more.empty())
        json += "," + more;
    return json + "}";
}

std::string Gltf::Glb() const
{
    std::string views, accessors, meshes_json;
    std::string bin = Buffer(&views, &accessors, &meshes_json);
    // Json calls Buffer again; with the same members it yields the same bytes, so the offsets fit
    // bin.
    std::string json = Json(true);
    // The spaces must be added before the lengths are computed, since both length fields include
    // them. Buffer has already padded bin.
    Pad(json, ' ');
    const uint32_t total = static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.size());
    // The explicit length keeps the zero byte that completes the four-byte chunk type.
    return "glTF" + Le32(2) + Le32(total) + Le32(static_cast<uint32_t>(json.size())) + "JSON" + json +
           Le32(static_cast<uint32_t>(bin.size())) + std::string("BIN\0", 4) + bin;
}

} // namespace quon::test
