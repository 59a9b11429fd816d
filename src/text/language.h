// The program's languages: the game's eleven. English is the source text;
// every other language has a catalog compiled into the program (po/).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace bv {

enum class Lang { kEn, kDe, kEsES, kEsMX, kFr, kIt, kKo, kPtBR, kRu, kZhCN, kZhTW };

struct LangInfo {
  Lang lang;
  const char* code;        // the PO file's name: "de", "es_ES", ...; "en" for English
  const char* gameLocale;  // the game's text locale: "deDE", "esES", ...
  const char* name;        // the language's own name, as the menu lists it
};

// Every language, English first, in the menu's order.
std::span<const LangInfo> Languages();
const LangInfo& InfoOf(Lang lang);

// The language of the game's text locale ("deDE"; case ignored); "enGB" is
// English. Nothing for a locale that is none of ours.
std::optional<Lang> LangOfGameLocale(std::string_view locale);
// The language of a system locale name: "de_DE.UTF-8", "pt-BR", "zh_Hant",
// "es_419", "C"... Spanish outside Spain is Mexico's, Chinese of Taiwan, Hong
// Kong and Macau (or written Hant) traditional. Nothing for "C", "POSIX" and
// languages that are none of ours.
std::optional<Lang> LangOfSystemLocale(std::string_view locale);
// The language whose code (InfoOf(lang).code) is `code`; nothing otherwise.
std::optional<Lang> LangOfCode(std::string_view code);

// Plural forms: how many a language has, and which one a count takes
// (English and German-like: n != 1; French: n > 1; Russian three; Korean and
// Chinese one). The catalogs' headers must agree (tests check).
int PluralCount(Lang lang);
int PluralIndex(Lang lang, int64_t n);

}  // namespace bv
