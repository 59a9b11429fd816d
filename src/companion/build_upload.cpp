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
  // The reader gives the file's bytes back behind itself; the rare file that
  // goes to the interpreter after all is read again, and must be the file
  // hashed.
  bool readAgainFailed = false;
  savedvars::ReleasableSource source{.bytes = &*bytes, .readAgain = [&]() -> Result<std::string> {
                                       Result<std::string> again = ReadAgain(file.Path, built.Hash);
                                       readAgainFailed = !again;
                                       return again;
                                     }};
  Result<bool> found =
      savedvars::LoadJson(source, file.Path, kSavedVarsByteLimit, kSavedVarsTimeLimit,
                          kSavedVarsDepthLimit, kDatabaseGlobal, options, &built.Body);
  // The file's bytes are dropped before the record is finished.
  std::string().swap(*bytes);
  if (!found) return fault(found.error(), readAgainFailed);
  if (!*found) return fault(Error::New(StrCat({file.Path, " has no ", kDatabaseGlobal})));
  built.Body += kUploadTail;
  return built;
}

}  // namespace

Result<std::string> ReadAgain(std::string_view path, std::string_view hash) {
  Result<std::string> bytes =
      ReadRegularFile(PathFromUtf8(path), static_cast<uint64_t>(kSavedVarsByteLimit));
  if (bytes && Sha256Hex(*bytes) == hash) return bytes;
  if (!bytes && As<FileTooLarge>(bytes.error()) == nullptr) return Fail(bytes.error());
  return Fail(Error::New(StrCat({path, ": changed while it was read"})));
}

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
