#include "discovery/wine_registry.h"

#include <optional>

#include "base/ascii.h"

namespace bv {
namespace {

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";
constexpr std::string_view kKeys[] = {
    "Software\\Wow6432Node\\Blizzard Entertainment\\World of Warcraft",
    "Software\\Blizzard Entertainment\\World of Warcraft",
};
constexpr std::string_view kValueName = "InstallPath";

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 code units as UTF-8; nothing when a surrogate is unpaired, since such
// a name cannot be a path on this side.
std::optional<std::string> utf16ToUtf8(const std::u16string& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
        return std::nullopt;
      }
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return std::nullopt;
    }
    appendUtf8(out, c);
  }
  return out;
}

// Reads an escaped string up to the unescaped delimiter, as Wine reads it back:
// \a \b \e \f \n \r \t \v, \x with up to four hex digits and \ with up to three
// octal digits give one UTF-16 unit; any other escaped character stands for
// itself; other bytes are single units. Advances text past the delimiter.
// Nothing when the delimiter never comes.
std::optional<std::string> readEscaped(std::string_view& text, char delim) {
  std::u16string units;
  size_t i = 0;
  while (i < text.size() && text[i] != delim) {
    unsigned char c = static_cast<unsigned char>(text[i++]);
    if (c != '\\') {
      units += static_cast<char16_t>(c);
      continue;
    }
    if (i >= text.size()) return std::nullopt;
    char e = text[i++];
    switch (e) {
      case 'a':
        units += u'\a';
        break;
      case 'b':
        units += u'\b';
        break;
      case 'e':
        units += u'\x1b';
        break;
      case 'f':
        units += u'\f';
        break;
      case 'n':
        units += u'\n';
        break;
      case 'r':
        units += u'\r';
        break;
      case 't':
        units += u'\t';
        break;
      case 'v':
        units += u'\v';
        break;
      case 'x': {
        unsigned v = 0;
        int n = 0;
        for (; n < 4 && i < text.size() && IsAsciiHexDigit(text[i]); ++n)
          v = v * 16 + static_cast<unsigned>(AsciiHexValue(text[i++]));
        units += n == 0 ? u'x' : static_cast<char16_t>(v);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          unsigned v = static_cast<unsigned>(e - '0');
          for (int n = 1; n < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++n) {
            v = v * 8 + static_cast<unsigned>(text[i++] - '0');
          }
          units += static_cast<char16_t>(v);
        } else {
          units += static_cast<char16_t>(static_cast<unsigned char>(e));
        }
    }
  }
  if (i >= text.size()) return std::nullopt;
  text.remove_prefix(i + 1);
  return utf16ToUtf8(units);
}

// The index into kKeys of a "[key] stamp" header line, if it is one of them.
std::optional<size_t> gameKeyIndex(std::string_view line) {
  line.remove_prefix(1);  // '['
  std::optional<std::string> name = readEscaped(line, ']');
  if (!name) return std::nullopt;
  for (size_t k = 0; k < std::size(kKeys); ++k) {
    if (EqualsIgnoringAsciiCase(*name, kKeys[k])) return k;
  }
  return std::nullopt;
}

// The path of an "InstallPath"=... line; nothing for any other line or type.
std::optional<std::string> installPathOf(std::string_view line) {
  line.remove_prefix(1);  // '"'
  std::optional<std::string> name = readEscaped(line, '"');
  if (!name || !EqualsIgnoringAsciiCase(*name, kValueName)) return std::nullopt;
  if (line.empty() || line.front() != '=') return std::nullopt;
  line.remove_prefix(1);
  bool expandable = line.starts_with("str(2):");
  if (expandable) line.remove_prefix(7);
  if (line.empty() || line.front() != '"') return std::nullopt;
  line.remove_prefix(1);
  std::optional<std::string> value = readEscaped(line, '"');
  if (!value) return std::nullopt;
  // Registry strings end at their first null, as the system reads them.
  if (size_t nul = value->find('\0'); nul != std::string::npos) value->resize(nul);
  if (value->empty() || (expandable && value->find('%') != std::string::npos)) return std::nullopt;
  return value;
}

}  // namespace

std::vector<std::string> InstallPathsFromWineRegistry(std::string_view system_reg) {
  if (!system_reg.starts_with(kHeader)) return {};
  std::optional<std::string> found[std::size(kKeys)];
  std::optional<size_t> key;  // the game key the current section belongs to
  // Only section headers and the values of the two game keys are looked at;
  // the file is large and sorted by key, so the scan stays a plain line walk.
  for (size_t pos = 0; pos < system_reg.size();) {
    size_t end = system_reg.find('\n', pos);
    if (end == std::string_view::npos) end = system_reg.size();
    std::string_view line = system_reg.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.front() == '[') {
      key = gameKeyIndex(line);
    } else if (key && line.front() == '"' && !found[*key]) {
      found[*key] = installPathOf(line);
    }
  }
  std::vector<std::string> paths;
  for (std::optional<std::string>& p : found) {
    if (p) paths.push_back(std::move(*p));
  }
  return paths;
}

}  // namespace bv
