/*
 * Checks how the program picks its language and turns English texts into it: plural rules,
 * catalogs, placeholder filling, locale names and the order in which the sources of a choice
 * count. Most tests pass the language in as an argument; the one that goes through TrN depends on
 * the current language, which is shared state, and so sets it with ScopedLanguage. The larger
 * tests walk a table of cases and name the failing row in the message.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "text/catalog.h"
#include "text/choose_language.h"
#include "text/language.h"
#include "text/tr.h"

namespace bv {
namespace {

// The current language for one test, English again afterwards.
class ScopedLanguage {
 public:
  explicit ScopedLanguage(Lang lang) { SetCurrentLanguage(lang); }
  // Goes back to English, not to the language before, so these objects do not nest.
  ~ScopedLanguage() { SetCurrentLanguage(Lang::kEn); }
};

// Form is the index of the plural form. Russian goes by the last digits: 21 and 101 take form 0
// like 1, 22 and 122 take form 1 like 2, but 11 to 14 take form 2, and so do 111 and 112 although
// they end in 1 and 2. French counts 0 as singular, English does not, and Korean has one form for
// all.
TEST(PluralTest, FormsByCount) {
  struct Case {
    Lang lang;
    int64_t n;
    int form;
  } cases[] = {
      {Lang::kEn, 0, 1},   {Lang::kEn, 1, 0},   {Lang::kEn, 2, 1},   {Lang::kEn, 11, 1},
      {Lang::kFr, 0, 0},   {Lang::kFr, 1, 0},   {Lang::kFr, 2, 1},   {Lang::kFr, 100, 1},
      {Lang::kRu, 0, 2},   {Lang::kRu, 1, 0},   {Lang::kRu, 2, 1},   {Lang::kRu, 4, 1},
      {Lang::kRu, 5, 2},   {Lang::kRu, 11, 2},  {Lang::kRu, 12, 2},  {Lang::kRu, 14, 2},
      {Lang::kRu, 21, 0},  {Lang::kRu, 22, 1},  {Lang::kRu, 25, 2},  {Lang::kRu, 101, 0},
      {Lang::kRu, 111, 2}, {Lang::kRu, 112, 2}, {Lang::kRu, 122, 1}, {Lang::kKo, 0, 0},
      {Lang::kKo, 1, 0},   {Lang::kKo, 7, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PluralIndex(c.lang, c.n), c.form) << InfoOf(c.lang).code << " " << c.n;
    // An index at or past the count would point outside a catalog entry's forms.
    EXPECT_LT(PluralIndex(c.lang, c.n), PluralCount(c.lang));
  }
}

TEST(PluralTest, RussianMinutesTakeTheirThreeForms) {
  ScopedLanguage ru(Lang::kRu);
  // Singular and plural are the same English text here, so the differences below come from the
  // catalog's forms alone.
  auto ago = [](int64_t n) { return Fmt(TrN("%d min ago", "%d min ago", n), {std::to_string(n)}); };
  EXPECT_EQ(ago(1), "1 минуту назад");
  EXPECT_EQ(ago(3), "3 минуты назад");
  EXPECT_EQ(ago(11), "11 минут назад");
  // 21 takes the form of 1, while 11 above takes that of the large numbers.
  EXPECT_EQ(ago(21), "21 минуту назад");
}

TEST(CatalogTest, EveryLanguageButEnglishHasOneThatAgreesWithItsPluralRule) {
  std::set<std::string> codes;
  for (const LangInfo& info : Languages()) {
    const Catalog* c = CatalogOf(info.lang);
    if (info.lang == Lang::kEn) {
      EXPECT_EQ(c, nullptr);
      continue;
    }
    // ASSERT, not EXPECT, because c is dereferenced next.
    ASSERT_NE(c, nullptr) << info.code;
    codes.insert(c->code);
    EXPECT_EQ(c->nplurals, PluralCount(info.lang)) << info.code;
    EXPECT_FALSE(c->entries.empty()) << info.code;
    for (size_t i = 1; i < c->entries.size(); ++i) {
      // Strictly ascending, so a msgid that appears twice fails too. The std::string makes this
      // compare characters, not pointers.
      EXPECT_LT(std::string(c->entries[i - 1].msgid), std::string(c->entries[i].msgid));
    }
  }
  // Each listed language but English has put its catalog's code in the set, so a surplus catalog
  // makes the sizes differ.
  EXPECT_EQ(codes.size(), Catalogs().size());  // no catalog of a language we do not list
}

TEST(CatalogTest, LooksUpAndFallsBackToEnglish) {
  EXPECT_STREQ(Translate(Lang::kDe, "Quit"), "Beenden");
  EXPECT_STREQ(Translate(Lang::kZhCN, "Quit"), "退出");
  EXPECT_STREQ(Translate(Lang::kDe, "no such text"), "no such text");
  EXPECT_STREQ(Translate(Lang::kEn, "Quit"), "Quit");
  // A plural entry is not a plain one and the other way round.
  EXPECT_STREQ(Translate(Lang::kDe, "%d min ago"), "%d min ago");
  // "Quit" has only a plain entry, so the English pair is used, and 2 picks its plural.
  EXPECT_STREQ(TranslatePlural(Lang::kDe, "Quit", "Quits", 2), "Quits");
  EXPECT_STREQ(TranslatePlural(Lang::kEn, "%d screenshot sent", "%d screenshots sent", 1),
               "%d screenshot sent");
  // Zero takes the plural in English.
  EXPECT_STREQ(TranslatePlural(Lang::kEn, "%d screenshot sent", "%d screenshots sent", 0),
               "%d screenshots sent");
  EXPECT_STREQ(TranslatePlural(Lang::kKo, "%d screenshot sent", "%d screenshots sent", 5),
               "스크린샷 %d개 전송됨");
}

TEST(FmtTest, FillsPlaceholdersInOrderOrByPosition) {
  EXPECT_EQ(Fmt("Connect to %s", {"a.example"}), "Connect to a.example");
  EXPECT_EQ(Fmt("%d of %s", {"3", "five"}), "3 of five");
  // Numbered placeholders count from 1 and may come in any order.
  EXPECT_EQ(Fmt("%2$s then %1$s", {"one", "two"}), "two then one");
  EXPECT_EQ(Fmt("100%% %s", {"done"}), "100% done");
  // An argument's own percent signs are not read again.
  EXPECT_EQ(Fmt("%s and %s", {"%s", "x"}), "%s and x");
  // Missing arguments and unknown conversions stay as they are.
  EXPECT_EQ(Fmt("%s and %s", {"x"}), "x and %s");
  // With one argument, %3$s has nothing to take, %x is no known conversion and the last % stands
  // alone.
  EXPECT_EQ(Fmt("%3$s %x %", {"a"}), "%3$s %x %");
}

// System names come with "_" or "-", and with an encoding, script or modifier that must not get in
// the way. Regions matter for some: es_AR gives the Mexican Spanish, and zh_HK the traditional
// Chinese of Taiwan. C, POSIX, an empty name and languages we do not have give nullopt, not
// English, so that the caller can look further.
TEST(LanguageTest, SystemAndGameLocaleNames) {
  struct Case {
    const char* name;
    std::optional<Lang> lang;
  } system[] = {
      {"de_DE.UTF-8", Lang::kDe},   {"de-AT", Lang::kDe},         {"en_US.UTF-8", Lang::kEn},
      {"es_ES.UTF-8", Lang::kEsES}, {"es", Lang::kEsES},          {"es_MX", Lang::kEsMX},
      {"es-419", Lang::kEsMX},      {"es_AR.UTF-8", Lang::kEsMX}, {"pt_PT", Lang::kPtBR},
      {"pt-BR", Lang::kPtBR},       {"zh_CN.UTF-8", Lang::kZhCN}, {"zh-Hans-CN", Lang::kZhCN},
      {"zh_TW.UTF-8", Lang::kZhTW}, {"zh-Hant", Lang::kZhTW},     {"zh_HK", Lang::kZhTW},
      {"ru_RU.KOI8-R", Lang::kRu},  {"ko-KR", Lang::kKo},         {"fr_CA@euro", Lang::kFr},
      {"C", std::nullopt},          {"POSIX", std::nullopt},      {"nl_NL.UTF-8", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : system) EXPECT_EQ(LangOfSystemLocale(c.name), c.lang) << c.name;
  EXPECT_EQ(LangOfGameLocale("deDE"), Lang::kDe);
  // Upper and lower case are the same in a game locale.
  EXPECT_EQ(LangOfGameLocale("ZHTW"), Lang::kZhTW);
  EXPECT_EQ(LangOfGameLocale("enGB"), Lang::kEn);
  EXPECT_EQ(LangOfGameLocale("esMX"), Lang::kEsMX);
  EXPECT_EQ(LangOfGameLocale("xxXX"), std::nullopt);
}

TEST(LanguageTest, TextLocaleOfConfigWtf) {
  EXPECT_EQ(TextLocaleOf("SET portal \"EU\"\r\nSET textLocale \"deDE\"\r\nSET audioLocale "
                         "\"enUS\"\r\n"),
            "deDE");
  // The second line decides, and it needs no line break at its end.
  EXPECT_EQ(TextLocaleOf("set TEXTLOCALE frFR\nSET textLocale \"ruRU\""), "ruRU");
  // The name must match as a whole: neither a longer one nor another setting counts.
  EXPECT_EQ(TextLocaleOf("SET textLocaleX \"deDE\"\nSET audioLocale \"deDE\"\n"), std::nullopt);
  EXPECT_EQ(TextLocaleOf(""), std::nullopt);
}

TEST(LanguageTest, ChoiceOrder) {
  const std::vector<GameLocale> none;
  const std::vector<GameLocale> german{{"deDE", 100}};
  // Two installations: the most recently changed file decides, and one
  // naming a language we do not have counts for nothing.
  const std::vector<GameLocale> disagreeing{{"frFR", 300}, {"koKR", 200}, {"xxXX", 900}};
  const std::vector<std::string> russianSystem{"ru_RU.UTF-8"};
  const std::vector<std::string> unknownSystem{"C", "nl_NL"};
  struct Case {
    const char* what;
    std::string chosen;
    // References, so the vectors above must outlive cases. The list written out in one row is a
    // temporary that lives as long as the array.
    const std::vector<GameLocale>& game;
    const std::vector<std::string>& system;
    Lang want;
  } cases[] = {
      {"the player's choice first", "zh_TW", german, russianSystem, Lang::kZhTW},
      {"English chosen on a German game", "en", german, russianSystem, Lang::kEn},
      {"then the game's setting", "", german, russianSystem, Lang::kDe},
      {"an unknown choice is Automatic", "xx", german, russianSystem, Lang::kDe},
      {"installations disagree: the newest", "", disagreeing, russianSystem, Lang::kFr},
      {"then the system's", "", none, russianSystem, Lang::kRu},
      {"the system's first known one", "", none, {"C", "nl", "pt_BR"}, Lang::kPtBR},
      {"else English", "", none, unknownSystem, Lang::kEn},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseLanguage(c.chosen, c.game, c.system), c.want) << c.what;
  }
}

}  // namespace
}  // namespace bv
