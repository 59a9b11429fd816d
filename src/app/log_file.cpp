#include "app/log_file.h"

#include <chrono>
#include <system_error>

#include "platform/append_file.h"
#include "platform/local_time.h"

namespace bv {

OpenedLog openLog(const std::filesystem::path& folder) {
  OpenedLog opened;
  opened.path = folder / "companion.log";
  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(opened.path, ec);
  if (!ec && size > kLogRotateSize) {
    std::filesystem::path old = opened.path;
    old += ".old";
    std::filesystem::rename(opened.path, old, ec);  // on failure, append to the large file
  }
  Result<std::unique_ptr<AppendFile>> file = OpenAppendFile(opened.path);
  if (!file) {
    opened.log = Logger::Discard();
    return opened;
  }
  std::shared_ptr<AppendFile> out = std::move(*file);
  opened.log = std::make_shared<Logger>(
      [out](std::string_view line) { (void)out->Append(line); },
      [] {
        LocalTime t = ToLocalTime(std::chrono::system_clock::now());
        return FormatStamp(t.year, t.month, t.day, t.hour, t.minute, t.second);
      });
  return opened;
}

}  // namespace bv
