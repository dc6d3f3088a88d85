// Seams for tests of the library's internals: a replaceable tick clock, a
// failing output start, and a look at the channels.
#ifndef SONX_HOOKS_H
#define SONX_HOOKS_H

#include <cstdint>

#include "audio.h"

namespace sonx::hooks {

// Milliseconds, wrapping at 2^32 like the system tick count.
using TickSource = uint32_t (*)();
// Null restores the system's clock; returns the previous source. Takes
// effect from the next InitialiseSound on.
TickSource SetTickSource(TickSource source);

// Makes the next InitialiseSound fail after the output was opened.
void FailOutputStart(bool fail);

// The buffer a channel holds (null for none, or out of range); the device
// (null when not initialised).
audio::Buffer *ChannelBuffer(int channel);
audio::Device *CurrentDevice();

} // namespace sonx::hooks

#endif
