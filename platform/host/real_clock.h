// INTERNAL to the platform layer. The clock of the hosts that run on the
// machine's own time (the SDL2 and web hosts): microseconds since the host
// started, and the waits of the layer's worker threads on it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kelm::platform {

class RealClock {
 public:
  // Host::NowMicroseconds.
  std::uint64_t NowMicroseconds() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count());
  }

  // Host::WaitUntil: true at the deadline, false as soon as WakeWaiters is called.
  bool WaitUntil(std::uint64_t deadline) {
    std::unique_lock<std::mutex> guard(waitLock_);
    const std::uint64_t generation = wakeGeneration_;
    woken_.wait_until(guard, start_ + std::chrono::microseconds(deadline),
                      [&] { return wakeGeneration_ != generation; });
    return wakeGeneration_ == generation;
  }

  // Host::WakeWaiters.
  void WakeWaiters() {
    {
      std::lock_guard<std::mutex> guard(waitLock_);
      ++wakeGeneration_;
    }
    woken_.notify_all();
  }

 private:
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::mutex waitLock_;
  std::condition_variable woken_;
  std::uint64_t wakeGeneration_ = 0;
};

}  // namespace kelm::platform
