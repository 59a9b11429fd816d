/*
 * Finds translations by the English text and falls back to that text. Both translating functions
 * go through find, which searches the table that CatalogOf picks by language code.
 */
#include "text/catalog.h"

#include <algorithm>
#include <cstring>

namespace bv {
namespace {

const CatalogEntry* find(Lang lang, const char* msgid) {
  const Catalog* c = CatalogOf(lang);
  if (c == nullptr) return nullptr;
  // The binary search needs the table sorted in strcmp's byte order; otherwise existing entries
  // are missed.
  auto it = std::lower_bound(
      c->entries.begin(), c->entries.end(), msgid,
      [](const CatalogEntry& e, const char* id) { return std::strcmp(e.msgid, id) < 0; });
  if (it == c->entries.end() || std::strcmp(it->msgid, msgid) != 0) return nullptr;
  return &*it;
}

}  // namespace

const Catalog* CatalogOf(Lang lang) {
  if (lang == Lang::kEn) return nullptr;
  const char* code = InfoOf(lang).code;
  for (const Catalog& c : Catalogs()) {
    if (std::strcmp(c.code, code) == 0) return &c;
  }
  return nullptr;
}

const char* Translate(Lang lang, const char* msgid) {
  const CatalogEntry* e = find(lang, msgid);
  return e != nullptr && e->count == 1 ? e->forms[0] : msgid;
}

const char* TranslatePlural(Lang lang, const char* singular, const char* plural, int64_t n) {
  const CatalogEntry* e = find(lang, singular);
  // A plain entry has one form, so where the language needs two it is passed over for the English
  // rule.
  if (e != nullptr && e->count == PluralCount(lang)) {
    const int i = PluralIndex(lang, n);
    if (i < e->count) return e->forms[i];
  }
  return PluralIndex(Lang::kEn, n) == 0 ? singular : plural;
}

}  // namespace bv
