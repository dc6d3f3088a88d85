// Reading WAVE files and converting their samples for the mixer.
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert.h"
#include "sound_support.h"
#include "wave.h"

namespace {

using namespace sonx;
using namespace sonx::test;
using wave::Status;

// Reads from memory and checks the format as a load does.
Status Parse(const Bytes &bytes, wave::Wave *w)
{
    // The format check runs only after a successful read, so a failed read keeps its own status
    // and the tests can expect reasons from either stage in one table.
    Status s = wave::Read(wave::MemorySource(bytes.data(), bytes.size()), w);
    return s == Status::kOk ? convert::Check(w->format, w->data_size) : s;
}

// The extensible format record with a sub-format GUID (1 integer PCM, 3 float).
Bytes ExtensibleFormat(uint16_t channels, uint32_t rate, uint16_t bits, uint8_t subformat)
{
    Bytes b = FmtBody(0xFFFE, channels, rate, bits);
    // Counts what follows: 2 bytes of valid bits, 4 of speaker mask and the 16-byte GUID.
    Put16(b, 22);   // extra bytes
    Put16(b, bits); // valid bits
    // The speaker mask: front centre (4) for mono, front left and right (1 + 2) otherwise.
    Put32(b, channels == 1 ? 4 : 3);
    // The format tag sits in the first GUID byte; the other fifteen are the same for PCM and
    // float.
    const uint8_t guid[16] = {subformat, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    b.insert(b.end(), guid, guid + 16);
    return b;
}

TEST(WaveRead, RealFiles)
{
    struct Case {
        const char *file;
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
        uint32_t bytes;
        // Truncated, not rounded: 4396 bytes of 16-bit mono at 44100 Hz last 49.8 ms and are
        // expected as 49.
        uint32_t play_ms;
        // Loop points are byte offsets into the data, so 8000 and 16000 in this 16-bit mono file
        // are frames 4000 and 8000.
        wave::LoopRecord loop;
    } cases[] = {
        {"16bit-9khz-1c-1region-reaper.wav", 1, 8000, 16, 36086, 2255, {1, 8000, 16000}},
        {"8bit-16kHz-bext-mono.wav", 1, 16000, 8, 219429, 13714, {}},
        {"ramp_wave.wav", 1, 44100, 16, 2048, 23, {}},
        {"root_key_38.wav", 1, 44100, 16, 4396, 49, {}}, // its 36-byte "smpl" holds no loop
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        wave::Wave w;
        ASSERT_EQ(wave::Load(WavFile(c.file).c_str(), &w), Status::kOk);
        EXPECT_EQ(w.format.format_tag, 1);
        EXPECT_EQ(w.format.channels, c.channels);
        EXPECT_EQ(w.format.samples_per_sec, c.rate);
        EXPECT_EQ(w.format.bits_per_sample, c.bits);
        EXPECT_EQ(w.data_size, c.bytes);
        EXPECT_EQ(w.play_ms, c.play_ms);
        EXPECT_EQ(w.loop.looping, c.loop.looping);
        EXPECT_EQ(w.loop.start, c.loop.start);
        EXPECT_EQ(w.loop.end, c.loop.end);
        EXPECT_EQ(convert::Check(w.format, w.data_size), Status::kOk);
    }
    wave::Wave w;
    // RIFX is the big-endian variant of the container, and it is expected to fail on its tag,
    // before any format is looked at.
    EXPECT_EQ(wave::Load(WavFile("RIFX-16bit-mono.wav").c_str(), &w), Status::kNotRiffWave);
}

TEST(WaveRead, RampFileDataIsReadByteForByte)
{
    Bytes file = ReadFile(WavFile("ramp_wave.wav"));
    wave::Wave w;
    ASSERT_EQ(Parse(file, &w), Status::kOk);
    // Shows that the file is a 44-byte header and data with nothing after it, without which the
    // comparison up to file.end() would not hold.
    ASSERT_EQ(file.size(), 44u + w.data_size);
    EXPECT_EQ(Bytes(w.data.get(), w.data.get() + w.data_size), Bytes(file.begin() + 44, file.end()));
}

// Variations a reader has to put up with. A RIFF size far beyond the file is accepted here,
// whereas the same claim on a data chunk is an error in BadInputFailsWithItsReason.
TEST(WaveRead, LayoutsThatLoad)
{
    const Bytes data = Sine(22050, 1, 16, 440, 100, 0.5);
    const Bytes fmt = Chunk("fmt ", FmtBody(1, 1, 22050, 16));
    struct Case {
        const char *what;
        Bytes file;
        uint32_t looping;
    } cases[] = {
        {"data before fmt", Riff({Chunk("data", data), fmt}), 0},
        {"odd-sized chunk with its pad byte first", Riff({Chunk("junk", Bytes(3, 7)), fmt, Chunk("data", data)}), 0},
        {"RIFF size claiming 2 GB", Riff({fmt, Chunk("data", data)}, 0x80000000), 0},
        {"smpl of 59 bytes: no loop", PcmWave(1, 22050, 16, data, {SmplChunk(59, 10, 90)}), 0},
        {"smpl of 60 bytes: a loop", PcmWave(1, 22050, 16, data, {SmplChunk(60, 10, 90)}), 1},
        {"longer fmt with extra bytes", Riff({Chunk("fmt ", [] {
                                                   Bytes b = FmtBody(1, 1, 22050, 16);
                                                   // An extra-byte count of zero makes the record 18
                                                   // bytes instead of 16, so the data chunk is found
                                                   // only if the stated chunk size is followed.
                                                   Put16(b, 0);
                                                   return b;
                                               }()),
                                              Chunk("data", data)}),
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        wave::Wave w;
        ASSERT_EQ(Parse(c.file, &w), Status::kOk);
        // Comparing the bytes, not just the status, catches a reader that lands on the wrong
        // offset, for instance by not skipping the pad byte after the 3-byte chunk.
        EXPECT_EQ(Bytes(w.data.get(), w.data.get() + w.data_size), data);
        // The 59-byte body already holds both loop points, at 44 and 48. Its length alone turns
        // the loop down: a 36-byte header and one 24-byte loop record need 60.
        EXPECT_EQ(w.loop.looping, c.looping);
        if (c.looping) {
            // Frames 10 and 90 become bytes 20 and 180 at 2 bytes a frame.
            EXPECT_EQ(w.loop.start, 20u);
            EXPECT_EQ(w.loop.end, 180u);
        }
    }
}

TEST(WaveRead, BadInputFailsWithItsReason)
{
    const Bytes data = Sine(22050, 1, 16, 440, 100, 0.5);
    const Bytes good = PcmWave(1, 22050, 16, data); // fmt body at 20..35, data header 36, data 44..243
    // Keeps the first n bytes: 12 ends after "WAVE", 30 leaves 10 of the 16 format bytes, 36 ends
    // right after the format chunk, and 144 leaves 100 of the 200 data bytes.
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + n); };
    auto fmt_with = [](uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
        return Chunk("fmt ", FmtBody(tag, channels, rate, bits));
    };
    // Overwrites 16 bits of the good file: the rate is at 24, the byte rate at 28 and the block
    // align at 32. Zeroing the low half clears a whole 32-bit rate, because 22050 and 44100 both
    // fit in 16 bits and the high half is already 0.
    auto patched = [&](size_t at, uint16_t v) {
        Bytes b = good;
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
        return b;
    };
    Bytes adpcm_cut_short = FmtBody(2, 1, 22050, 4);
    Put16(adpcm_cut_short, 0xFFFF); // more extra bytes than the file holds

    // Each row has one thing wrong, so the status can be put down to it. The stated RIFF size of
    // 28 covers the form type (4) and the format chunk (24), which leaves the data chunk outside
    // although its bytes are in the file.
    struct Case {
        const char *what;
        Bytes file;
        Status status;
    } cases[] = {
        {"empty file", {}, Status::kNotRiffWave},
        {"cut inside the RIFF header", cut(11), Status::kNotRiffWave},
        {"cut after the form type", cut(12), Status::kNoFormat},
        {"cut inside the format record", cut(30), Status::kFormatTruncated},
        {"cut before the data chunk", cut(36), Status::kNoData},
        {"cut inside the data", cut(144), Status::kDataTruncated},
        {"form type not WAVE", [&] { Bytes b = good; b[8] = 'A'; return b; }(), Status::kNotRiffWave},
        {"no fmt chunk", Riff({Chunk("data", data)}), Status::kNoFormat},
        {"fmt of 15 bytes", Riff({Chunk("fmt ", Bytes(15, 1)), Chunk("data", data)}), Status::kFormatTooShort},
        {"non-PCM extra bytes past the end", Riff({Chunk("fmt ", adpcm_cut_short)}), Status::kFormatTruncated},
        {"data size beyond the file", Riff({fmt_with(1, 1, 22050, 16), Chunk("data", data, 1000)}),
         Status::kDataTruncated},
        {"data size claiming 2 GB", Riff({fmt_with(1, 1, 22050, 16), Chunk("data", data, 0x80000000)}),
         Status::kDataTruncated},
        {"chunk before data sized beyond the file",
         Riff({fmt_with(1, 1, 22050, 16), Chunk("LIST", Bytes(8, 0), 0x7FFFFFF0), Chunk("data", data)}),
         Status::kNoData},
        {"data outside a RIFF chunk that stops short", Riff({fmt_with(1, 1, 22050, 16), Chunk("data", data)}, 28),
         Status::kNoData},
        {"0-byte data", PcmWave(1, 22050, 16, {}), Status::kBadSize},
        {"ADPCM", Riff({Chunk("fmt ", [] { Bytes b = FmtBody(2, 1, 22050, 4); Put16(b, 2); Put16(b, 505); return b; }()),
                        Chunk("data", data)}),
         Status::kUnplayable},
        {"24-bit", Riff({fmt_with(1, 1, 22050, 24), Chunk("data", data)}), Status::kUnplayable},
        {"3 channels", Riff({fmt_with(1, 3, 22050, 16), Chunk("data", data)}), Status::kUnplayable},
        {"extensible float", Riff({Chunk("fmt ", ExtensibleFormat(1, 22050, 16, 3)), Chunk("data", data)}),
         Status::kUnplayable},
        {"block align not channels x bytes", patched(32, 4), Status::kUnplayable},
        {"rate 0", patched(24, 0), Status::kUnplayable},
        {"byte rate 0", patched(28, 0), Status::kUnplayable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        wave::Wave w;
        // The second parse runs only when the comparison fails, to put the status into words for
        // the message.
        EXPECT_EQ(Parse(c.file, &w), c.status) << wave::StatusText(Parse(c.file, &w));
    }
}

TEST(WaveRead, ExtensiblePcmLoads)
{
    wave::Wave w;
    ASSERT_EQ(Parse(Riff({Chunk("fmt ", ExtensibleFormat(2, 48000, 16, 1)),
                          Chunk("data", Sine(48000, 2, 16, 1000, 480, 0.5))}),
                    &w),
              Status::kOk);
    // The extra bytes are reported as stored, and 480 frames at 48000 Hz make exactly 10 ms.
    EXPECT_EQ(w.format.extra_size, 22);
    EXPECT_EQ(w.play_ms, 10u);
}

// The rows lie just off whole milliseconds, where rounding would show: 22049 frames at 22050 Hz
// are 999.95 ms, and 12 frames at 8000 Hz are 1.5 ms.
TEST(WaveRead, PlayingTimeIsTruncatedMilliseconds)
{
    struct Case {
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
        uint32_t frames;
        uint32_t ms;
    } cases[] = {
        {2, 44100, 16, 44100, 1000}, {1, 22050, 8, 22049, 999}, {1, 8000, 16, 12, 1}, {2, 11025, 8, 11036, 1000},
    };
    for (const Case &c : cases) {
        wave::Wave w;
        ASSERT_EQ(Parse(PcmWave(c.channels, c.rate, c.bits, Sine(c.rate, c.channels, c.bits, 100, c.frames, 0.1)), &w),
                  Status::kOk);
        EXPECT_EQ(w.play_ms, c.ms) << c.rate << " Hz, " << c.frames << " frames";
    }
}

TEST(WaveRead, OnlyRegularFilesOpen)
{
    TempRoot root;
    std::string fifo = (root / "pipe.wav").string();
    // Nothing opens the pipe for writing, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    wave::Wave w;
    EXPECT_EQ(wave::Load(fifo.c_str(), &w), Status::kCannotOpen); // and does not wait for a writer
    EXPECT_EQ(wave::Load(root.path().string().c_str(), &w), Status::kCannotOpen);
    EXPECT_EQ(wave::Load((root / "missing.wav").string().c_str(), &w), Status::kCannotOpen);
    EXPECT_EQ(wave::Load(nullptr, &w), Status::kCannotOpen);
}

// --- conversion to the mixer's form

wave::Format PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits)
{
    wave::Format f;
    f.format_tag = 1;
    f.channels = channels;
    f.samples_per_sec = rate;
    // Kept consistent with the channels and bits, since Check refuses a block align that differs
    // from channels times bytes per sample.
    f.block_align = uint16_t(channels * bits / 8);
    f.avg_bytes_per_sec = rate * f.block_align;
    f.bits_per_sample = bits;
    return f;
}

std::vector<int16_t> Convert(const wave::Format &f, const Bytes &data, bool periodic = false)
{
    convert::Pcm pcm;
    EXPECT_EQ(convert::ToOutput(f, data.data(), uint32_t(data.size()), periodic, &pcm), Status::kOk);
    // Frames count all channels together, so the interleaved buffer holds frames times channels
    // values.
    return std::vector<int16_t>(pcm.samples.get(), pcm.samples.get() + size_t(pcm.frames) * pcm.channels);
}

TEST(Convert, AtTheOutputRateSamplesPassUnchanged)
{
    Bytes eight{0, 1, 127, 128, 129, 255};
    // Each byte becomes (v - 128) * 256: 0 gives -32768, 129 gives 256, and 255 gives 32512, short
    // of the 16-bit maximum.
    EXPECT_EQ(Convert(PcmFormat(1, 44100, 8), eight), (std::vector<int16_t>{-32768, -32512, -256, 0, 256, 32512}));
    Bytes sixteen;
    for (int16_t v : {-32768, -1, 0, 1, 12345, 32767})
        Put16(sixteen, uint16_t(v));
    // Read as three stereo frames, the six values must also keep their interleaved order.
    EXPECT_EQ(Convert(PcmFormat(2, 44100, 16), sixteen), (std::vector<int16_t>{-32768, -1, 0, 1, 12345, 32767}));
}

TEST(Convert, ResamplingKeepsPitchLengthAndLevel)
{
    // 44099 Hz is the near miss: copying its samples unchanged would stay within the pitch
    // tolerance, but give 22049 frames where 22050 are expected.
    struct Case {
        uint32_t rate;
        uint16_t bits;
        double hz;
    } cases[] = {{8000, 16, 1000}, {11025, 8, 440}, {22050, 16, 3000}, {48000, 16, 1000}, {96000, 16, 5000},
                 {44099, 16, 440}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz");
        const uint32_t frames = c.rate / 2;
        std::vector<int16_t> out = Convert(PcmFormat(1, c.rate, c.bits), Sine(c.rate, 1, c.bits, c.hz, frames, 0.5));
        // The length is rounded up, so a last partial frame still counts: 22049 frames at 44099 Hz
        // come to just under 22049.5 and give 22050.
        EXPECT_EQ(out.size(), (uint64_t(frames) * 44100 + c.rate - 1) / c.rate);
        // Away from the edges, where the filter sees silence beyond the sample.
        size_t b = 2000, e = out.size() - 2000;
        EXPECT_NEAR(Frequency(out, b, e, 44100), c.hz, c.hz * 1e-4);
        // Full scale differs by width: an 8-bit sine at 0.5 peaks near 0.5 * 127 * 256 = 16256
        // after widening, a 16-bit one near 16383.
        const double amplitude = c.bits == 8 ? 0.5 * 127 * 256 : 0.5 * 32767;
        EXPECT_NEAR(Rms(out, b, e), amplitude / std::sqrt(2.0), amplitude / std::sqrt(2.0) * 0.01);
    }
}

TEST(Convert, ImagesAndAliasesAreFilteredOut)
{
    // Up from 8 kHz, a 1 kHz tone must not leave its image at 7 kHz.
    std::vector<int16_t> up = Convert(PcmFormat(1, 8000, 16), Sine(8000, 1, 16, 1000, 8000, 0.5));
    // The wanted tone is the yardstick. Images of 1 kHz lie at 8 - 1 and 8 + 1 kHz, and a
    // millionth of its power means a thousandth of its amplitude.
    double tone = Power(up, 2000, up.size() - 2000, 1000, 44100);
    EXPECT_LT(Power(up, 2000, up.size() - 2000, 7000, 44100), tone * 1e-6);
    EXPECT_LT(Power(up, 2000, up.size() - 2000, 9000, 44100), tone * 1e-6);
    // Down from 96 kHz, a 30 kHz tone cannot be played and must not fold back to 14.1 kHz.
    std::vector<int16_t> down = Convert(PcmFormat(1, 96000, 16), Sine(96000, 1, 16, 30000, 96000, 0.5));
    // Measured over the whole band rather than at 14.1 kHz alone, so a residue at any frequency
    // counts; the limit is about 16 units.
    EXPECT_LT(Rms(down, 2000, down.size() - 2000), 0.5 * 32767 * 1e-3);
}

TEST(Convert, PeriodicSamplesLoopSeamlessly)
{
    // Ten turns of a 441 Hz cosine at 22050 Hz make a 1000-frame loop at 44.1 kHz.
    Bytes data;
    // A cosine puts its peak at the loop point, where filtering against silence changes the level
    // most.
    for (int i = 0; i < 500; ++i)
        Put16(data, uint16_t(int16_t(std::lrint(16383 * std::cos(2 * 3.14159265358979 * 441 * i / 22050)))));
    std::vector<int16_t> loop = Convert(PcmFormat(1, 22050, 16), data, true);
    ASSERT_EQ(loop.size(), 1000u);
    // Across the loop point the wave goes on as it does anywhere else.
    EXPECT_LE(std::abs(loop.front() - loop.back()), MaxStep(loop));
    EXPECT_NEAR(loop.front(), 16383, 30);
    // One turn is 44100 / 441 = 100 output frames, so frame 25 is where the cosine crosses zero.
    EXPECT_NEAR(loop[25], 0, 30); // a quarter turn in
    // As a one-shot the same data is filtered against silence at its ends,
    // which would leave a jump at the loop point.
    std::vector<int16_t> once = Convert(PcmFormat(1, 22050, 16), data, false);
    // The steady wave moves by at most about 16383 * 2 * pi / 100, or 1029, between frames; the
    // one-shot's ends must lie more than twice that apart.
    EXPECT_GT(std::abs(once.front() - once.back()), 2 * MaxStep(loop)) << once.front() << " " << once.back();
}

TEST(Convert, RefusesSizesItCannotHold)
{
    // Three bytes are one and a half 16-bit frames; the 4 bytes below make two whole ones and
    // pass.
    EXPECT_EQ(convert::Check(PcmFormat(1, 22050, 16), 3), Status::kBadSize);
    EXPECT_EQ(convert::Check(PcmFormat(1, 22050, 16), 4), Status::kOk);
    EXPECT_EQ(convert::Check(PcmFormat(1, 22050, 16), wave::kMaxDataBytes + 1), Status::kDataTooLarge);
    // 60 MB at the slowest rate would be 13 GB at the output rate.
    EXPECT_EQ(convert::Check(PcmFormat(1, 100, 8), 60u << 20), Status::kDataTooLarge);
    // 1000 bytes are whole 8-bit frames, so the rate alone is refused. The case above gets past
    // the rate check at 100 Hz, which puts the lower bound between 99 and 100.
    EXPECT_EQ(convert::Check(PcmFormat(1, 99, 8), 1000), Status::kUnplayable);
    EXPECT_EQ(convert::Check(PcmFormat(1, 200001, 8), 1000), Status::kUnplayable);
}

} // namespace
