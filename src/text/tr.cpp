/*
 * Keeps the program's language in one atomic value, which Tr and TrN read afresh on each call
 * before they pass the lookup on. A string already returned therefore stays in its old language
 * after a change. Fmt does not depend on the language.
 */
#include "text/tr.h"

#include <atomic>
#include <vector>

#include "text/catalog.h"

namespace bv {
namespace {

std::atomic<Lang> current{Lang::kEn};

}  // namespace

Lang CurrentLanguage() { return current.load(); }

void SetCurrentLanguage(Lang lang) { current.store(lang); }

std::string Tr(const char* msgid) { return Translate(CurrentLanguage(), msgid); }

std::string TrN(const char* singular, const char* plural, int64_t n) {
  return TranslatePlural(CurrentLanguage(), singular, plural, n);
}

std::string Fmt(std::string_view format, std::initializer_list<std::string_view> args) {
  const std::vector<std::string_view> arg(args);
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    if (format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // %N$s: a position of one or two digits.
    size_t at = i + 1, index = next;
    bool positional = false;
    // "%2$s" gives n = 2, so index is 1 and `at` moves on to the 's'; next stays put, so
    // positional placeholders use up no argument of the plain ones.
    if (at < format.size() && format[at] >= '1' && format[at] <= '9') {
      size_t n = 0, j = at;
      while (j < format.size() && j < at + 2 && format[j] >= '0' && format[j] <= '9') {
        n = n * 10 + static_cast<size_t>(format[j] - '0');
        ++j;
      }
      if (j < format.size() && format[j] == '$') {
        positional = true;
        index = n - 1;
        at = j + 1;
      }
    }
    if (at < format.size() && (format[at] == 's' || format[at] == 'd') && index < arg.size()) {
      out += arg[index];
      if (!positional) ++next;
      i = at;
    } else {
      // Only the '%' is written here; the loop then copies the characters after it as plain text.
      out += '%';
    }
  }
  return out;
}

}  // namespace bv
