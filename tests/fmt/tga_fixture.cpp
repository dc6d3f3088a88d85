/*
 * Turns a described TGA file into an 18-byte header followed by id, colour map and pixel bytes,
 * stores it on a drive C below the test's root and loads it by its engine path. What the loader
 * made is then read back as plain pixel values, and PNG references as RGBA bytes. The engine
 * session opens and closes with the fixture object, so loads belong inside the test body.
 */
#include "fmt/tga_fixture.h"

#include <stb_image.h>

namespace quon::test {
namespace {

void Le16(std::string &out, uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

} // namespace

std::string TgaFile::Bytes() const
{
    std::string out;
    // The length has one byte, so an id of more than 255 bytes would no longer match it.
    out += static_cast<char>(id.size());
    out += static_cast<char>(map_present);
    out += static_cast<char>(type);
    Le16(out, map_first);
    Le16(out, map_length);
    out += static_cast<char>(map_bits);
    Le16(out, 0); // screen origin
    Le16(out, 0);
    Le16(out, width);
    Le16(out, height);
    out += static_cast<char>(depth);
    out += static_cast<char>(descriptor);
    return out + id + map + data;
}

TgaTest::TgaTest()
{
    std::filesystem::create_directories(root / "drive_c");
    EXPECT_EQ(VxBegin(), VXE_OK);
}

TgaTest::~TgaTest()
{
    VxEnd();
}

vx_pixelmap *TgaTest::Load(const std::string &bytes, vx_uint32 flags, const std::string &name)
{
    root.Write("drive_c/" + name, bytes);
    return VxTgaLoad(("c:\\" + name).c_str(), flags);
}

vx_pixelmap *TgaTest::LoadReal(const std::string &file, vx_uint32 flags)
{
    root.Copy("tga/" + file, "drive_c/" + file);
    return VxTgaLoad(("c:\\" + file).c_str(), flags);
}

int TgaTest::OpenFiles() const
{
    int n = 0;
    // The lambda captures nothing, so the count travels through arg.
    VxResChildEnum(
        fw.res,
        [](void *child, void *arg) -> vx_uint32 {
            if (VxResClass(child) == VX_RES_FILE)
                ++*static_cast<int *>(arg);
            return 0;
        },
        &n);
    return n;
}

std::vector<uint32_t> Pixels(vx_pixelmap *pm)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < pm->height; ++y)
        for (int x = 0; x < pm->width; ++x)
            out.push_back(VxPixelmapPixelGet(pm, x, y));
    return out;
}

Rgba ReadPng(const std::string &path)
{
    Rgba image;
    int channels = 0;
    // Asking for 4 channels makes the buffer width * height * 4 bytes whatever the file holds;
    // channels receives the file's own count.
    stbi_uc *data = stbi_load(path.c_str(), &image.width, &image.height, &channels, 4);
    if (data == nullptr)
        return Rgba{};
    image.bytes.assign(data, data + size_t(image.width) * image.height * 4);
    stbi_image_free(data);
    return image;
}

std::string TgaData(const std::string &file)
{
    return std::string(QUON_TEST_DATA_DIR) + "/tga/" + file;
}

} // namespace quon::test
