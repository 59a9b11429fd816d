/*
 * Hashes a message in 64-byte blocks, with portable code or processor instructions chosen at run
 * time. Update first completes a partly filled buffer, then compresses whole blocks straight from
 * the caller's memory and keeps the remainder. Finish sends the padding through Update and writes
 * the state out big-endian, which changes the object, so it is called once per message. Both
 * compression routines take and leave the same eight words in state_, so either can continue what
 * the other began.
 */
#include "base/sha256.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define BV_SHA256_X86 1
#endif

namespace bv {
namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must be 1 to 31, because n = 0 would shift by 32, which is undefined for a 32-bit value.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Works byte by byte, so the result depends neither on the machine's byte order nor on the
// alignment of p.
inline uint32_t loadBigEndian(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

#ifdef BV_SHA256_X86
// The SHA extensions of x86 processors: four rounds per pair of instructions.
__attribute__((target("sha,sse4.1,ssse3"))) void compressWithShaExtensions(uint32_t state[8],
                                                                           const uint8_t* data,
                                                                           size_t blocks) {
  // Reverses the bytes inside each 32-bit lane, doing for four words what loadBigEndian does for
  // one.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // The instructions keep the state as ABEF and CDGH.
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  // The vector names list lanes from high to low: the load puts a in the lowest lane, hence dcba.
  // These four steps only regroup the words; the end of the function undoes them.
  __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    __m128i w[4];  // the last sixteen message words, four to a vector
    for (int group = 0; group < 16; ++group) {
      __m128i words;
      if (group < 4) {
        words = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), byteSwap);
      } else {
        // Derives the next four schedule words from the last sixteen, with w as a ring. In group
        // 4, w[0] holds words 0 to 3 and is replaced by 16 to 19; the alignr picks words 9 to 12,
        // the ones seven places back.
        __m128i x = _mm_sha256msg1_epu32(w[group % 4], w[(group + 1) % 4]);
        x = _mm_add_epi32(x, _mm_alignr_epi8(w[(group + 3) % 4], w[(group + 2) % 4], 4));
        words = _mm_sha256msg2_epu32(x, w[(group + 3) % 4]);
      }
      w[group % 4] = words;
      __m128i k = _mm_add_epi32(
          words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * group)));
      // Each instruction does two rounds with the two low lanes of k and returns the new ABEF,
      // while the old ABEF serves as the new CDGH. The variables therefore swap roles once and are
      // back in place after the second call, for which the shuffle brings down the upper lanes of
      // k.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(k, 0x0E));
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }

  __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}

// Requires all three features named in the target attribute above, since running those
// instructions without them would fault. A processor without leaf 7 counts as having no SHA
// extensions.
bool cpuHasShaExtensions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  // These bits must be taken out before the next query overwrites c.
  bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3 && sse41 && (b & (1u << 29)) != 0;
}
#endif

std::atomic<bool> accelerationAllowed{true};

bool useShaExtensions() {
#ifdef BV_SHA256_X86
  // The processor is queried once, on first use, while the switch is read on each call so that
  // tests can change it midway.
  static const bool available = cpuHasShaExtensions();
  return available && accelerationAllowed.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

}  // namespace

void SetSha256AccelerationForTesting(bool allowed) { accelerationAllowed = allowed; }

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::compressBlocks(const uint8_t* data, size_t blocks) {
  if (blocks == 0) return;
#ifdef BV_SHA256_X86
  if (useShaExtensions()) {
    compressWithShaExtensions(state_.data(), data, blocks);
    return;
  }
#endif
  uint32_t s0 = state_[0], s1 = state_[1], s2 = state_[2], s3 = state_[3];
  uint32_t s4 = state_[4], s5 = state_[5], s6 = state_[6], s7 = state_[7];
  uint32_t w[64];
  for (; blocks > 0; --blocks, data += 64) {
    for (int i = 0; i < 16; ++i) w[i] = loadBigEndian(data + 4 * i);
    // Extends the 16 message words to 64; each new word needs those 2, 7, 15 and 16 places back,
    // so the order is fixed.
    for (int i = 16; i < 64; ++i) {
      uint32_t g0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      uint32_t g1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + g0 + w[i - 7] + g1;
    }
    uint32_t a = s0, b = s1, c = s2, d = s3, e = s4, f = s5, g = s6, h = s7;
    for (int i = 0; i < 64; ++i) {
      uint32_t t1 =
          h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
      uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Adds the working variables to the state from before the block, which carries the chain from
    // one block to the next.
    s0 += a;
    s1 += b;
    s2 += c;
    s3 += d;
    s4 += e;
    s5 += f;
    s6 += g;
    s7 += h;
  }
  state_ = {s0, s1, s2, s3, s4, s5, s6, s7};
}

void Sha256::Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }

void Sha256::Update(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  length_ += size;
  if (buffered_ > 0) {
    size_t take = std::min(size, buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, p, take);
    buffered_ += take;
    p += take;
    size -= take;
    // Still short of a block. Going on would set buffered_ to the remaining size, 0, and lose the
    // bytes just stored.
    if (buffered_ < buffer_.size()) return;
    compressBlocks(buffer_.data(), 1);
    buffered_ = 0;
  }
  compressBlocks(p, size / 64);
  p += size / 64 * 64;
  size %= 64;
  if (size > 0) std::memcpy(buffer_.data(), p, size);
  buffered_ = size;
}

Sha256::Digest Sha256::Finish() {
  // Taken before the padding goes in, because Update adds the padding to length_ as well.
  uint64_t bits = length_ * 8;
  // With 55 bytes buffered, pad is 1 and the tail completes one block. With 56 it is 64, and the
  // tail takes all 72 bytes and completes two.
  uint8_t tail[72] = {0x80};
  // Pad with 0x80, zeros up to 56 mod 64, then the length in bits, big-endian.
  size_t pad = (buffered_ < 56 ? 56 : 120) - buffered_;
  for (int i = 0; i < 8; ++i) tail[pad + i] = uint8_t(bits >> (56 - 8 * i));
  Update(tail, pad + 8);
  // The tail ended on a block boundary, so everything has been compressed and state_ holds the
  // result.
  Digest out;
  for (int i = 0; i < 8; ++i) {
    out[4 * i] = uint8_t(state_[i] >> 24);
    out[4 * i + 1] = uint8_t(state_[i] >> 16);
    out[4 * i + 2] = uint8_t(state_[i] >> 8);
    out[4 * i + 3] = uint8_t(state_[i]);
  }
  return out;
}

std::string HexDigest(const Sha256::Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(digest.size() * 2, '0');
  for (size_t i = 0; i < digest.size(); ++i) {
    // The high half goes first, and small bytes keep their zero: 0x0f gives "0f".
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 15];
  }
  return out;
}

std::string Sha256Hex(std::string_view bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return HexDigest(hash.Finish());
}

}  // namespace bv
