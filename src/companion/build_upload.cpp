#include "companion/build_upload.h"

#include <exception>
#include <new>
#include <utility>

#include "base/path_text.h"
#include "base/sha256.h"
#include "base/str_cat.h"
#include "payload/upload.h"
#include "platform/large_memory.h"
#include "platform/regular_file.h"
#include "savedvars/load_json.h"

namespace bv {
namespace {

Result<BuiltUpload> fault(const Error& cause, bool transient = false) {
  return Fail(Error::Make<FileFault>(cause, transient));
}

Result<BuiltUpload> build(std::string_view version, const SVFile& file,
                          const savedvars::LoadOptions& options) {
  BuiltUpload built;
  Result<std::string> bytes =
      ReadRegularFile(PathFromUtf8(file.Path), static_cast<uint64_t>(kSavedVarsByteLimit));
  if (!bytes) {
    // Too large, or a pipe, folder or device: the same until the file
    // changes. Anything else may be gone at the next try.
    if (const auto* large = As<FileTooLarge>(bytes.error())) {
      return fault(Error::New(StrCat({file.Path, ": ", std::to_string(large->size),
                                      " bytes exceeds limit of ", std::to_string(large->limit)})));
    }
    return fault(bytes.error(), !Is(bytes.error(), errNotRegularFile));
  }
  built.Hash = Sha256Hex(*bytes);
  // The database's JSON is written straight into the record, after its head;
  // real files give JSON about as long as themselves.
  Upload upload{.Schema = 1,
                .Zaduvovov = std::string(version),
                .Flavor = file.Install.Flavor,
                .Account = file.Account,
                .DB = {}};
  built.Body = EncodeUploadHead(upload, bytes->size());
  AdviseLargeBuffer(built.Body.data(), built.Body.capacity());
  Result<bool> found =
      savedvars::LoadJson(*bytes, file.Path, kSavedVarsByteLimit, kSavedVarsTimeLimit,
                          kSavedVarsDepthLimit, kDatabaseGlobal, options, &built.Body);
  // The file's bytes are dropped before the record is finished.
  std::string().swap(*bytes);
  if (!found) return fault(found.error());
  if (!*found) return fault(Error::New(StrCat({file.Path, " has no ", kDatabaseGlobal})));
  built.Body += kUploadTail;
  return built;
}

}  // namespace

Result<BuiltUpload> BuildUpload(std::string_view version, const SVFile& file,
                                const savedvars::LoadOptions& options) {
  try {
    return build(version, file, options);
  } catch (const std::bad_alloc&) {
    return fault(Error::New(StrCat({file.Path, ": not enough memory"})));
  } catch (const std::exception& e) {
    return fault(Error::New(StrCat({file.Path, ": ", e.what()})));
  }
}

}  // namespace bv
