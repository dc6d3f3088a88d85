// Fixtures for the TGA and PNG tests: an engine session with a data root of
// its own, TGA files made byte by byte, PNG files read back.
#ifndef QUON_TESTS_TGA_FIXTURE_H
#define QUON_TESTS_TGA_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/engine_fixture.h"
#include "support/temp_root.h"

namespace quon::test {

// A TGA file: the header fields, then the id, colour map and pixel bytes as
// given (nothing checks that they agree with the header).
struct TgaFile {
    uint8_t map_present = 0;
    uint8_t type = 2;
    uint16_t map_first = 0;
    uint16_t map_length = 0;
    uint8_t map_bits = 0;
    uint16_t width = 1;
    uint16_t height = 1;
    uint8_t depth = 24;
    uint8_t descriptor = 0;
    std::string id{};
    std::string map{};
    std::string data{};

    std::string Bytes() const;
};

// Each test runs in its own engine session (VxBegin to VxEnd) with
// diagnostics captured and a fresh data root.
class TgaTest : public ::testing::Test {
protected:
    TgaTest();
    ~TgaTest() override;

    // Writes the bytes as <root>/drive_c/<name> and loads "c:\<name>".
    vx_pixelmap *Load(const std::string &bytes, vx_uint32 flags = 0, const std::string &name = "image.tga");
    // Copies tests/data/tga/<file> below the root and loads it.
    vx_pixelmap *LoadReal(const std::string &file, vx_uint32 flags = 0);
    // Engine files still open.
    int OpenFiles() const;

    TempRoot root;
    DiagCapture diag;
};

// The pixel values of a pixelmap, row by row from the top.
std::vector<uint32_t> Pixels(vx_pixelmap *pm);

// A PNG file as 8-bit RGBA; empty when it cannot be read.
struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;
};
Rgba ReadPng(const std::string &path);

// tests/data/tga/<file>
std::string TgaData(const std::string &file);

} // namespace quon::test

#endif
