// Random SavedVariables files in the data form the game writes, with every
// lexical form the direct reader handles. Deterministic for a seed.
#pragma once

#include <cstdint>
#include <string>

namespace bv::savedvars::testing {

// Builds random Lua-style assignments as input for a reader. File writes one to four statements
// and passes each value to value, which picks number, string or table; table calls value again one
// level deeper until maxDepth is reached. Between tokens, space adds blanks, line breaks or
// comments. Every choice draws on one shared state, so the text depends on the seed, the Shape and
// the order of the draws: adding or moving a pick changes what a known seed gives, and a second
// call of File continues the sequence.
struct Shape {
  int maxDepth = 5;       // table nesting below a global
  int maxItems = 8;       // fields per table, usually
  int bigTableOdds = 20;  // 1 in this many tables has 40..130 fields
};

class DataFormGenerator {
 public:
  // An xorshift state of zero would stay zero for good. Doubling and adding one keeps it odd, even
  // on overflow: seed 0 starts at 1.
  explicit DataFormGenerator(uint64_t seed, Shape shape = Shape())
      : state_(seed * 2 + 1), shape_(shape) {}

  std::string File() {
    std::string out;
    int statements = 1 + pick(4);
    for (int i = 0; i < statements; ++i) {
      space(out);
      // X comes up 1 time in 4, Other_1 1 in 8 and BrisvaneDB 5 in 8, so one file often assigns
      // the same global twice.
      out += pick(4) == 0 ? "X" : pick(6) == 0 ? "Other_1" : "BrisvaneDB";
      space(out);
      out += '=';
      space(out);
      // A global becomes nil only here, as value writes no nil at depth 0.
      if (pick(10) == 0) {
        out += "nil";
      } else {
        value(out, 0);
      }
      if (pick(3) == 0) out += ';';
      out += pick(2) ? "\n" : "\r\n";
    }
    return out;
  }

