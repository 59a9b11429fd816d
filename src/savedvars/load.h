// Reading a SavedVariables file: the globals it assigns, as plain values.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "savedvars/sandbox.h"
#include "savedvars/value.h"

namespace bv::savedvars {

// Global name -> its value. A global that is nil has no entry.
using Globals = std::map<std::string, Value, std::less<>>;

// Which reader evaluates the source. The interpreter handles any Lua; the
// direct reader handles the data form the game writes (assignments of literal
// values to globals) without the interpreter's limits on constants and
// nesting, giving the interpreter's results. Tests force one or the other.
enum class Reader { kAuto, kInterpreterOnly, kDirectOnly };

struct LoadOptions {
  const Clock* clock = nullptr;  // the real clock when not given
  // The interpreter's memory ceiling; 0: MemoryLimitFor(the source's size).
  size_t memoryLimit = 0;
  // The most that the requested globals may come to as JSON, counted over
  // every copy of shared tables and strings; 0: OutputLimitFor(the source's
  // size).
  size_t outputLimit = 0;
  Reader reader = Reader::kAuto;
  // Told once the interpreter has compiled the source, which it never looks
  // at again: the caller may give the source's memory back then.
  std::function<void()> compiled;
};

// Evaluates source (named by name, normally the file's path) in the sandbox
// and converts each requested global. A byte limit, time limit or depth limit
// of 0 or less means none. The time limit bounds evaluation and conversion,
// counted from the call. Errors:
//   "<name>: <n> bytes exceeds limit of <limit>"  nothing else is done
//   "parse <name>: <interpreter's message>"       also for precompiled chunks
//   "evaluate <name>: <interpreter's message>"    runtime error, time limit,
//                                                 memory ceiling
//   "<name>: global <global>: <conversion error>"
//   "<name>: <global> is too large to send: more than <n> bytes"
//   "evaluate <name>: time limit exceeded"          also during conversion
// Nothing throws: running out of memory is "evaluate <name>: not enough
// memory".
Result<Globals> Load(std::string_view source, std::string_view name, int64_t byteLimit,
                     std::chrono::nanoseconds timeLimit, int depthLimit,
                     const std::vector<std::string>& globals, const LoadOptions& options = {});

// Load of one global, its value's JSON text (as AppendJson writes it)
// appended to *out: false (and *out unchanged) when the global is nil. The
// text is bounded by options.outputLimit (0: OutputLimitFor the source's
// size) as well: past it, "<name>: <global> is too large to send: ...".
// Errors are Load's, and AppendJson's for a number JSON cannot write; on
// any error *out is as it was. A value the interpreter made is written from
// its tables directly (lua_json.h), without the value tree in between.
Result<bool> LoadAsJson(std::string_view source, std::string_view name, int64_t byteLimit,
                        std::chrono::nanoseconds timeLimit, int depthLimit, std::string_view global,
                        const LoadOptions& options, std::string* out);

}  // namespace bv::savedvars
