/*
 * Recognises the game's programs by file name and turns the process list into a yes or no, passing
 * a failed listing on as an error, not as "not running".
 */
#include "platform/game_process.h"

#include "base/ascii.h"

namespace bv {

bool IsGameExecutableName(std::string_view name) {
  // wow(classic)?[tb]?(-64)?.exe, any case.
  std::string lower = AsciiLowered(name);
  std::string_view rest = lower;
  auto take = [&rest](std::string_view part) {
    if (!rest.starts_with(part)) return false;
    rest.remove_prefix(part.size());
    return true;
  };
  if (!take("wow")) return false;
  (void)take("classic");
  // One of the two letters at most: "wowtb.exe" leaves "b.exe" and fails.
  if (!take("t")) (void)take("b");
  (void)take("-64");
  return rest == ".exe";
}

std::string_view ProgramBaseName(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

Result<bool> GameRunning() {
  Result<std::vector<uint32_t>> found = GameProcesses();
  if (!found) return Fail(found.error());
  return !found->empty();
}

}  // namespace bv