 private:
  uint32_t next() {  // xorshift64*
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    // Takes the upper half of the product, whose bits are better mixed than the lower ones.
    return static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1DULL) >> 32);
  }
  // Gives 0 to n - 1. n must be above zero, so bigTableOdds must be at least 1 and maxItems at
  // least 0.
  int pick(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }

  void space(std::string& out) {
    switch (pick(12)) {
      case 0:
        out += "\t";
        break;
      case 1:
        // The line break belongs to the comment; without it the next token would be swallowed.
        out += " -- note [1]\n";
        break;
      case 2:
        out += "--[[ long\r\n comment ]]";
        break;
      case 3:
        // A comment of level 2: the shorter closings inside are plain text, and only the one with
        // two equals signs ends it.
        out += "--[==[ ]] ]=] ]==] ";
        break;
      case 4:
        out += "\f\v ";
        break;
      case 5:
        out += "\n\t\t";
        break;
      case 6:
        out += "--\n";
        break;
      default:
        if (pick(2)) out += ' ';
        break;
    }
  }

  void number(std::string& out) {
    // Edge cases of number reading: 1e999 overflows to infinity, 2e-324 rounds to zero, and
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. The minus signs in "- -2" stand
    // apart because two together would start a comment.
    static const char* const kFixed[] = {"0",
                                         "-0",
                                         "0.0",
                                         "- 0",
                                         "1",
                                         "1.0",
                                         "2",
                                         "3",
                                         "50",
                                         "51",
                                         "-1",
                                         "- -2",
                                         "1e21",
                                         "1e-7",
                                         "0.1",
                                         ".5",
                                         "5.",
                                         "1E2",
                                         "2.5e+3",
                                         "2.5e-3",
                                         "0x10",
                                         "0XfF",
                                         "0xABCDEF0123456789",
                                         "1e999",
                                         "-1e999",
                                         "2e-324",
                                         "4.9e-324",
                                         "123456789012345678901234567890",
                                         "9007199254740993",
                                         "0.30000000000000004",
                                         "1.7976931348623157e308"};
    switch (pick(4)) {
      case 0:
        out += kFixed[pick(sizeof kFixed / sizeof *kFixed)];
        return;
      case 1:
        // Gives -5 to 54, so zero and negative numbers turn up as well.
        out += std::to_string(pick(60) - 5);
        return;
      case 2:
        out += std::to_string(next() % 200000);
        return;  // item numbers
      default: {
        out += std::to_string(next() % 100000);
        out += '.';
        out += std::to_string(next() % 1000);
        return;
      }
    }
  }

  void string(std::string& out) {
    // A decimal escape takes at most three digits, so \1234 is byte 123 followed by the character
    // 4. \0 can also meet the piece "1" and then reads as \01.
    static const char* const kEscapes[] = {"\\n",   "\\t",    "\\\\",           "\\\"",   "\\'",
                                           "\\065", "\\0",    "\\255",          "\\1234", "\\q",
                                           "\\\n",  "\\\r\n", "\\a\\b\\f\\v\\r"};
    static const char* const kPieces[] = {"a",        "Name-Realm",   "<&>", "\xc3\xa9",
                                          "\xff\xfe", "\xe2\x80\xa8", "1",   "x y",
                                          "]]",       "[[",           "[=["};
    switch (pick(5)) {
      case 0: {  // long bracket
        int level = pick(3);
        std::string eq(level, '=');
        out += "[" + eq + "[";
        // Lua drops a line break directly after the opening bracket, so this one must not show up
        // in the string.
        if (pick(2)) out += pick(2) ? "\n" : "\r\n";
        // The space after the lone bracket matters at level 0: without it, the string would close
        // one character early and leave a bracket over.
        out += "text\r\nmore\n\rend ] ";
        // Only text at levels 1 and 2; at level 0 it would end the string.
        if (level > 0) out += "]] [[";
        out += "]" + eq + "]";
        return;
      }
      default: {
        char quote = pick(2) ? '"' : '\'';
        out += quote;
        int pieces = pick(4);
        for (int i = 0; i < pieces; ++i) {
          if (pick(3) == 0) {
            out += kEscapes[pick(sizeof kEscapes / sizeof *kEscapes)];
          } else {
            std::string piece = kPieces[pick(sizeof kPieces / sizeof *kPieces)];
            if ((piece == "[[" || piece == "]]" || piece == "[=[") ||
                piece.find(quote) == std::string::npos) {
              out += piece;
            }
          }
        }
        out += quote;
        return;
      }
    }
  }

  void key(std::string& out) {
    switch (pick(6)) {
      case 0: {
        static const char* const kNames[] = {"a", "b", "chars", "_x", "name1", "Z"};
        out += kNames[pick(6)];
        return;
      }
      case 1:
        out += "[ ";  // "[[" would open a long string
        string(out);
        out += ']';
        return;
      case 2:
        out += pick(2) ? "[true]" : "[false]";
        return;
      case 3:
        // The text "1" must stay a different key from the number 1, which the default case often
        // writes.
        out += "[\"1\"]";
        return;
      default:
        out += '[';
        if (pick(2)) {
          // Small whole numbers make keys repeat and meet the positions of list fields. 3.0 names
          // the same key as 3.
          out += std::to_string(1 + pick(8));
          if (pick(4) == 0) out += ".0";
        } else {
          number(out);
        }
        out += ']';
        return;
    }
  }

  void value(std::string& out, int depth) {
    // At maxDepth only kinds 0 to 3 remain, none of them a table, which ends the recursion. Above
    // that, 2 of 6 kinds are tables.
    int kind = depth >= shape_.maxDepth ? pick(4) : pick(6);
    switch (kind) {
      case 0:
        number(out);
        return;
      case 1:
        string(out);
        return;
      case 2:
        out += pick(2) ? "true" : "false";
        return;
      case 3:
        // Inside a table, nil can leave a hole in a list or a key without a value.
        if (depth > 0 && pick(3) == 0) {
          out += "nil";
          return;
        }
        number(out);
        return;
      default:
        table(out, depth);
        return;
    }
  }

  void table(std::string& out, int depth) {
    out += '{';
    // The + 1 lets maxItems itself be drawn; a draw of 0 gives an empty table.
    int fields = pick(shape_.bigTableOdds) == 0 ? 40 + pick(90) : pick(shape_.maxItems + 1);
    int style = pick(3);  // 0: list, 1: keyed, 2: mixed
    for (int i = 0; i < fields; ++i) {
      space(out);
      // In the mixed style each field decides anew, so a key such as [1] can clash with a field
      // that has no key.
      if (style == 1 || (style == 2 && pick(2))) {
        key(out);
        space(out);
        out += '=';
        space(out);
      }
      value(out, depth + 1);
      // A separator is required between fields and optional after the last one, where it is left
      // out half the time.
      if (i + 1 < fields || pick(2)) out += pick(4) ? "," : ";";
    }
    space(out);
    out += '}';
  }

  uint64_t state_;
  Shape shape_;
};

}  // namespace bv::savedvars::testing
