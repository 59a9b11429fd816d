// Compares the direct reader with the interpreter on one source: Load must
// give the interpreter's result, except where the interpreter cannot compile
// the chunk (its limits on constants, registers and nesting) and the direct
// reader can; a chunk outside the data form gets the interpreter's error there. Shared by the
// differential test and the fuzz target.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "savedvars/load.h"
#include "savedvars/load_json.h"
#include "savedvars/to_json.h"

namespace bv::savedvars::testing {

inline const std::vector<std::string> kComparedGlobals = {"BrisvaneDB", "X"};

// The interpreter's messages for the limits of its compiler (the text after
// "parse t.lua: " and the line prefix "t.lua:<n>: ").
inline bool IsCompilerLimit(const std::string& message) {
  std::string_view text = message;
  if (!text.starts_with("parse t.lua: ")) return false;
  text.remove_prefix(13);
  if (text.starts_with("t.lua:")) {
    size_t end = text.find(": ");
    if (end == std::string_view::npos) return false;
    text.remove_prefix(end + 2);
  }
  for (std::string_view limit :
       {"constant table overflow", "chunk has too many syntax levels",
        "function or expression too complex", "main function has more than"}) {
    if (text.starts_with(limit)) return true;
  }
  return false;
}

inline std::string Describe(const Result<Globals>& result) {
  if (!result) return "error: " + result.error().message();
  std::string text;
  for (const auto& [name, value] : *result) text += name + "=" + DebugString(value) + "; ";
  return text;
}

struct Comparison {
  bool agree = true;
  bool pastCompilerLimit = false;  // only the direct reader could read it
  std::string interpreter, load;
};

inline Comparison CompareReaders(std::string_view source, int depthLimit,
                                 std::chrono::nanoseconds timeLimit = {},
                                 size_t memoryLimit = kMemoryFloor) {
  LoadOptions options;
  options.memoryLimit = memoryLimit;
  options.reader = Reader::kInterpreterOnly;
  Result<Globals> interpreted =
      Load(source, "t.lua", 0, timeLimit, depthLimit, kComparedGlobals, options);
  options.reader = Reader::kAuto;
  Result<Globals> loaded =
      Load(source, "t.lua", 0, timeLimit, depthLimit, kComparedGlobals, options);

  Comparison c;
  c.interpreter = Describe(interpreted);
  c.load = Describe(loaded);
  if (!interpreted && IsCompilerLimit(interpreted.error().message())) {
    c.pastCompilerLimit = true;
    // The direct reader must have read it (or failed a conversion), unless
    // the chunk is not in the data form: then Load's answer is the
    // interpreter's.
    c.agree = loaded || loaded.error().message().starts_with("t.lua: global ");
    if (!c.agree && loaded.error().message() == interpreted.error().message()) {
      options.reader = Reader::kDirectOnly;
      Result<Globals> direct =
          Load(source, "t.lua", 0, timeLimit, depthLimit, kComparedGlobals, options);
      c.agree = !direct && direct.error().message().ends_with("not in the data form");
    }
    return c;
  }
  if (interpreted && loaded) {
    c.agree = interpreted->size() == loaded->size();
    for (const auto& [name, value] : *interpreted) {
      auto it = loaded->find(name);
      c.agree = c.agree && it != loaded->end() && it->second == value;
    }
    return c;
  }
  c.agree = !interpreted && !loaded && interpreted.error().message() == loaded.error().message();
  return c;
}

// The one-pass path (LoadJson) against Load and ToJson of the tree, as the
// upload used to be made: the same JSON text, or the same error. Both with
// the given output limit (0: the default), so that small limits test the
// budget and the JSON text's length. Then the same with the interpreter
// forced, where the JSON is written from the interpreter's tables.
struct JsonComparison {
  bool agree = true;
  std::string tree, json;
};

inline JsonComparison CompareJsonWith(Reader reader, std::string_view source, int depthLimit,
                                      size_t outputLimit, std::chrono::nanoseconds timeLimit,
                                      size_t memoryLimit) {
  LoadOptions options;
  options.memoryLimit = memoryLimit;
  options.outputLimit = outputLimit;
  options.reader = reader;
  const size_t limit = outputLimit != 0 ? outputLimit : OutputLimitFor(source.size());
  JsonComparison c;
  Result<Globals> loaded = Load(source, "t.lua", 0, timeLimit, depthLimit, {"BrisvaneDB"}, options);
  if (!loaded) {
    c.tree = "error: " + loaded.error().message();
  } else if (auto it = loaded->find("BrisvaneDB"); it == loaded->end()) {
    c.tree = "absent";
  } else if (Result<std::string> json = ToJson(it->second, 0, limit); json) {
    c.tree = *json;
  } else if (Is(json.error(), errJsonTooLong)) {
    c.tree = "error: " + TooLargeToSend("t.lua", "BrisvaneDB", limit).message();
  } else {
    c.tree = "error: " + json.error().message();
  }
  std::string out = "head:";
  Result<bool> read =
      LoadJson(source, "t.lua", 0, timeLimit, depthLimit, "BrisvaneDB", options, &out);
  if (!read) {
    c.json = "error: " + read.error().message();
  } else if (!*read) {
    c.json = "absent";
  } else {
    c.json = out.substr(5);
  }
  // The head before the JSON is kept, and nothing is left after a failure.
  c.agree = c.tree == c.json && out.starts_with("head:") &&
            (read.has_value() && *read ? true : out == "head:");
  return c;
}

inline JsonComparison CompareJson(std::string_view source, int depthLimit, size_t outputLimit = 0,
                                  std::chrono::nanoseconds timeLimit = {},
                                  size_t memoryLimit = kMemoryFloor) {
  JsonComparison c =
      CompareJsonWith(Reader::kAuto, source, depthLimit, outputLimit, timeLimit, memoryLimit);
  if (!c.agree) return c;
  c = CompareJsonWith(Reader::kInterpreterOnly, source, depthLimit, outputLimit, timeLimit,
                      memoryLimit);
  if (!c.agree) c.tree = "(the interpreter's) " + c.tree;
  return c;
}

}  // namespace bv::savedvars::testing
