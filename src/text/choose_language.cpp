/*
 * Picks the program's language: an explicit choice first, then the most recently modified game
 * locale that is supported, then the first supported system locale, and English last. TextLocaleOf
 * extracts a locale from the game's configuration text, line by line.
 */
#include "text/choose_language.h"

#include <algorithm>

#include "base/ascii.h"

namespace bv {
namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // Lines are split at "\n" only, so a CRLF file leaves a "\r" at the end.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// "SET name value": the value when the name is `name` (case ignored, as the
// game does), quotes taken off.
std::optional<std::string_view> setting(std::string_view line, std::string_view name) {
  line = trimmed(line);
  if (line.size() < 4 || !EqualsIgnoringAsciiCase(line.substr(0, 4), "SET ")) return std::nullopt;
  line = trimmed(line.substr(4));
  const size_t gap = line.find_first_of(" \t");
  if (gap == std::string_view::npos || !EqualsIgnoringAsciiCase(line.substr(0, gap), name)) {
    return std::nullopt;
  }
  // For SET textLocale "deDE", gap is 10 and the rest, trimmed and unquoted, gives deDE.
  std::string_view value = trimmed(line.substr(gap));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

std::optional<std::string> TextLocaleOf(std::string_view configWtf) {
  std::optional<std::string> found;
  while (!configWtf.empty()) {
    const size_t end = std::min(configWtf.find('\n'), configWtf.size());
    // A later setting replaces an earlier one.
    if (auto value = setting(configWtf.substr(0, end), "textLocale")) found = std::string(*value);
    // A last line without "\n" has end equal to the size; the min keeps end + 1 in range.
    configWtf.remove_prefix(std::min(end + 1, configWtf.size()));
  }
  return found;
}

Lang ChooseLanguage(std::string_view chosen, const std::vector<GameLocale>& game,
                    const std::vector<std::string>& system) {
  if (std::optional<Lang> lang = LangOfCode(chosen)) return *lang;
  const GameLocale* newest = nullptr;
  for (const GameLocale& g : game) {
    // Unsupported locales are skipped even when newest, so the lookup after the loop has a value.
    if (!LangOfGameLocale(g.locale)) continue;
    if (newest == nullptr || g.modTimeNs > newest->modTimeNs) newest = &g;
  }
  if (newest != nullptr) return *LangOfGameLocale(newest->locale);
  for (const std::string& name : system) {
    if (std::optional<Lang> lang = LangOfSystemLocale(name)) return *lang;
  }
  return Lang::kEn;
}

}  // namespace bv
