// The translations compiled into the program: one catalog per language but
// English, generated at build time from po/<code>.po (po_to_cpp.py). Lookups
// are by the English text; an entry missing or marked fuzzy in the PO file
// is not in the table, so its English text shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "text/language.h"

namespace bv {

struct CatalogEntry {
  const char* msgid;         // the English text (the singular of a plural entry)
  const char* const* forms;  // the translation's forms, `count` of them
  int count;                 // 1 for a plain entry; the language's nplurals for a plural one
};

struct Catalog {
  const char* code;                       // as LangInfo::code
  int nplurals;                           // from the PO header's Plural-Forms
  std::span<const CatalogEntry> entries;  // sorted by msgid, bytewise
};

// Every compiled catalog (generated).
std::span<const Catalog> Catalogs();

// The catalog for lang; nullptr for English and a language without one.
const Catalog* CatalogOf(Lang lang);

// The translation of msgid in lang, or msgid itself.
const char* Translate(Lang lang, const char* msgid);
// The form of a plural entry for count n in lang; English's rule over
// singular and plural when there is no translation.
const char* TranslatePlural(Lang lang, const char* singular, const char* plural, int64_t n);

}  // namespace bv
