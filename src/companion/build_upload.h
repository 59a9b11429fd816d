// One account's SavedVariables file as the body of a sync upload.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "companion/install.h"
#include "savedvars/load.h"

namespace bv {

// Limits for evaluating a SavedVariables file.
inline constexpr int64_t kSavedVarsByteLimit = int64_t{256} << 20;
inline constexpr std::chrono::seconds kSavedVarsTimeLimit{30};
inline constexpr int kSavedVarsDepthLimit = 256;
// The add-on's database global.
inline constexpr std::string_view kDatabaseGlobal = "BrisvaneDB";

struct BuiltUpload {
  std::string Body;  // the upload record's JSON text
  std::string Hash;  // SHA-256 of the file's bytes, 64 lowercase hex digits
};

// Reads the file at file.Path, hashes its bytes, evaluates it in the sandbox
// and wraps the JSON of BrisvaneDB in the upload record with the version and
// the file's flavor and account. Fails with the read error, Load's errors,
// "<path> has no BrisvaneDB", or the JSON error for a non-finite number.
// options: tests set the clock or the reader.
Result<BuiltUpload> BuildUpload(std::string_view version, const SVFile& file,
                                const savedvars::LoadOptions& options = {});

}  // namespace bv
