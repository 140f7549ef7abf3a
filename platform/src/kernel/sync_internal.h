// INTERNAL to the platform layer and its testing library: whether the
// threads that programs start through CreateThread have nothing left to do,
// so that a test can wait for them as it waits for the MIDI sequencers.
#pragma once

#include <cstdint>

namespace kelm::platform {

// True when every thread started through CreateThread has ended or waits for
// an object that is not signalled. Any thread.
bool CreatedThreadsIdle();

// Counts the events set and the threads ended; a check that saw it unchanged
// before and after looking at the threads saw no wake-up in between.
std::uint64_t SyncActivity();

}  // namespace kelm::platform
