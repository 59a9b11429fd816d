/*
 * SHA-256 digests are compared with known hex strings for one shared list of inputs. The list is
 * hashed in single calls with acceleration on and off, then in pieces through Update and Finish,
 * so all these routes must agree. A last input covers high bytes and an embedded NUL.
 */
#include "base/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bv {
namespace {

// The input owns its bytes, as some are built at run time; hex points to a string literal and
// needs no owner.
struct Vector {
  std::string input;
  const char* hex;
};

// The published FIPS 180-4 examples, plus lengths around the padding
// boundaries (55/56 bytes: the length still fits in / spills out of the last
// block; 64, 65, 119: block edges).
std::vector<Vector> Vectors() {
  // Padding adds one byte and an 8-byte length to fill 64-byte blocks: 55 + 1 + 8 = 64 fits one
  // block, 56 needs a second, and 119 = 64 + 55 fills two exactly.
  return {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmn"
       "opqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
      {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
      {std::string(63, 'x'), "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
      {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
      {std::string(65, 'x'), "9537c5fdf120482f7d58d25e9ed583f52c02b4e304ea814db1633ad565aed7e9"},
      {std::string(119, 'x'), "000b48d4edf0fa7bee3c6236ecd2785baa5db4eeb8bb54341b029e0d9fa5fb0c"},
  };
}

TEST(Sha256Test, KnownVectors) {
  for (bool accelerated : {true, false}) {
    SetSha256AccelerationForTesting(accelerated);
    for (const Vector& v : Vectors()) {
      EXPECT_EQ(Sha256Hex(v.input), v.hex) << "length " << v.input.size() << " " << accelerated;
    }
  }
  // The setting belongs to no hash object and would last beyond this test, so it is turned on
  // again.
  SetSha256AccelerationForTesting(true);
}

TEST(Sha256Test, PiecesGiveTheSameDigestAsOneCall) {
  for (const Vector& v : Vectors()) {
    // Sizes just under, at and over the 64-byte block make pieces begin and end at different
    // places within a block.
    for (size_t piece : {1, 3, 63, 64, 65, 1000}) {
      Sha256 hash;
      for (size_t at = 0; at < v.input.size(); at += piece) {
        // substr shortens the last piece to what is left. Empty input makes no Update call, and
        // Finish must still give its digest.
        hash.Update(std::string_view(v.input).substr(at, piece));
      }
      EXPECT_EQ(HexDigest(hash.Finish()), v.hex)
          << "length " << v.input.size() << " in pieces of " << piece;
    }
  }
}

TEST(Sha256Test, BytesAreHashedAsUnsigned) {
  // High bytes must not be sign-extended; NUL bytes are part of the input.
  std::string bytes = {'\xff', '\0', '\x80'};
  // The brace list keeps all three bytes; a C string would end at the NUL.
  EXPECT_EQ(Sha256Hex(bytes), "ef192b7af54e943f206ab27075ec1805384c972c9959fc5820f1fa7d5268fcef");
}

}  // namespace
}  // namespace bv
