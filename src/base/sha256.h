// SHA-256 (FIPS 180-4), allocation-free: portable code, or the SHA
// extensions where the processor has them.
//
// Sha256Hex gives the digest of a byte string as 64 lowercase hexadecimal
// digits. Sha256 hashes data that arrives in pieces; one object hashes one
// message and is used from one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bv {

class Sha256 {
 public:
  using Digest = std::array<uint8_t, 32>;

  Sha256();
  void Update(std::string_view bytes);
  void Update(const void* data, size_t size);
  // The digest of everything given so far. The object must not be updated
  // afterwards.
  Digest Finish();

 private:
  void compressBlocks(const uint8_t* data, size_t blocks);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> buffer_;
  size_t buffered_ = 0;
  uint64_t length_ = 0;  // bytes hashed so far
};

// 64 lowercase hexadecimal digits of a digest.
std::string HexDigest(const Sha256::Digest& digest);

// The SHA-256 of bytes as 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

// On x86 processors with the SHA extensions the blocks are hashed with them;
// tests turn that off to check the portable code too.
void SetSha256AccelerationForTesting(bool allowed);

}  // namespace bv
