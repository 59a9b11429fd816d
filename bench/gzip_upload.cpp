// gzip_upload [MB] [RUNS]: compresses an upload record of about MB megabytes
// (default 20) with the client's gzip (Upload's compression) and with zlib at
// level 6, best of RUNS (default 5) each, and checks that zlib's gunzip reads
// both streams back to the record.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/gzip.h"

namespace {

using Clock = std::chrono::steady_clock;

// A record shaped like the add-on's database: many characters with items,
// counters and names; deterministic.
std::string MakeRecord(size_t bytes) {
  std::string s =
      R"({"schema":1,"companion":"0000000","flavor":"_retail_","account":"BENCH","db":{"characters":{)";
  uint32_t seed = 12345;
  // A linear congruential step that relies on uint32_t wrapping. Bits 8 to 23 are returned because
  // the lowest bits of such a generator repeat after very few steps; results lie in 0..65535, so
  // even next() * 37 stays below 2^32.
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xffff;
  };
  static const char* kWords[] = {"Ember", "Stone", "Vale", "Frost", "Gleam", "Thorn", "Ash",
                                 "Wisp",  "Iron",  "Moon", "Dusk",  "Brine", "Oak",   "Rune"};
  // The size is tested only before a character is added, so the record ends past the requested
  // size by up to one whole character plus the closing braces.
  for (int c = 0; s.size() < bytes; ++c) {
    s += (c ? "," : "");
    s += "\"Char" + std::to_string(c) + "-Realm\":{\"level\":" + std::to_string(next() % 80) +
         ",\"gold\":" + std::to_string(next() * 37) + ",\"items\":[";
    for (int i = 0; i < 40; ++i) {
      s += (i ? "," : "");
      s += "{\"id\":" + std::to_string(next() * 3) + ",\"name\":\"" + kWords[next() % 14] + " " +
           kWords[next() % 14] + "\",\"count\":" + std::to_string(next() % 200) + "}";
    }
    s += "]}";
  }
  s += "}}}";
  return s;
}

std::string ZlibGzip(const std::string& in) {
  z_stream z{};
  // 15 asks for the largest window, 32 KB, and adding 16 selects the gzip header and trailer in
  // place of zlib's own.
  deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // The bound is taken after deflateInit2 because it depends on the stream's settings; with that
  // much room a single Z_FINISH call can write the whole stream.
  std::string out(deflateBound(&z, in.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

bool Gunzips(const std::string& gz, const std::string& want) {
  z_stream z{};
  inflateInit2(&z, 15 + 16);
  // The spare byte lets a stream that decodes to one byte too many finish and then fail the
  // comparison by its length.
  std::string out(want.size() + 1, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  // Z_STREAM_END also means that the gzip trailer's checksum and length matched.
  return rc == Z_STREAM_END && out == want;
}

struct Timing {
  double wall_ms = 1e18;
  double cpu_ms = 1e18;  // processor time: steadier than wall time on a busy machine
};

// The two minima are kept separately, so they may come from different runs. With runs below 1 the
// 1e18 start values would be returned.
template <class F>
Timing Best(int runs, F f) {
  Timing best;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    std::clock_t cpu = std::clock();
    f();
    double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
    double wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    best.wall_ms = std::min(best.wall_ms, wall_ms);
    best.cpu_ms = std::min(best.cpu_ms, cpu_ms);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and so becomes 1, not the default.
  size_t mb = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::string record = MakeRecord(mb * 1000 * 1000);

  std::string ours, theirs;
  Timing ours_t = Best(runs, [&] { ours = *bv::GzipCompress(record); });
  Timing zlib_t = Best(runs, [&] { theirs = ZlibGzip(record); });

  // Checked outside the timed runs, on the output of each side's last run.
  bool ok = Gunzips(ours, record) && Gunzips(theirs, record);
  std::printf("record        %zu bytes\n", record.size());
  std::printf("Upload gzip   %8.1f ms wall %8.1f ms cpu  %zu bytes\n", ours_t.wall_ms,
              ours_t.cpu_ms, ours.size());
  std::printf("zlib level 6  %8.1f ms wall %8.1f ms cpu  %zu bytes\n", zlib_t.wall_ms,
              zlib_t.cpu_ms, theirs.size());
  // Below 1 the client's gzip is faster: 50 ms against 100 ms gives 0.50. The target is only
  // printed; the exit status depends on the gunzip check alone.
  std::printf("time ratio    %.2f wall, %.2f cpu (target at most 0.50)\n",
              ours_t.wall_ms / zlib_t.wall_ms, ours_t.cpu_ms / zlib_t.cpu_ms);
  std::printf("gunzip check  %s\n", ok ? "both streams read back whole" : "FAILED");
  return ok ? 0 : 1;
}
