/*
 * Covers the helpers that append JSON strings and numbers, and the JsonWriter that builds a
 * document from a sequence of calls. One sample document is written twice, compact and with an
 * indent of two, so that the two results differ in layout alone.
 */
#include "base/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace bv {
namespace {

std::string Str(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

// For finite values only: a refused number is recorded as a test failure, and the test goes on.
std::string Num(double v) {
  std::string out;
  EXPECT_TRUE(AppendJsonNumber(out, v));
  return out;
}

TEST(JsonWriterTest, StringEscapes) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"plain", R"("plain")"},
      {"\x7f ~", "\"\x7f ~\""},  // the ends of the printable range
      {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
      {"q\"\\", R"("q\"\\")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string_view("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
      {"\u00e9\u20ac\U0001F600", "\"\u00e9\u20ac\U0001F600\""},
      {"\u2028x\u2029", R"("\u2028x\u2029")"},
      {"\u0085\u2027\u202a", "\"\u0085\u2027\u202a\""},  // their neighbours and C1 as they are
      {"a\xff"
       "b",
       R"("a\ufffdb")"},                                      // stray byte
      {"\xc3", R"("\ufffd")"},                                // cut sequence
      {"\xc0\xaf", R"("\ufffd\ufffd")"},                      // overlong
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},            // surrogate
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(Str(c.in), c.want) << c.want;
}

TEST(JsonWriterTest, NumbersShortestWithNotationSwitch) {
  struct Case {
    double in;
    std::string_view want;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {12345, "12345"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-10, "1.5e-10"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {-2.5e300, "-2.5e+300"},
      {1e-300, "1e-300"},
      {123456789.125, "123456789.125"},
      {9007199254740993.0, "9007199254740992"},
  };
  // Plain notation runs from 1e-6 up to but not including 1e21. The last row is 2^53 + 1, which no
  // double can hold, so the literal is already 9007199254740992 when it gets here.
  for (const Case& c : cases) EXPECT_EQ(Num(c.in), c.want) << c.want;
  std::string out;
  // JSON has no infinity or NaN: the append must return false and leave the output untouched.
  EXPECT_FALSE(AppendJsonNumber(out, std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(AppendJsonNumber(out, std::nan("")));
  EXPECT_EQ(out, "");
}

// Inside an object each value needs a Key call first; array elements take none. Commas and line
// breaks are left to the writer.
void WriteSample(JsonWriter& w) {
  w.BeginObject();
  w.Key("a");
  w.Int(1);
  w.Key("list");
  w.BeginArray();
  w.Bool(true);
  w.Null();
  w.BeginObject();
  w.EndObject();
  w.EndArray();
  w.Key("empty");
  w.BeginArray();
  w.EndArray();
  w.Key("raw");
  // Raw text goes in verbatim, so it stays compact in the indented layout too.
  w.Raw(R"({"x":[1,2]})");
  w.Key("s");
  w.String("<");
  w.EndObject();
}

TEST(JsonWriterTest, CompactAndIndentedLayouts) {
  JsonWriter compact;
  WriteSample(compact);
  EXPECT_EQ(compact.Take(),
            R"({"a":1,"list":[true,null,{}],"empty":[],"raw":{"x":[1,2]},"s":"\u003c"})");

  JsonWriter indented(2);
  WriteSample(indented);
  EXPECT_EQ(indented.Take(), R"({
  "a": 1,
  "list": [
    true,
    null,
    {}
  ],
  "empty": [],
  "raw": {"x":[1,2]},
  "s": "\u003c"
})");
}

}  // namespace
}  // namespace bv
