// shrink_stages FILE [--tga] [RUNS]: times each stage of Shrink on one file
// (header read, full decode, resampling, JPEG encoding), best of RUNS.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "base/path_text.h"
#include "imaging/decode.h"
#include "imaging/encode.h"
#include "imaging/scale.h"
#include "imaging/shrink.h"
#include "imaging/tga.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace bv::imaging;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of the whole process (all threads), where the system keeps
// it apart from wall time.
double cpuMs() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: shrink_stages FILE [--tga] [RUNS]\n", stderr);
    return 2;
  }
  bool tga = argc > 2 && std::string(argv[2]) == "--tga";
  int runs = argc > 2 + tga ? std::max(1, std::atoi(argv[2 + tga])) : 3;
  std::ifstream in(bv::PathFromUtf8(argv[1]), std::ios::binary);
  in.seekg(0, std::ios::end);
  std::vector<std::uint8_t> bytes(
      static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  double best[4] = {1e9, 1e9, 1e9, 1e9};
  double cpu[4] = {1e9, 1e9, 1e9, 1e9};
  std::size_t jpegBytes = 0;
  for (int run = 0; run < runs; ++run) {
    BytesReader r(bytes);
    auto t = Clock::now();
    double c = cpuMs();
    auto picture = tga ? DecodeTGA(r) : DecodeImage(r);
    if (!picture) {
      std::fprintf(stderr, "decode: %s\n", picture.error().message().c_str());
      return 1;
    }
    best[0] = std::min(best[0], msSince(t));
    cpu[0] = std::min(cpu[0], cpuMs() - c);
    t = Clock::now();
    c = cpuMs();
    auto scaled = scale(std::move(*picture), kLongestEdge);
    best[1] = std::min(best[1], msSince(t));
    cpu[1] = std::min(cpu[1], cpuMs() - c);
    t = Clock::now();
    c = cpuMs();
    auto jpeg = encode(*scaled, kJpegQuality);
    best[2] = std::min(best[2], msSince(t));
    cpu[2] = std::min(cpu[2], cpuMs() - c);
    jpegBytes = jpeg ? jpeg->size() : 0;
    BytesReader whole(bytes);
    t = Clock::now();
    c = cpuMs();
    auto out = Shrink(whole, tga);
    best[3] = std::min(best[3], msSince(t));
    cpu[3] = std::min(cpu[3], cpuMs() - c);
  }
  std::printf("wall: decode %.0f ms, scale %.0f ms, encode %.0f ms, Shrink %.0f ms\n", best[0],
              best[1], best[2], best[3]);
  std::printf("cpu:  decode %.0f ms, scale %.0f ms, encode %.0f ms, Shrink %.0f ms\n", cpu[0],
              cpu[1], cpu[2], cpu[3]);
  std::printf("JPEG %zu KB\n", jpegBytes / 1024);
  return 0;
}
