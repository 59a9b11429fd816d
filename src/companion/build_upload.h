// One account's SavedVariables file as the body of a sync upload.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "discovery/install.h"
#include "savedvars/load.h"

namespace bv {

// Limits for evaluating a SavedVariables file. Memory and the size of the
// JSON text scale with the file (savedvars/budget.h).
inline constexpr int64_t kSavedVarsByteLimit = int64_t{256} << 20;
inline constexpr std::chrono::seconds kSavedVarsTimeLimit{30};
inline constexpr int kSavedVarsDepthLimit = 256;
// The add-on's database global.
inline constexpr std::string_view kDatabaseGlobal = "BrisvaneDB";

struct BuiltUpload {
  std::string Body;  // the upload record's JSON text
  std::string Hash;  // SHA-256 of the file's bytes, 64 lowercase hex digits
};

// Every failure of BuildUpload, with the message of its cause. transient: the
// file could not be opened or read just now (another program holds it, a
// permission is missing), and the same content may read fine later.
// Otherwise the content is at fault (not a regular file, over a limit, not
// Lua, no database, ...) and stays so until the file changes.
class FileFault : public ErrorData {
 public:
  FileFault(const Error& cause, bool transient)
      : ErrorData(cause.message(), cause.data()), transient_(transient) {}
  bool transient() const { return transient_; }

 private:
  bool transient_;
};

// Reads the file at file.Path (a regular file, links followed, checked
// against the byte limit before it is read), hashes its bytes, evaluates it in
// the sandbox and wraps the JSON of BrisvaneDB in the upload record with the
// version and the file's flavor and account. Fails with a FileFault: the
// read error, Load's errors, "<path> has no BrisvaneDB", the JSON error for a
// non-finite number, "<path>: changed while it was read" (transient: see
// ReadAgain), or "<path>: BrisvaneDB is too large to send: ...".
// Never throws. options: tests set the clock, the reader or the limits.
Result<BuiltUpload> BuildUpload(std::string_view version, const SVFile& file,
                                const savedvars::LoadOptions& options = {});

// The file's bytes read again for BuildUpload, which gives back the first
// read's as it converts them: they must be the bytes hashed (hash, as
// BuiltUpload's). Fails with the read error, or "<path>: changed while it was
// read" when they differ; either way the file may read fine at the next try.
Result<std::string> ReadAgain(std::string_view path, std::string_view hash);

}  // namespace bv
