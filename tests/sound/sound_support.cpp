/*
 * Builds WAVE files in memory and measures the 16-bit samples that come back. The builders nest:
 * FmtBody writes little-endian fields through Put16 and Put32, Chunk wraps a body, Riff joins
 * chunks, and PcmWave goes through all of them in one call. On the way back ReadCapture splits a
 * recording by side, Active finds its sounding stretch, and the bounds go on to Frequency, Rms or
 * Power. The functions share no state, so a caller may mix them in whatever order suits it.
 */
#include "sound_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace sonx::test {

void Put16(Bytes &b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void Put32(Bytes &b, uint32_t v)
{
    Put16(b, uint16_t(v));
    Put16(b, uint16_t(v >> 16));
}

Bytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    Bytes b;
    // Multiplied before dividing: 2 channels of 16 bits give 4, while one 4-bit channel truncates
    // to 0.
    uint16_t align = uint16_t(channels * bits / 8);
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * align);
    Put16(b, align);
    Put16(b, bits);
    return b;
}

Bytes Chunk(const char *id, const Bytes &body, int64_t stated_size)
{
    Bytes b(id, id + 4);
    // The 64-bit parameter keeps -1 apart from every 32-bit size, so 0x80000000 can still be
    // stated.
    Put32(b, stated_size < 0 ? uint32_t(body.size()) : uint32_t(stated_size));
    b.insert(b.end(), body.begin(), body.end());
    // Padding follows the real body and is not counted in the size: 3 bytes make a 12-byte chunk
    // stating 3.
    if (body.size() & 1)
        b.push_back(0);
    return b;
}

Bytes Riff(const std::vector<Bytes> &chunks, int64_t stated_size)
{
    // The form type is part of the counted body: with a 16-byte format and 200 data bytes the size
    // is 4 + 24 + 208 = 236.
    Bytes body{'W', 'A', 'V', 'E'};
    for (const Bytes &c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes b{'R', 'I', 'F', 'F'};
    Put32(b, stated_size < 0 ? uint32_t(body.size()) : uint32_t(stated_size));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes SmplChunk(uint32_t size, uint32_t start, uint32_t end)
{
    Bytes body(size, 0);
    // Bytes past the body are dropped, so a 36-byte chunk states one loop but has no room for its
    // points.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4 && at + i < body.size(); ++i)
            body[at + i] = uint8_t(v >> (8 * i));
    };
    put(28, 1); // one loop
    put(44, start);
    put(48, end);
    return Chunk("smpl", body);
}

Bytes PcmWave(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes &data, const std::vector<Bytes> &more)
{
    // Extra chunks go after the data, which keeps the samples at offset 44.
    std::vector<Bytes> chunks{Chunk("fmt ", FmtBody(1, channels, rate, bits)), Chunk("data", data)};
    chunks.insert(chunks.end(), more.begin(), more.end());
    return Riff(chunks);
}

Bytes Sine(uint32_t rate, uint16_t channels, uint16_t bits, double hz, uint32_t frames, double amplitude)
{
    Bytes b;
    for (uint32_t i = 0; i < frames; ++i) {
        double v = amplitude * std::sin(2 * std::numbers::pi * hz * i / rate);
        for (int c = 0; c < channels; ++c) {
            // 8-bit samples are unsigned around 128, so full amplitude spans 1 to 255.
            if (bits == 8)
                b.push_back(uint8_t(128 + std::lrint(v * 127)));
            else
                Put16(b, uint16_t(int16_t(std::lrint(v * 32767))));
        }
    }
    return b;
}

std::vector<int16_t> Samples16(const Bytes &data)
{
    std::vector<int16_t> s;
    for (size_t i = 0; i + 1 < data.size(); i += 2)
        s.push_back(int16_t(uint16_t(data[i] | data[i + 1] << 8)));
    return s;
}

Bytes Constant16(uint32_t frames, int16_t value)
{
    Bytes b;
    for (uint32_t i = 0; i < frames; ++i)
        Put16(b, uint16_t(value));
    return b;
}

void WriteFile(const std::string &path, const Bytes &bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

Bytes ReadFile(const std::string &path)
{
    // Opened at its end so that tellg gives the size; a file that does not open yields no bytes.
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    Bytes b(f ? size_t(f.tellg()) : 0);
    f.seekg(0);
    f.read(reinterpret_cast<char *>(b.data()), std::streamsize(b.size()));
    return b;
}

Capture ReadCapture(const std::string &path)
{
    Bytes raw = ReadFile(path);
    Capture c;
    for (size_t i = 0; i + 4 <= raw.size(); i += 4) {
        c.left.push_back(int16_t(uint16_t(raw[i] | raw[i + 1] << 8)));
        c.right.push_back(int16_t(uint16_t(raw[i + 2] | raw[i + 3] << 8)));
    }
    return c;
}

Span Active(const std::vector<int16_t> &x, int threshold)
{
    Span s;
    auto loud = [&](int16_t v) { return std::abs(int(v)) > threshold; };
    auto first = std::find_if(x.begin(), x.end(), loud);
    if (first == x.end())
        return s;
    auto last = std::find_if(x.rbegin(), x.rend(), loud);
    s.begin = size_t(first - x.begin());
    // Counted from the back, which lands one past the last loud sample: {0, 5, 0, 7, 0} at
    // threshold 0 gives 1 and 4.
    s.end = size_t(x.rend() - last);
    return s;
}

size_t CountNonZero(const std::vector<int16_t> &x)
{
    return size_t(std::count_if(x.begin(), x.end(), [](int16_t v) { return v != 0; }));
}

int MaxStep(const std::vector<int16_t> &x)
{
    int m = 0;
    for (size_t i = 1; i < x.size(); ++i)
        m = std::max(m, std::abs(int(x[i]) - int(x[i - 1])));
    return m;
}

double Frequency(const std::vector<int16_t> &x, size_t begin, size_t end, double rate)
{
    // Rising zero crossings, placed between samples by linear interpolation.
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = begin + 1; i < end; ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            // From -100 at index 9 to 300 at index 10 the crossing is at 9 + 100/400 = 9.25.
            double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    // Eleven crossings enclose ten cycles: spread over 1000 samples at 44100 Hz they give 441 Hz.
    return (crossings - 1) * rate / (last - first);
}

double Rms(const std::vector<int16_t> &x, size_t begin, size_t end)
{
    double sum = 0;
    for (size_t i = begin; i < end; ++i)
        sum += double(x[i]) * x[i];
    return end > begin ? std::sqrt(sum / double(end - begin)) : 0;
}

double Power(const std::vector<int16_t> &x, size_t begin, size_t end, double hz, double rate)
{
    double w = 2 * std::numbers::pi * hz / rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = begin; i < end; ++i) {
        double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    double n = double(end - begin);
    // Dividing by the squared length makes stretches of different lengths comparable; a sine of
    // amplitude A at `hz` gives about A * A / 4.
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / (n * n);
}

} // namespace sonx::test
