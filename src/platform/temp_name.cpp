// The names of WriteFileAtomic's temporary files, the same on every system.
#include <random>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace bv {
namespace {

constexpr std::string_view kPrefix = ".bv-";
constexpr std::string_view kSuffix = ".tmp";
constexpr size_t kRandomLength = 12;
constexpr std::string_view kRandomChars = "abcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

// For "a.txt" this gives ".bv-a.txt-", 12 random characters and ".tmp". IsTempFileName checks the
// same layout, so the two must change together.
std::string TempFileName(std::string_view target_name) {
  std::random_device rd;
  std::string name;
  name.reserve(kPrefix.size() + target_name.size() + 1 + kRandomLength + kSuffix.size());
  name.append(kPrefix).append(target_name).append("-");
  for (size_t i = 0; i < kRandomLength; ++i) name += kRandomChars[rd() % kRandomChars.size()];
  name.append(kSuffix);
  return name;
}

bool IsTempFileName(std::string_view name, std::string_view target_name) {
  if (target_name.empty()) return false;
  // With the exact length known, the cuts below stay in range and leave 17 characters after the
  // target: the dash, 12 random ones and the suffix.
  if (name.size() != kPrefix.size() + target_name.size() + 1 + kRandomLength + kSuffix.size()) {
    return false;
  }
  if (!name.starts_with(kPrefix)) return false;
  name.remove_prefix(kPrefix.size());
  if (!name.starts_with(target_name)) return false;
  name.remove_prefix(target_name.size());
  if (!name.starts_with('-') || !name.ends_with(kSuffix)) return false;
  std::string_view random = name.substr(1, kRandomLength);
  return random.find_first_not_of(kRandomChars) == std::string_view::npos;
}

std::optional<std::string> TempFileTarget(std::string_view name) {
  const size_t fixed = kPrefix.size() + 1 + kRandomLength + kSuffix.size();
  // The fixed parts take 21 characters. A name no longer than that has no target, and the
  // subtraction below would wrap for a shorter one.
  if (name.size() <= fixed) return std::nullopt;
  // Found by length, not by searching for a dash, so targets may contain dashes.
  std::string_view target = name.substr(kPrefix.size(), name.size() - fixed);
  if (!IsTempFileName(name, target)) return std::nullopt;
  return std::string(target);
}

}  // namespace bv
