// Helpers for the sound tests: WAVE files made to order, SDL's disk output
// captured and measured.
#ifndef QUON_TESTS_SOUND_SUPPORT_H
#define QUON_TESTS_SOUND_SUPPORT_H

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "support/temp_root.h"

namespace sonx::test {

using Bytes = std::vector<uint8_t>;

using quon::test::TempRoot;

// Environment variables set for the guard's lifetime; the latest setting of a
// variable is undone first, so the original comes back.
class EnvGuard {
public:
    void Set(const char *name, const std::string &value) { vars_.emplace_front(name, value.c_str()); }

private:
    std::list<quon::test::ScopedEnv> vars_;
};

// A real WAVE file of the tests' data.
inline std::string WavFile(const std::string &name) { return QUON_TEST_DATA_DIR "/wav/" + name; }

void Put16(Bytes &b, uint16_t v);
void Put32(Bytes &b, uint32_t v);

// The 16-byte PCM format record (block align and byte rate follow from the rest).
Bytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits);
// A chunk: id, size (the body's unless given), body and pad byte.
Bytes Chunk(const char *id, const Bytes &body, int64_t stated_size = -1);
// "RIFF" size "WAVE" and the chunks; the RIFF size is the true one unless given.
Bytes Riff(const std::vector<Bytes> &chunks, int64_t stated_size = -1);
// A "smpl" chunk of `size` bytes whose first loop runs from start to end.
Bytes SmplChunk(uint32_t size, uint32_t start, uint32_t end);
// A plain PCM WAVE file: "fmt " then "data", plus `more` chunks after.
Bytes PcmWave(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes &data, const std::vector<Bytes> &more = {});

// Sample data, little-endian: a sine of `frames` frames (same on every
// channel) at an amplitude in [0, 1], or a constant.
Bytes Sine(uint32_t rate, uint16_t channels, uint16_t bits, double hz, uint32_t frames, double amplitude);
Bytes Constant16(uint32_t frames, int16_t value);
std::vector<int16_t> Samples16(const Bytes &data);

void WriteFile(const std::string &path, const Bytes &bytes);
Bytes ReadFile(const std::string &path);

// Raw 16-bit stereo as SDL's disk driver writes it, split by side.
struct Capture {
    std::vector<int16_t> left, right;
};
Capture ReadCapture(const std::string &path);

// First and one past the last index whose magnitude exceeds `threshold`
// (begin == end when there is none).
struct Span {
    size_t begin = 0, end = 0;
    size_t size() const { return end - begin; }
};
Span Active(const std::vector<int16_t> &x, int threshold);
size_t CountNonZero(const std::vector<int16_t> &x);
int MaxStep(const std::vector<int16_t> &x); // largest change between neighbours
double Frequency(const std::vector<int16_t> &x, size_t begin, size_t end, double rate);
double Rms(const std::vector<int16_t> &x, size_t begin, size_t end);
// Relative power at one frequency (Goertzel), for images and aliases.
double Power(const std::vector<int16_t> &x, size_t begin, size_t end, double hz, double rate);

} // namespace sonx::test

#endif
