/*
 * Reads the launcher's product database and turns the install paths in it into existing folders,
 * for the system and for a Wine prefix. Both routes go through pathsIn, whose memo runs the parser
 * WowInstallPathsFromProductDb on a file's bytes. They differ in how a path is then mapped to a
 * local folder. Whether that folder exists is tested on each call, outside the memo, because
 * folders can vanish while the database stays the same.
 */
#include "discovery/product_db.h"

#include <initializer_list>
#include <optional>

#include "base/path_text.h"
#include "discovery/discovery.h"
#include "discovery/file_memo.h"
#include "discovery/proto_wire.h"
#include "discovery/wine_prefixes.h"
#include "platform/dirs.h"
#include "platform/file_query.h"

namespace bv {
namespace {

// Field numbers of the launcher's messages.
constexpr uint32_t kDbEntry = 1;
constexpr uint32_t kEntrySettings = 3;
constexpr uint32_t kEntryFamily = 6;
constexpr uint32_t kSettingsInstallPath = 1;

// What each database said, read again only when it changes.
FileMemo<std::vector<std::string>> databases;

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool validUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xE2 starts three bytes, while a stray
    // continuation byte such as 0x80 gives 0 and is refused.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    // The mask keeps the lead byte's payload bits. E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    uint32_t cp = n == 1 ? c : c & (0x7f >> n);
    for (size_t k = 1; k < n; ++k) {
      auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xc0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3f);
    }
    // The least code point for each length catches overlong forms: C0 AF decodes to 0x2F, below
    // the 0x80 that two bytes need.
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += n;
  }
  return true;
}

// Views into the database's bytes, valid only while those bytes are. An absent field stays empty.
struct Entry {
  std::string_view family;
  std::string_view install_path;
};

// One product entry; false when its bytes are damaged. A field given twice
// counts as its last, as the format has it.
bool readEntry(const WireReader& parent, std::string_view bytes, Entry& entry) {
  WireReader fields = parent.Nested(bytes);
  while (std::optional<WireField> f = fields.Next()) {
    if (f->type != WireType::kBytes) continue;
    if (f->number == kEntryFamily) {
      entry.family = f->bytes;
    } else if (f->number == kEntrySettings) {
      // A later settings message without a path leaves the earlier path in place.
      WireReader settings = fields.Nested(f->bytes);
      while (std::optional<WireField> s = settings.Next()) {
        if (s->type == WireType::kBytes && s->number == kSettingsInstallPath) {
          entry.install_path = s->bytes;
        }
      }
      // Next() gives nothing both at the end and on damage, so only Damaged() tells a complete
      // message from a broken one.
      if (settings.Damaged()) return false;
    }
  }
  return !fields.Damaged();
}

std::string join(std::string base, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) base = JoinPath(base, name);
  return base;
}

std::vector<std::string> pathsIn(const std::string& db) {
  return databases.Get(db, kMaxProductDbBytes, WowInstallPathsFromProductDb)
      .value_or(std::vector<std::string>{});
}

}  // namespace

std::vector<std::string> WowInstallPathsFromProductDb(std::string_view db) {
  std::vector<std::string> paths;
  if (db.size() > static_cast<uint64_t>(kMaxProductDbBytes)) return paths;
  WireReader top(db);
  while (std::optional<WireField> f = top.Next()) {
    if (f->type != WireType::kBytes || f->number != kDbEntry) continue;
    Entry entry;
    // One damaged entry discards the paths already gathered too.
    if (!readEntry(top, f->bytes, entry)) return {};
    // Other families are skipped before the text checks, so an odd path of theirs does not void
    // the list.
    if (entry.family != "wow" || entry.install_path.empty()) continue;
    if (!validUtf8(entry.install_path) || entry.install_path.find('\0') != std::string_view::npos) {
      return {};
    }
    // Past the limit the loop still runs, so damage further on is still noticed.
    if (paths.size() < kMaxProductDbPaths) paths.emplace_back(entry.install_path);
  }
  if (top.Damaged()) return {};
  return paths;
}

std::string ProductDbPath() {
  std::optional<std::string> data = ProgramDataDir();
  if (!data || data->empty()) return {};
  return join(*data, {"Battle.net", "Agent", "product.db"});
}

std::vector<std::string> ProductDbWoWDirs() {
  std::vector<std::string> dirs;
  std::string db = ProductDbPath();
  if (db.empty()) return dirs;
  for (const std::string& path : pathsIn(db)) {
    std::string dir = InstallDirFromRegistry(path);
    // A relative path is refused first, as it would be looked up from the current folder.
    if (PathFromUtf8(dir).is_absolute() && IsDirUtf8(dir)) dirs.push_back(std::move(dir));
  }
  return dirs;
}

std::string PrefixProductDbPath(const std::string& prefix) {
  return join(prefix, {"drive_c", "ProgramData", "Battle.net", "Agent", "product.db"});
}

std::vector<std::string> PrefixProductDbWoWDirs(const std::string& prefix) {
  std::vector<std::string> dirs;
  for (const std::string& path : pathsIn(PrefixProductDbPath(prefix))) {
    std::optional<std::string> dir = PrefixPathFromWindows(prefix, path);
    // A path that maps to nothing in the prefix is dropped, like one whose folder is gone.
    if (dir && IsDirUtf8(*dir)) dirs.push_back(std::move(*dir));
  }
  return dirs;
}

}  // namespace bv
