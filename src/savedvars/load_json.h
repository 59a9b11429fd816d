// Reading one global of a SavedVariables file straight into JSON text: the
// result of Load followed by ToJson, byte for byte, error for error, without
// the value tree for files in the data form.
#pragma once

#include <chrono>
#include <cstdint>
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
// conversion or holds a non-finite number, goes through Load and ToJson.
// The forced readers always do.
Result<bool> LoadJson(std::string_view source, std::string_view name, int64_t byteLimit,
                      std::chrono::nanoseconds timeLimit, int depthLimit, std::string_view global,
                      const LoadOptions& options, std::string* out);

}  // namespace bv::savedvars
