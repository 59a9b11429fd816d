/*
 * Deletes a folder only after its listing and the start of its one file show it to be the
 * placeholder; each check that fails returns false before anything on disk is changed.
 */
#include "companion/placeholder.h"

#include <string_view>
#include <system_error>

#include "base/read_file.h"
#include "platform/file_query.h"

namespace bv {

bool removePlaceholder(const std::filesystem::path& path,
                       const std::function<bool(const std::filesystem::path&)>& is_link) {
  if (is_link(path)) return false;
  auto entries = ListDir(path);
  if (!entries || entries->size() != 1 || (*entries)[0].name != "Brisvane.lua") return false;
  std::filesystem::path file = path / "Brisvane.lua";
  auto content = ReadFile(file);
  if (!content) return false;
  std::string_view text = *content;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (!text.starts_with("-- Brisvane: SavedVariables placeholder.")) return false;
  std::error_code ec;
  if (!std::filesystem::remove(file, ec) || ec) return false;
  // This remove is not recursive: a file that appeared after the listing keeps the folder in place
  // and gives false.
  return std::filesystem::remove(path, ec) && !ec;
}

}  // namespace bv
