// The upload record of SavedVariables files (read, hash, evaluate, JSON)
// against stock Lua 5.1 loading and running the same files, both inside this
// one process, so that neither side pays a process start (about 1.7 ms of
// CPU on this machine even for /bin/true, more than the whole work on small
// files). The program itself reads files in its long-running process.
//
//   svdump_in_process [--pairs N] [--ours-only] FILE...
//
// The reference is Debian's liblua5.1.so.0 (the C build that the lua5.1
// interpreter runs), opened at run time: luaL_newstate, luaL_openlibs,
// luaL_loadfile, lua_pcall, lua_close, which is what `lua5.1 FILE` does.
// Ours is BuildUpload, which the agent calls for each changed file.
//
// Each sample repeats one side enough times to take about 20 ms (the same
// count for both sides of a file); the sides run in turn, A B A B ..., after
// a warm-up. Prints per file the medians of CPU time per run and the median
// of the pair-by-pair ratios A/B, then the sums of the medians and their
// ratio. --ours-only runs only BuildUpload, for a profiler.
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "companion/build_upload.h"

namespace {

struct LuaApi {
  void* (*newState)();
  void (*openLibs)(void*);
  int (*loadFile)(void*, const char*);
  int (*pcall)(void*, int, int, int);
  void (*close)(void*);
};

bool OpenLua(LuaApi* api) {
  void* library = dlopen("liblua5.1.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  auto symbol = [&](const char* name) { return dlsym(library, name); };
  api->newState = reinterpret_cast<void* (*)()>(symbol("luaL_newstate"));
  api->openLibs = reinterpret_cast<void (*)(void*)>(symbol("luaL_openlibs"));
  api->loadFile = reinterpret_cast<int (*)(void*, const char*)>(symbol("luaL_loadfile"));
  api->pcall = reinterpret_cast<int (*)(void*, int, int, int)>(symbol("lua_pcall"));
  api->close = reinterpret_cast<void (*)(void*)>(symbol("lua_close"));
  return api->newState && api->openLibs && api->loadFile && api->pcall && api->close;
}

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool RunOurs(const std::string& path) {
  bv::SVFile file;
  file.Path = path;
  return bv::BuildUpload("bench", file).has_value();
}

bool RunLua(const LuaApi& lua, const std::string& path) {
  void* state = lua.newState();
  lua.openLibs(state);
  bool ok = lua.loadFile(state, path.c_str()) == 0 && lua.pcall(state, 0, 0, 0) == 0;
  lua.close(state);
  return ok;
}

// CPU seconds per run over `times` runs; negative when a run fails.
template <typename Run>
double Sample(int times, Run run) {
  double start = CpuSeconds();
  for (int i = 0; i < times; ++i) {
    if (!run()) return -1;
  }
  return (CpuSeconds() - start) / times;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 9;
  bool oursOnly = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--pairs" && i + 1 < argc) {
      pairs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--ours-only") {
      oursOnly = true;
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: svdump_in_process [--pairs N] [--ours-only] FILE...\n");
    return 2;
  }
  if (oursOnly) {
    for (const std::string& path : files) {
      for (int i = 0; i < pairs; ++i) {
        if (!RunOurs(path)) return 1;
      }
    }
    return 0;
  }
  LuaApi lua{};
  if (!OpenLua(&lua)) {
    std::fprintf(stderr, "svdump_in_process: cannot open liblua5.1.so.0: %s\n", dlerror());
    return 1;
  }

  std::printf(
      "A = BuildUpload, B = stock Lua 5.1 (liblua5.1.so.0) in process; CPU per run, "
      "medians of %d pairs\n",
      pairs);
  double sumOurs = 0, sumLua = 0, worst = 0;
  for (const std::string& path : files) {
    // Warm-up, and the repeat count that makes a sample about 20 ms.
    double once = Sample(1, [&] { return RunLua(lua, path); });
    if (once < 0 || Sample(1, [&] { return RunOurs(path); }) < 0) {
      std::fprintf(stderr, "svdump_in_process: failed on %s\n", path.c_str());
      return 1;
    }
    int times = std::clamp(static_cast<int>(0.02 / std::max(once, 1e-6)), 1, 1000);
    std::vector<double> ours, stock, ratios;
    for (int i = 0; i < pairs; ++i) {
      double a = Sample(times, [&] { return RunOurs(path); });
      double b = Sample(times, [&] { return RunLua(lua, path); });
      if (a < 0 || b < 0) {
        std::fprintf(stderr, "svdump_in_process: failed on %s\n", path.c_str());
        return 1;
      }
      ours.push_back(a);
      stock.push_back(b);
      if (b > 0) ratios.push_back(a / b);
    }
    double a = Median(ours), b = Median(stock), ratio = Median(ratios);
    double megabytes = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    std::printf(
        "%-22s %9.0f KB  A %8.3f ms (%5.0f MB/s)  B %8.3f ms  A/B %.2fx  (%d runs a sample)\n",
        std::filesystem::path(path).filename().string().c_str(), megabytes * 1024, a * 1e3,
        megabytes / a, b * 1e3, ratio, times);
    sumOurs += a;
    sumLua += b;
    worst = std::max(worst, ratio);
  }
  if (files.size() > 1) {
    std::printf("summed: A %.3f ms  B %.3f ms  A/B %.2fx; the highest file %.2fx\n", sumOurs * 1e3,
                sumLua * 1e3, sumOurs / sumLua, worst);
  }
  return 0;
}
