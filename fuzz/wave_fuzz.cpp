// WAVE files: reading, the playable-format check and conversion for the mixer.
#include <cstddef>
#include <cstdint>

#include "convert.h"
#include "wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace sonx;
    wave::Wave w;
    if (wave::Read(wave::MemorySource(data, size), &w) != wave::Status::kOk)
        return 0;
    if (convert::Check(w.format, w.data_size) != wave::Status::kOk)
        return 0;
    // Converting is linear in the output; a slow rate would make one input
    // take seconds without exercising anything new.
    uint64_t frames = uint64_t(w.data_size / w.format.block_align) * convert::kOutputRate / w.format.samples_per_sec;
    if (frames <= 4096) {
        convert::Pcm pcm;
        convert::ToOutput(w.format, w.data.get(), w.data_size, w.loop.looping != 0, &pcm);
    }
    return 0;
}
