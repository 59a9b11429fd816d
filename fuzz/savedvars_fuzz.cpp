// libFuzzer target: the direct reader and the interpreter must agree on any
// input, and the one-pass JSON must be the tree's JSON (see
// reader_comparison.h). Built by the "fuzz" preset:
//   cmake --preset fuzz && cmake --build --preset fuzz
//   build/fuzz/fuzz/savedvars_fuzz fuzz/corpus/savedvars_fuzz -max_len=4096
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "savedvars/reader_comparison.h"

namespace {

bool timedOut(const std::string& text) {
  return text.find("time limit exceeded") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bv::savedvars::testing;
  std::string_view source(reinterpret_cast<const char*>(data), size);
  Comparison c = CompareReaders(source, 8, std::chrono::milliseconds(250), 64 << 20);
  // A chunk that runs about as long as the time limit may finish in one run
  // and not in the other.
  if (!c.agree && !timedOut(c.interpreter) && !timedOut(c.load)) {
    std::fprintf(stderr, "readers disagree\ninterpreter: %s\nload: %s\n", c.interpreter.c_str(),
                 c.load.c_str());
    std::abort();
  }
  // A small output limit too, for the budget and the JSON text's length.
  for (size_t limit : {size_t{0}, size_t{512}}) {
    JsonComparison j = CompareJson(source, 8, limit, std::chrono::milliseconds(250), 64 << 20);
    if (!j.agree && !timedOut(j.tree) && !timedOut(j.json)) {
      std::fprintf(stderr, "JSON differs\ntree: %s\njson: %s\n", j.tree.c_str(), j.json.c_str());
      std::abort();
    }
  }
  return 0;
}
