// Texts a player reads: Tr("English text") gives it in the program's
// current language. The source texts are found by xgettext through these
// names (scripts/update-po: Tr, TrN's first two arguments, N_), so call them
// with a string literal; N_ only marks a text that is translated elsewhere.
// Formats use printf's %s and %d, or %1$s to reorder; Fmt fills them in.
// The log stays English: never pass its texts through here.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "text/language.h"

#define N_(text) text

namespace bv {

// The language texts are shown in; English until set. Any task.
Lang CurrentLanguage();
void SetCurrentLanguage(Lang lang);

std::string Tr(const char* msgid);
// The form for count n of a text with plural forms (the count is not filled in).
std::string TrN(const char* singular, const char* plural, int64_t n);

// The format with its placeholders filled in order: %s and %d take the next
// argument, %N$s or %N$d the Nth, %% is a percent sign. A placeholder without
// its argument stays as it is.
std::string Fmt(std::string_view format, std::initializer_list<std::string_view> args);

}  // namespace bv
