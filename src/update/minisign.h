// Detached signatures in the minisign format, checked with libsodium.
//
// A public key is the Base64 of "Ed", an 8-byte key id and the 32-byte
// Ed25519 key (the second line of a minisign .pub file). A signature file has
// four lines: an untrusted comment, the Base64 of the algorithm, the key id
// and the 64-byte signature, "trusted comment: " and its text, and the Base64
// of the global signature over the signature and the trusted comment's text.
//
// Only the pre-hashed algorithm "ED" (Ed25519 over the BLAKE2b-512 of the
// file) is accepted, which minisign writes by default. The legacy "Ed" (over
// the file itself) is refused: our releases are signed by current minisign,
// and a second accepted form would only widen what an attacker may try.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace bv {

// The signature's key id is not among the trusted keys.
inline const Error errUntrustedKey = Error::New("signed with a key this program does not trust");
// The signature does not match the file or its trusted comment.
inline const Error errBadSignature = Error::New("the signature does not match");

struct MinisignKey {
  std::array<uint8_t, 8> id{};
  std::array<uint8_t, 32> key{};

  // The key id as minisign prints it: 16 upper-case hexadecimal digits.
  std::string IdText() const;
};

// A key from a .pub file's whole text or from its Base64 line alone.
[[nodiscard]] Result<MinisignKey> ParseMinisignKey(std::string_view text);

// Checks a signature file's text against the message with the first trusted
// key whose id it names; gives the verified trusted comment. Errors: a
// malformed signature file, errUntrustedKey, errBadSignature (also for a
// trusted comment changed after signing).
[[nodiscard]] Result<std::string> VerifyMinisign(std::string_view message,
                                                 std::string_view signature,
                                                 std::span<const MinisignKey> trusted);

}  // namespace bv
