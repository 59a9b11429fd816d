#include "companion/build_upload.h"

#include <exception>
#include <new>
#include <utility>

#include "base/path_text.h"
#include "base/sha256.h"
#include "base/str_cat.h"
#include "payload/upload.h"
#include "platform/regular_file.h"
#include "savedvars/budget.h"
#include "savedvars/to_json.h"

namespace bv {
namespace {

Result<BuiltUpload> fault(const Error& cause, bool transient = false) {
  return Fail(Error::Make<FileFault>(cause, transient));
}

Result<BuiltUpload> build(std::string_view version, const SVFile& file,
                          const savedvars::LoadOptions& options) {
  BuiltUpload built;
  std::string db;
  {
    // Each stage's input is dropped as soon as the next one has its result,
    // so a large file is held at most twice over.
    savedvars::Globals globals;
    // One output limit for the values and for their JSON text.
    savedvars::LoadOptions limits = options;
    size_t fileSize = 0;
    {
      Result<std::string> bytes =
          ReadRegularFile(PathFromUtf8(file.Path), static_cast<uint64_t>(kSavedVarsByteLimit));
      if (!bytes) {
        // Too large, or a pipe, folder or device: the same until the file
        // changes. Anything else may be gone at the next try.
        if (const auto* large = As<FileTooLarge>(bytes.error())) {
          return fault(
              Error::New(StrCat({file.Path, ": ", std::to_string(large->size),
                                 " bytes exceeds limit of ", std::to_string(large->limit)})));
        }
        return fault(bytes.error(), !Is(bytes.error(), errNotRegularFile));
      }
      built.Hash = Sha256Hex(*bytes);
      fileSize = bytes->size();
      if (limits.outputLimit == 0) limits.outputLimit = savedvars::OutputLimitFor(fileSize);
      Result<savedvars::Globals> loaded =
          savedvars::Load(*bytes, file.Path, kSavedVarsByteLimit, kSavedVarsTimeLimit,
                          kSavedVarsDepthLimit, {std::string(kDatabaseGlobal)}, limits);
      if (!loaded) return fault(loaded.error());
      globals = std::move(*loaded);
    }
    auto entry = globals.find(kDatabaseGlobal);
    if (entry == globals.end()) {
      return fault(Error::New(StrCat({file.Path, " has no ", kDatabaseGlobal})));
    }
    Result<std::string> json = savedvars::ToJson(entry->second, fileSize, limits.outputLimit);
    if (!json && Is(json.error(), savedvars::errJsonTooLong)) {
      return fault(savedvars::TooLargeToSend(file.Path, kDatabaseGlobal, limits.outputLimit));
    }
    if (!json) return fault(json.error());
    db = std::move(*json);
  }
  Upload upload{.Schema = 1,
                .Zaduvovov = std::string(version),
                .Flavor = file.Install.Flavor,
                .Account = file.Account,
                .DB = std::move(db)};
  built.Body = EncodeUpload(upload);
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
