#include "savedvars/data_lexer.h"

#include <gtest/gtest.h>

namespace bv::savedvars {
namespace {

struct Punctuation {
  char c;
  Token token;
};
constexpr Punctuation kPunctuation[] = {
    {'[', Token::kOpenBracket}, {']', Token::kCloseBracket}, {'{', Token::kOpenBrace},
    {'}', Token::kCloseBrace},  {',', Token::kComma},        {';', Token::kSemicolon},
    {'=', Token::kAssign},
};

TEST(DataLexerTest, SkipReadsAPunctuationOnlyWhereNextWould) {
  // Sources that begin with each punctuation, with what only looks like one,
  // and with spaces, comments and the end before it. Skip may leave a
  // punctuation to Next (after a comment), but never reads one Next would
  // not.
  const char* sources[] = {
      "[",       "[1]",    "[[s]]",  "[=[s]=]", "[==[s]==]", "[=", "]",        "]]",
      "{",       "}",      ",",      ";",       "=",         "==", "= =",      "=1",
      "\t\n [x", " \r\n=", "--c\n,", "",        " ",         "-",  "--[[c]]}",
  };
  for (const char* source : sources) {
    for (const auto& [c, token] : kPunctuation) {
      DataLexer skipping(source);
      DataLexer reading(source);
      const bool skipped = skipping.Skip(c);
      const bool read = reading.Next() == token;
      EXPECT_TRUE(!skipped || read) << "'" << source << "' skip '" << c << "'";
      if (!skipped) skipping.Next();
      // Either way the two lexers go on alike.
      EXPECT_EQ(skipping.offset(), reading.offset()) << "'" << source << "' skip '" << c << "'";
      EXPECT_EQ(skipping.Next(), reading.Next()) << "'" << source << "' skip '" << c << "'";
    }
  }
}

}  // namespace
}  // namespace bv::savedvars
