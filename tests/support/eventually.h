// Waiting in tests for work that runs for real (a request, another thread):
// bounded by real time, never by a count of rounds, so a loaded machine makes
// a test slower, not wrong.
#pragma once

#include <chrono>
#include <thread>

namespace bv::testing {

// Looks at `done` every `every` until it holds (true) or `limit` has passed
// (false).
template <class Pred>
bool Eventually(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(10),
                std::chrono::milliseconds every = std::chrono::milliseconds(2)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(every);
  }
  return true;
}

}  // namespace bv::testing
