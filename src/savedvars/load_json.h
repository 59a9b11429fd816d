// Reading one global of a SavedVariables file straight into JSON text: the
// result of Load followed by ToJson, byte for byte, error for error, without
// the value tree for files in the data form and for the interpreter's values
// (but for the rare value the tree must decide).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "savedvars/load.h"

namespace bv::savedvars {

// Appends the JSON text of global, as ToJson writes it, to *out; false (and
// *out unchanged) when the chunk leaves the global nil. The limits and
// options are Load's, and options.outputLimit (0: OutputLimitFor the
// source's size) also bounds the JSON text. Errors: Load's, ToJson's for a
// number JSON cannot write, and "<name>: <global> is too large to send: ..."
// for a JSON text past the output limit.
//
// With Reader::kAuto a file in the data form is read in one pass
// (json_reader.h); anything else, and the rare file whose reading fails a
// conversion or holds a non-finite number, goes through LoadAsJson (the
// interpreter's tables written directly, or the direct reader's tree). The
// forced readers always do.
Result<bool> LoadJson(std::string_view source, std::string_view name, int64_t byteLimit,
                      std::chrono::nanoseconds timeLimit, int depthLimit, std::string_view global,
                      const LoadOptions& options, std::string* out);

// A source held in memory that the one-pass reader gives back to the system
// behind itself as it reads, so that a large file and its record are not held
// whole at once. For the rare file that then goes to the interpreter after
// all, readAgain gives the same bytes once more (it fails when it cannot, or
// when they are no longer the same bytes; its error is returned as it is).
struct ReleasableSource {
  std::string* bytes = nullptr;
  std::function<Result<std::string>()> readAgain;
};

// LoadJson of *source.bytes, whose bytes are undefined afterwards.
Result<bool> LoadJson(const ReleasableSource& source, std::string_view name, int64_t byteLimit,
                      std::chrono::nanoseconds timeLimit, int depthLimit, std::string_view global,
                      const LoadOptions& options, std::string* out);

}  // namespace bv::savedvars
