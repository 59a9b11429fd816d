#include "discovery/steam_libraries.h"

#include <optional>

#include "base/ascii.h"

namespace bv {
namespace {

// Nesting deeper than Steam ever writes is taken for a damaged file.
constexpr int kMaxDepth = 16;

struct Token {
  enum Kind { kText, kOpen, kClose, kEnd } kind = kEnd;
  std::string text;
};

class Lexer {
 public:
  explicit Lexer(std::string_view in) : in_(in) {}

  // The next token; nothing when the text is malformed.
  std::optional<Token> Next() {
    for (;;) {
      skipSpace();
      if (pos_ >= in_.size()) return Token{Token::kEnd, {}};
      char c = in_[pos_];
      if (c == '{') return ++pos_, Token{Token::kOpen, {}};
      if (c == '}') return ++pos_, Token{Token::kClose, {}};
      if (c == '"') return quoted();
      std::string word = bare();
      // "[$CONDITION]" after a value selects a platform; it carries no data here.
      if (word.starts_with('[')) continue;
      return Token{Token::kText, std::move(word)};
    }
  }

 private:
  void skipSpace() {
    while (pos_ < in_.size()) {
      char c = in_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++pos_;
      } else if (in_.substr(pos_).starts_with("//")) {
        size_t nl = in_.find('\n', pos_);
        pos_ = nl == std::string_view::npos ? in_.size() : nl + 1;
      } else {
        return;
      }
    }
  }

  std::optional<Token> quoted() {
    std::string text;
    for (++pos_; pos_ < in_.size(); ++pos_) {
      char c = in_[pos_];
      if (c == '"') {
        ++pos_;
        return Token{Token::kText, std::move(text)};
      }
      if (c == '\\' && pos_ + 1 < in_.size()) {
        char e = in_[++pos_];
        text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      } else {
        text += c;
      }
    }
    return std::nullopt;  // no closing quote
  }

  std::string bare() {
    size_t start = pos_;
    while (pos_ < in_.size()) {
      char c = in_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '{' || c == '}' || c == '"')
        break;
      ++pos_;
    }
    return std::string(in_.substr(start, pos_ - start));
  }

  std::string_view in_;
  size_t pos_ = 0;
};

// Reads one block's pairs up to its closing brace (or the end of the text at
// depth 0). at_list: the pairs are the library list itself; in_library: the
// pairs are one library's block. Gives false when the text is malformed.
bool readBlock(Lexer& lex, int depth, bool at_list, bool in_library,
               std::vector<std::string>& out) {
  if (depth > kMaxDepth) return false;
  for (;;) {
    std::optional<Token> key = lex.Next();
    if (!key) return false;
    if (key->kind == Token::kEnd) return depth == 0;
    if (key->kind == Token::kClose) return depth > 0;
    if (key->kind != Token::kText) return false;
    std::optional<Token> value = lex.Next();
    if (!value) return false;
    if (value->kind == Token::kText) {
      if ((at_list && IsAsciiNumber(key->text)) ||
          (in_library && EqualsIgnoringAsciiCase(key->text, "path"))) {
        if (!value->text.empty()) out.push_back(std::move(value->text));
      }
    } else if (value->kind == Token::kOpen) {
      bool list = depth == 0 && EqualsIgnoringAsciiCase(key->text, "libraryfolders");
      if (!readBlock(lex, depth + 1, list, at_list, out)) return false;
    } else {
      return false;
    }
  }
}

}  // namespace

std::vector<std::string> SteamLibraryFolders(std::string_view vdf) {
  std::vector<std::string> folders;
  Lexer lex(vdf);
  if (!readBlock(lex, 0, false, false, folders)) return {};
  return folders;
}

}  // namespace bv
