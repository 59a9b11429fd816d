#include "base/number_text.h"

#include <charconv>
#include <cstdint>
#include <string_view>

namespace bv {
namespace {

constexpr double kExactWhole = 9007199254740992.0;  // 2^53

// A finite double as sign, significant digits d1 d2 d3 ... and the power of
// ten of d1, so that the value is d1.d2d3... * 10^exponent.
struct Decimal {
  bool negative = false;
  char digits[20] = {};  // at most 17 significant digits for a double
  size_t count = 0;
  int exponent = 0;
};

// Shortest scientific text from to_chars ("-1.2345e+19"), taken apart.
// Returns false for what is not finite.
bool ToDecimal(double value, Decimal& d) {
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (res.ec != std::errc()) return false;
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  size_t e = text.find('e');
  if (e == std::string_view::npos) return false;  // "inf", "nan"
  size_t i = 0;
  if (text[0] == '-') {
    d.negative = true;
    i = 1;
  }
  for (; i < e; ++i) {
    if (text[i] == '.') continue;
    if (d.count == sizeof d.digits) return false;
    d.digits[d.count++] = text[i];
  }
  size_t exp_start = e + 1;
  if (exp_start < text.size() && text[exp_start] == '+') ++exp_start;
  auto exp = std::from_chars(text.data() + exp_start, text.data() + text.size(), d.exponent);
  return exp.ec == std::errc() && d.count > 0;
}

// What to_chars writes for a non-finite value, for callers that broke the
// precondition: better visible nonsense than nothing.
void AppendRaw(std::string& out, double value) {
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

}  // namespace

void AppendPlainNumber(std::string& out, double value) {
  // Whole numbers below 2^53 are exact, so their shortest digits are the
  // integer's own: most numbers in saved data take this way. Zero keeps the
  // general way for its sign.
  if (value != 0 && value > -kExactWhole && value < kExactWhole) {
    auto whole = static_cast<int64_t>(value);
    if (static_cast<double>(whole) == value) {
      char buf[24];
      auto res = std::to_chars(buf, buf + sizeof buf, whole);
      out.append(buf, res.ptr);
      return;
    }
  }
  Decimal d;
  if (!ToDecimal(value, d)) return AppendRaw(out, value);
  std::string_view digits(d.digits, d.count);
  if (d.negative) out += '-';
  // Digits before the decimal point: exponent + 1 (zero or less when the
  // value is below 1).
  long whole = static_cast<long>(d.exponent) + 1;
  if (whole <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-whole), '0');
    out += digits;
  } else if (static_cast<size_t>(whole) >= digits.size()) {
    out += digits;
    out.append(static_cast<size_t>(whole) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<size_t>(whole));
    out += '.';
    out += digits.substr(static_cast<size_t>(whole));
  }
}

void AppendExponentNumber(std::string& out, double value) {
  Decimal d;
  if (!ToDecimal(value, d)) return AppendRaw(out, value);
  if (d.negative) out += '-';
  out += d.digits[0];
  if (d.count > 1) {
    out += '.';
    out.append(d.digits + 1, d.count - 1);
  }
  out += d.exponent < 0 ? "e-" : "e+";
  char buf[8];
  auto res = std::to_chars(buf, buf + sizeof buf, d.exponent < 0 ? -d.exponent : d.exponent);
  out.append(buf, res.ptr);
}

}  // namespace bv
