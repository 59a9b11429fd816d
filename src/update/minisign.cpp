/*
 * Reads minisign public keys and checks a message against a signature text and a list of trusted
 * keys. Both entry points split their text into lines, decode Base64 and compare exact sizes
 * before reading at fixed offsets. VerifyMinisign picks one key by its id and uses it for two
 * checks, first of the message's hash, then of the first signature joined with the trusted
 * comment, and gives the comment only when both hold.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/base64.h"

namespace bv {
namespace {

// Both layouts start with two algorithm letters and the 8-byte id, so the key or signature proper
// begins at byte 10.
constexpr size_t kKeyBytes = 2 + 8 + 32;
constexpr size_t kSignatureBytes = 2 + 8 + 64;
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";

// sodium_init gives 1 when the library was started before, so only a negative result is a failure.
// The static runs it once, even with several threads, and a failure is kept.
bool sodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The lines of a text, each without its "\n" or "\r\n"; a final newline ends
// the last line.
std::vector<std::string_view> lines(std::string_view text) {
  // The views point into the caller's text. "a\r\nb\n" gives "a" and "b", but "a\n\n" gives "a"
  // and an empty line, so an extra blank line changes the count the callers test.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

std::string MinisignKey::IdText() const {
  // minisign prints the id's eight bytes as one little-endian number.
  std::string text;
  char buf[3];
  // The test comes before the decrement, so the unsigned index stops after byte 0. Bytes 01 02 up
  // to 08 print as 0807060504030201.
  for (size_t i = id.size(); i-- > 0;) {
    std::snprintf(buf, sizeof buf, "%02X", id[i]);
    text += buf;
  }
  return text;
}

Result<MinisignKey> ParseMinisignKey(std::string_view text) {
  std::vector<std::string_view> all = lines(text);
  std::string_view b64;
  if (all.size() == 1) {
    b64 = all[0];
  } else if (all.size() == 2 && all[0].starts_with(kUntrustedPrefix)) {
    b64 = all[1];
  } else {
    return Fail("not a minisign public key");
  }
  std::optional<std::string> raw = Base64Decode(b64);
  // The size is tested first because the copies below read all 42 bytes unchecked.
  if (!raw || raw->size() != kKeyBytes || raw->compare(0, 2, "Ed") != 0) {
    return Fail("not a minisign public key");
  }
  MinisignKey key;
  std::memcpy(key.id.data(), raw->data() + 2, key.id.size());
  std::memcpy(key.key.data(), raw->data() + 10, key.key.size());
  return key;
}

Result<std::string> VerifyMinisign(std::string_view message, std::string_view signature,
                                   std::span<const MinisignKey> trusted) {
  if (!sodiumReady()) return Fail("the signature library could not start");
  std::vector<std::string_view> all = lines(signature);
  if (all.size() != 4 || !all[0].starts_with(kUntrustedPrefix) ||
      !all[2].starts_with(kTrustedPrefix)) {
    return Fail("not a minisign signature");
  }
  std::optional<std::string> sig = Base64Decode(all[1]);
  std::optional<std::string> global = Base64Decode(all[3]);
  if (!sig || sig->size() != kSignatureBytes || !global || global->size() != crypto_sign_BYTES) {
    return Fail("not a minisign signature");
  }
  if (sig->compare(0, 2, "Ed") == 0) {
    return Fail("a legacy minisign signature (sign with current minisign, without -l)");
  }
  if (sig->compare(0, 2, "ED") != 0) return Fail("not a minisign signature");

  // The id only selects a key and proves nothing. With two keys of the same id, the later one is
  // not tried.
  const MinisignKey* key = nullptr;
  for (const MinisignKey& k : trusted) {
    if (std::memcmp(k.id.data(), sig->data() + 2, k.id.size()) == 0) {
      key = &k;
      break;
    }
  }
  if (key == nullptr) return Fail(errUntrustedKey);

  // The largest output size is 64 bytes, which makes this the unkeyed BLAKE2b-512 that "ED" signs.
  uint8_t hash[crypto_generichash_BYTES_MAX];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const uint8_t*>(message.data()),
                     message.size(), nullptr, 0);
  const uint8_t* sig64 = bytes(*sig) + 10;
  if (crypto_sign_verify_detached(sig64, hash, sizeof hash, key->key.data()) != 0) {
    return Fail(errBadSignature);
  }
  // The global signature covers the 64 raw signature bytes followed directly by the comment,
  // without its prefix or line end. This ties the comment to this one signature.
  std::string comment(all[2].substr(kTrustedPrefix.size()));
  std::string signed_part(reinterpret_cast<const char*>(sig64), crypto_sign_BYTES);
  signed_part += comment;
  if (crypto_sign_verify_detached(bytes(*global), bytes(signed_part), signed_part.size(),
                                  key->key.data()) != 0) {
    return Fail(errBadSignature);
  }
  return comment;
}

}  // namespace bv
