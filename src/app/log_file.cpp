#include "app/log_file.h"

#include <chrono>
#include <string_view>
#include <system_error>

#include "platform/append_file.h"
#include "platform/local_time.h"

namespace bv {
namespace {

// companion.log and its size as written through it. Used only from the
// Logger's sink, which the Logger serialises.
class RotatingFile {
 public:
  RotatingFile(std::filesystem::path path, uintmax_t limit, std::unique_ptr<AppendFile> file,
               uintmax_t size)
      : path_(std::move(path)), limit_(limit), file_(std::move(file)), size_(size) {
    old_ = path_;
    old_ += ".old";
  }

  void Write(std::string_view line) {
    if (file_ && size_ > 0 && size_ + line.size() > limit_) {
      file_.reset();  // Windows cannot rename a file that is open
      std::error_code ec;
      std::filesystem::rename(path_, old_, ec);  // replaces the older generation
      if (!ec) size_ = 0;                        // on failure, reopen and go on growing
    }
    if (!file_) {
      Result<std::unique_ptr<AppendFile>> file = OpenAppendFile(path_);
      if (!file) return;  // the line is lost; the next one tries again
      file_ = std::move(*file);
    }
    if (file_->Append(line).ok()) size_ += line.size();
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path old_;
  uintmax_t limit_;
  std::unique_ptr<AppendFile> file_;
  uintmax_t size_;
};

}  // namespace

OpenedLog openLog(const std::filesystem::path& folder, uintmax_t rotateSize) {
  OpenedLog opened;
  opened.path = folder / "companion.log";
  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(opened.path, ec);
  if (ec) size = 0;
  if (size > rotateSize) {
    std::filesystem::path old = opened.path;
    old += ".old";
    std::filesystem::rename(opened.path, old, ec);  // on failure, append to the large file
    if (!ec) size = 0;
  }
  Result<std::unique_ptr<AppendFile>> file = OpenAppendFile(opened.path);
  if (!file) {
    opened.log = Logger::Discard();
    return opened;
  }
  auto out = std::make_shared<RotatingFile>(opened.path, rotateSize, std::move(*file), size);
  opened.log = std::make_shared<Logger>(
      [out](std::string_view line) { out->Write(line); },
      [] {
        LocalTime t = ToLocalTime(std::chrono::system_clock::now());
        return FormatStamp(t.year, t.month, t.day, t.hour, t.minute, t.second);
      });
  return opened;
}

}  // namespace bv
