/*
 * Turns a backup's parts into its file name and back, and derives the folder key of an
 * installation from a path. ParseBackupName takes the fields from fixed positions, then rebuilds
 * the name through Text() and compares, so a change to the format must be made in both. InstallKey
 * hashes what InstallFolderOf returns. Nothing here reads a file or keeps state.
 */
#include "backups/backup_name.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "base/ascii.h"
#include "base/path_text.h"
#include "base/sha256.h"

namespace bv {
namespace {

constexpr std::string_view kSuffix = ".lua.gz";
constexpr std::string_view kReplaced = "-replaced";
constexpr size_t kTimeChars = 20;  // 2026-12-15T21-04-05Z

bool isLowerHex(char c) { return IsAsciiDigit(c) || (c >= 'a' && c <= 'f'); }

// The caller makes sure that at + count lies within text: ParseBackupName checks the length first.
// A sign or a space is refused like any other non-digit.
std::optional<int> digits(std::string_view text, size_t at, size_t count) {
  int v = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!IsAsciiDigit(text[i])) return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

std::string utcText(int64_t secs) {
  using namespace std::chrono;
  const sys_seconds t{seconds{secs}};
  // Rounding down keeps the time of day from going negative before 1970: -1 second is 1969-12-31
  // at 23:59:59.
  const sys_days day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss hms{t - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d-%02d-%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

}  // namespace

std::string BackupName::Text() const {
  return utcText(ModSeconds) + "-" + Hash + (Replaced ? std::string(kReplaced) : "") +
         std::string(kSuffix);
}

BackupName MakeBackupName(int64_t modTimeNs, std::string_view sha256Hex, bool replaced) {
  using namespace std::chrono;
  const int64_t secs = floor<seconds>(nanoseconds{modTimeNs}).count();
  return {secs, std::string(sha256Hex.substr(0, kBackupHashDigits)), replaced};
}

std::optional<BackupName> ParseBackupName(std::string_view name) {
  if (!name.ends_with(kSuffix)) return std::nullopt;
  name.remove_suffix(kSuffix.size());
  BackupName b;
  // Text() puts this mark before the suffix, so it can be looked for only once the suffix is off.
  if (name.ends_with(kReplaced)) {
    b.Replaced = true;
    name.remove_suffix(kReplaced.size());
  }
  // 20 characters of time, a dash and 12 digits: exactly 33. This keeps the fixed offsets below in
  // range, and it bounds the hash, as IsHashHex sets only a minimum length.
  if (name.size() != kTimeChars + 1 + kBackupHashDigits || name[kTimeChars] != '-') {
    return std::nullopt;
  }
  std::string_view hash = name.substr(kTimeChars + 1);
  if (!IsHashHex(hash)) return std::nullopt;
  b.Hash = std::string(hash);
  auto y = digits(name, 0, 4), mo = digits(name, 5, 2), d = digits(name, 8, 2),
       h = digits(name, 11, 2), mi = digits(name, 14, 2), s = digits(name, 17, 2);
  if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
  using namespace std::chrono;
  const year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)},
                           day{static_cast<unsigned>(*d)}};
  // The calendar check refuses a date such as 2026-02-30; a leap second (60) is refused too.
  if (!ymd.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  b.ModSeconds =
      (sys_days{ymd}.time_since_epoch() + hours{*h} + minutes{*mi} + seconds{*s}).count();
  // The separators too: the name must be exactly the one Text() gives.
  if (b.Text() !=
      std::string(name) + (b.Replaced ? std::string(kReplaced) : "") + std::string(kSuffix)) {
    return std::nullopt;
  }
  return b;
}

// The whole text is checked, not just the first 12 digits, so a full digest of 64 digits passes.
bool IsHashHex(std::string_view text) {
  if (text.size() < kBackupHashDigits) return false;
  for (char c : text) {
    if (!isLowerHex(c)) return false;
  }
  return true;
}

std::string InstallFolderOf(std::string_view sourcePath) {
  if (sourcePath.empty()) return {};
  std::filesystem::path p = PathFromUtf8(sourcePath);
  // From /g/f/WTF/Account/A/SavedVariables/Brisvane.lua the steps give SavedVariables, A, Account,
  // WTF, f and at last /g.
  for (int i = 0; i < 6; ++i) p = p.parent_path();
  return PathToUtf8(p);
}

std::string InstallKey(std::string_view sourcePath) {
  return Sha256Hex(InstallFolderOf(sourcePath)).substr(0, kInstallKeyDigits);
}

bool IsInstallKey(std::string_view text) {
  if (text.size() != kInstallKeyDigits) return false;
  for (char c : text) {
    if (!isLowerHex(c)) return false;
  }
  return true;
}

bool IsSafePathComponent(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  for (char c : name) {
    // Without the cast, bytes of UTF-8 text above 0x7f would be negative where char is signed, and
    // would be refused as control characters.
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

}  // namespace bv
