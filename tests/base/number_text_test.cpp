/*
 * Doubles are written with the shortest digits that identify them, in three notations: plain,
 * JSON's mix of plain and exponent, and exponent throughout. One table drives the first two, and
 * its plain texts are also parsed back and compared bit for bit with the input.
 */
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "base/json_writer.h"

namespace bv {
namespace {

// head, then `zeros` zeros, then tail.
std::string Pad(std::string_view head, size_t zeros, std::string_view tail = "") {
  // Pad("0.", 323, "5") spells out 5e-324 as "0.", 323 zeros and the 5, 326 characters in all.
  std::string out(head);
  out.append(zeros, '0');
  out += tail;
  return out;
}

std::string Plain(double v) {
  std::string out;
  AppendPlainNumber(out, v);
  return out;
}

// Meant for finite values, as the append reports failure for infinity and NaN.
std::string Json(double v) {
  std::string out;
  EXPECT_TRUE(AppendJsonNumber(out, v));
  return out;
}

// The expected texts were made once by Python, independently of this code:
// plain is format(Decimal(repr(x)).normalize(), 'f'), json is that when x is 0
// or 1e-6 <= |x| < 1e21 and format(Decimal(repr(x)).normalize(), 'e')
// otherwise; the longest run of zeros in a long text was then written with Pad().
TEST(NumberTextTest, ShortestDigitsInPlainAndJsonNotation) {
  // Neighbouring rows pin the edges of the JSON switch: 9.999999999999999e20 and 1e21 at the top,
  // 1e-6 and 9.999999999999997e-7 at the bottom. Above 2^53 doubles lie at least 2 apart, so the
  // shortest digits need not be the exact value: 2^60 is 1152921504606846976 but is written
  // 1152921504606847000, which still reads back as 2^60.
  struct Case {
    double in;
    std::string plain, json;
  } cases[] = {
      {0.0, "0", "0"},
      {-0.0, "-0", "-0"},
      {0x1p53 - 1, "9007199254740991", "9007199254740991"},
      {-(0x1p53 - 1), "-9007199254740991", "-9007199254740991"},
      {-42.0, "-42", "-42"},
      {0x1p53, "9007199254740992", "9007199254740992"},
      {0x1p53 + 2, "9007199254740994", "9007199254740994"},
      {0x1p53 + 4, "9007199254740996", "9007199254740996"},
      {0x1p54 + 4, "18014398509481988", "18014398509481988"},
      {1e16, "10000000000000000", "10000000000000000"},
      {1e17, "100000000000000000", "100000000000000000"},
      {1e18, "1000000000000000000", "1000000000000000000"},
      {1e19, "10000000000000000000", "10000000000000000000"},
      {1e20, "100000000000000000000", "100000000000000000000"},
      {9.999999999999999e20, "999999999999999900000", "999999999999999900000"},
      {1e21, "1000000000000000000000", "1e+21"},
      {1e22, "10000000000000000000000", "1e+22"},
      {1e23, "100000000000000000000000", "1e+23"},
      {12345678901234567890.0, "12345678901234567000", "12345678901234567000"},
      {0x1p60, "1152921504606847000", "1152921504606847000"},
      {0x1p64, "18446744073709552000", "18446744073709552000"},
      {-0x1p60, "-1152921504606847000", "-1152921504606847000"},
      {1e40, Pad("1", 40), "1e+40"},
      {1e100, Pad("1", 100), "1e+100"},
      {1e308, Pad("1", 308), "1e+308"},
      {1.7976931348623157e308, Pad("17976931348623157", 292), "1.7976931348623157e+308"},
      {2.2250738585072014e-308, Pad("0.", 307, "22250738585072014"), "2.2250738585072014e-308"},
      {1e-310, Pad("0.", 309, "1"), "1e-310"},
      {5e-324, Pad("0.", 323, "5"), "5e-324"},
      {-5e-324, Pad("-0.", 323, "5"), "-5e-324"},
      {0.1, "0.1", "0.1"},
      {0.30000000000000004, "0.30000000000000004", "0.30000000000000004"},
      {1.0 / 3, "0.3333333333333333", "0.3333333333333333"},
      {-1.5, "-1.5", "-1.5"},
      {123456789.125, "123456789.125", "123456789.125"},
      {1e-6, "0.000001", "0.000001"},
      {9.999999999999997e-7, "0.0000009999999999999997", "9.999999999999997e-7"},
      {1e-7, "0.0000001", "1e-7"},
      {-2.5e-7, "-0.00000025", "-2.5e-7"},
      {-1e21, "-1000000000000000000000", "-1e+21"},
  };
  // Failures are labelled with the JSON text because the plain one can run to more than 300
  // characters.
  for (const Case& c : cases) {
    EXPECT_EQ(Plain(c.in), c.plain) << c.json;
    EXPECT_EQ(Json(c.in), c.json) << c.json;
    // The plain text reads back to the very same double, sign included.
    double back = 1;
    // This parses the expected text, which the check above has already tied to the output. A
    // pointer at its end means the whole text was taken as one number.
    auto res = std::from_chars(c.plain.data(), c.plain.data() + c.plain.size(), back);
    EXPECT_EQ(res.ptr, c.plain.data() + c.plain.size()) << c.json;
    // The bytes are compared because -0.0 == 0.0 is true, so a lost sign would go unnoticed with
    // ==.
    EXPECT_EQ(std::memcmp(&back, &c.in, sizeof back), 0) << c.json;
  }
}

// The exponent has a sign and no padding, and is written even when it is zero: 5.0 gives 5e+0,
// while -1234.5 moves the point three places to give -1.2345e+3.
TEST(NumberTextTest, ExponentNotation) {
  std::pair<double, std::string_view> cases[] = {
      {0.0, "0e+0"}, {5.0, "5e+0"}, {-1234.5, "-1.2345e+3"}, {1e-7, "1e-7"}, {1e100, "1e+100"},
  };
  for (auto [in, want] : cases) {
    std::string out = "x";  // appends, keeps what was there
    AppendExponentNumber(out, in);
    EXPECT_EQ(std::string_view(out).substr(1), want);
    EXPECT_EQ(out[0], 'x');
  }
}

}  // namespace
}  // namespace bv
