// shrink_stages FILE [--tga] [RUNS]: times each stage of shrinking one file,
// best of RUNS: the whole-picture stages (decode, resample, encode), the rows
// alone as the streaming decoder hands them out, and the streaming Shrink on
// one thread and as it runs (a second thread decoding).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/path_text.h"
#include "imaging/decode.h"
#include "imaging/encode.h"
#include "imaging/scale.h"
#include "imaging/shrink.h"
#include "imaging/shrink_rows.h"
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

struct Stage {
  const char* name;
  double wall = 1e9, cpu = 1e9;
};

// Runs fn once, keeping the best wall and processor times; false on failure.
bool timed(Stage& stage, const std::function<bool()>& fn) {
  auto t = Clock::now();
  double c = cpuMs();
  if (!fn()) return false;
  stage.wall = std::min(stage.wall, msSince(t));
  stage.cpu = std::min(stage.cpu, cpuMs() - c);
  return true;
}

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

  auto rowsOf = [&](BytesReader& r) { return tga ? TGARowSource(r) : DecodeImageRows(r); };
  Stage stages[] = {{"decode whole"},     {"scale"}, {"encode"}, {"rows only"},
                    {"stream, 1 thread"}, {"Shrink"}};
  std::size_t jpegBytes = 0;
  for (int run = 0; run < runs; ++run) {
    bv::Result<RGBAImage> picture, scaled;
    bool ok = timed(stages[0], [&] {
      BytesReader r(bytes);
      picture = tga ? DecodeTGA(r) : DecodeImage(r);
      return picture.has_value();
    });
    if (!ok) {
      std::fprintf(stderr, "decode: %s\n", picture.error().message().c_str());
      return 1;
    }
    timed(stages[1], [&] {
      scaled = scale(std::move(*picture), kLongestEdge);
      return scaled.has_value();
    });
    timed(stages[2], [&] {
      auto jpeg = encode(*scaled, kJpegQuality);
      jpegBytes = jpeg ? jpeg->size() : 0;
      return jpeg.has_value();
    });
    scaled = RGBAImage();
    timed(stages[3], [&] {
      BytesReader r(bytes);
      auto rows = rowsOf(r);
      if (!rows) return false;
      std::vector<std::uint8_t> row(static_cast<std::size_t>((*rows)->width()) * 4);
      for (int y = 0; y < (*rows)->height(); ++y) {
        if ((*rows)->ReadRow(row.data())) return false;
      }
      return !(*rows)->Finish();
    });
    timed(stages[4], [&] {
      BytesReader r(bytes);
      auto rows = rowsOf(r);
      return rows && ShrinkRows(**rows, kLongestEdge, kJpegQuality, ShrinkThreads::kOne);
    });
    timed(stages[5], [&] {
      BytesReader r(bytes);
      return Shrink(r, tga).has_value();
    });
  }
  for (const Stage& s : stages) {
    std::printf("%-18s wall %5.0f ms  cpu %5.0f ms\n", s.name, s.wall, s.cpu);
  }
  std::printf("JPEG %zu KB\n", jpegBytes / 1024);
  return 0;
}
