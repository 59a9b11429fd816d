/*
 * Maps a language's outside names (a catalog code, a game locale, a system locale) to a Lang and
 * picks the plural form a count takes. One constant table backs the list, InfoOf and the two exact
 * lookups, while the system locale lookup and the plural rules are written out as code. A new
 * language therefore needs a look at those as well as a row in the table.
 */
#include "text/language.h"

#include <array>
#include <string>

#include "base/ascii.h"

namespace bv {
namespace {

// Rows must keep the order of the enum, because InfoOf uses its value as the index: kFr is 4 and
// French is the fifth row.
constexpr std::array<LangInfo, 11> kLanguages{{
    {Lang::kEn, "en", "enUS", "English"},
    {Lang::kDe, "de", "deDE", "Deutsch"},
    {Lang::kEsES, "es_ES", "esES", "Español (España)"},
    {Lang::kEsMX, "es_MX", "esMX", "Español (México)"},
    {Lang::kFr, "fr", "frFR", "Français"},
    {Lang::kIt, "it", "itIT", "Italiano"},
    {Lang::kKo, "ko", "koKR", "한국어"},
    {Lang::kPtBR, "pt_BR", "ptBR", "Português (Brasil)"},
    {Lang::kRu, "ru", "ruRU", "Русский"},
    {Lang::kZhCN, "zh_CN", "zhCN", "简体中文"},
    {Lang::kZhTW, "zh_TW", "zhTW", "繁體中文"},
}};

}  // namespace

std::span<const LangInfo> Languages() { return kLanguages; }

const LangInfo& InfoOf(Lang lang) { return kLanguages[static_cast<size_t>(lang)]; }

std::optional<Lang> LangOfGameLocale(std::string_view locale) {
  const std::string l = AsciiLowered(locale);
  if (l == "engb") return Lang::kEn;
  for (const LangInfo& info : kLanguages) {
    if (l == AsciiLowered(info.gameLocale)) return info.lang;
  }
  return std::nullopt;
}

std::optional<Lang> LangOfCode(std::string_view code) {
  for (const LangInfo& info : kLanguages) {
    if (code == info.code) return info.lang;
  }
  return std::nullopt;
}

std::optional<Lang> LangOfSystemLocale(std::string_view locale) {
  // "ll_CC.charset@modifier", "ll-CC" or "ll-Script-CC": language, then the rest.
  const std::string l = AsciiLowered(locale.substr(0, locale.find_first_of(".@")));
  const size_t sep = l.find_first_of("_-");
  const std::string lang = l.substr(0, sep);
  const std::string rest = sep == std::string::npos ? "" : l.substr(sep + 1);
  // Compares whole parts only: "zh_Hant_HK" leaves the rest "hant_hk", so has("hk") tries "hant",
  // then "hk".
  auto has = [&](std::string_view part) {
    for (size_t at = 0; at <= rest.size();) {
      size_t end = rest.find_first_of("_-", at);
      if (end == std::string::npos) end = rest.size();
      if (rest.substr(at, end - at) == part) return true;
      at = end + 1;
    }
    return false;
  };
  if (lang == "en") return Lang::kEn;
  if (lang == "de") return Lang::kDe;
  if (lang == "fr") return Lang::kFr;
  if (lang == "it") return Lang::kIt;
  if (lang == "ko") return Lang::kKo;
  if (lang == "ru") return Lang::kRu;
  if (lang == "pt") return Lang::kPtBR;  // the game has Brazil's only
  // A bare "es" counts as Spain's; "es_419" leaves "419" and gets Mexico's.
  if (lang == "es") return rest.empty() || has("es") ? Lang::kEsES : Lang::kEsMX;
  if (lang == "zh") {
    return has("hant") || has("tw") || has("hk") || has("mo") ? Lang::kZhTW : Lang::kZhCN;
  }
  return std::nullopt;
}

int PluralCount(Lang lang) {
  switch (lang) {
    case Lang::kRu:
      return 3;
    case Lang::kKo:
    case Lang::kZhCN:
    case Lang::kZhTW:
      return 1;
    default:
      return 2;
  }
}

int PluralIndex(Lang lang, int64_t n) {
  switch (lang) {
    case Lang::kRu: {
      // The teens are the exception: 21 takes form 0 and 22 form 1, but 11 and 12 take form 2.
      const int64_t ones = n % 10, tens = n % 100;
      if (ones == 1 && tens != 11) return 0;
      if (ones >= 2 && ones <= 4 && (tens < 10 || tens >= 20)) return 1;
      return 2;
    }
    case Lang::kFr:
      return n > 1 ? 1 : 0;
    case Lang::kKo:
    case Lang::kZhCN:
    case Lang::kZhTW:
      return 0;
    default:
      return n != 1 ? 1 : 0;
  }
}

}  // namespace bv
