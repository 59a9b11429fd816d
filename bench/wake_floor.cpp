// What an idle pass costs at the least on this machine: a thread that sleeps
// as long as the agent does between passes, wakes, and makes as many `stat`
// calls as a pass makes, with nothing else. Prints the thread's CPU time for
// the wake-up (from the sleep's start to the first call) and for the calls,
// per round; bench/footprint's CPU per pass less these is the pass's own work.
//
//     wake_floor [--seconds S] [--rounds R] [--stats N] PATH...
//
// Defaults: 10 s, 4 rounds, 46 calls (a pass with the footprint's layout),
// taken in turn over the PATHs (say, the account files of a footprint home;
// paths that do not exist cost about as much as those that do).
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

double threadCpuMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  long seconds = 10;
  long rounds = 4;
  long stats = 46;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--seconds" && hasValue) {
      seconds = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--rounds" && hasValue) {
      rounds = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--stats" && hasValue) {
      stats = std::strtol(argv[++i], nullptr, 10);
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.empty() || seconds < 0 || rounds < 1 || stats < 0) {
    std::fprintf(stderr, "usage: wake_floor [--seconds S] [--rounds R] [--stats N] PATH...\n");
    return 2;
  }
  std::printf("sleep %ld s, then %ld stat calls over %zu paths; thread CPU per round\n", seconds,
              stats, paths.size());
  for (long r = 0; r < rounds; ++r) {
    const double before = threadCpuMicroseconds();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double woken = threadCpuMicroseconds();
    struct stat st {};
    for (long k = 0; k < stats; ++k) {
      stat(paths[static_cast<size_t>(k) % paths.size()].c_str(), &st);
    }
    const double done = threadCpuMicroseconds();
    std::printf("round %ld: wake-up %.0f us, stat calls %.0f us, together %.0f us\n", r + 1,
                woken - before, done - woken, done - before);
    std::fflush(stdout);
  }
  return 0;
}
