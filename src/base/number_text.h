// Decimal text for doubles: the shortest digits that read back to the same
// double (fewest digits, and of those the nearest to the value), laid out in
// one of two notations. The exact binary expansion is never written: the
// double nearest 2^60 gives 1152921504606847000, not ...976.
#pragma once

#include <string>

namespace bv {

// Plain positional notation, padded with zeros where the exponent goes past
// the digits: 1e21 gives a 1 and 21 zeros, 1e-7 gives "0.0000001", -0 gives
// "-0". A subnormal takes some 330 characters. The value must be finite.
void AppendPlainNumber(std::string& out, double value);

// Exponent notation with a signed exponent and no leading zeros in it:
// "1e+21", "-2.5e-7", "0e+0". The value must be finite.
void AppendExponentNumber(std::string& out, double value);

}  // namespace bv
