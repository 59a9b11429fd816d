// AES-256-GCM under a random per-user key kept in an owner-only key file.
//
// A protected blob is: version byte, 12-byte nonce, ciphertext, 16-byte tag.
// The version byte is also the associated data, so it cannot be changed
// without the tag failing.
#include "platform/protect.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>
#include <optional>

#include "base/path_text.h"
#include "platform/dirs.h"
#include "platform/files.h"
#include "platform/posix/posix_error.h"
#include "platform/posix/scoped_fd.h"

namespace bv {
namespace {

constexpr unsigned char kVersion = 1;
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

std::mutex keyFileMu;
std::filesystem::path keyFileOverride;  // guarded by keyFileMu
std::filesystem::path keyFileCleaned;   // guarded by keyFileMu

// Key bytes wiped from memory when they go out of scope.
struct Key {
  unsigned char bytes[kKeySize] = {};
  ~Key() { OPENSSL_cleanse(bytes, sizeof(bytes)); }
};

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

std::string quote(const std::filesystem::path& p) { return PathToUtf8(p); }

enum class KeyRead { kOk, kMissing, kWrongSize, kFailed };

// Reads the key file; on kFailed or kMissing err says why.
KeyRead readKey(const std::filesystem::path& file, Key& key, Error& err) {
  ScopedFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    int e = errno;
    err = PosixError("read key file " + quote(file), e);
    return e == ENOENT ? KeyRead::kMissing : KeyRead::kFailed;
  }
  size_t got = 0;
  unsigned char extra;
  for (int reads = 0; reads < 64; ++reads) {
    ssize_t n = got < kKeySize ? ::read(fd.get(), key.bytes + got, kKeySize - got)
                               : ::read(fd.get(), &extra, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = PosixError("read key file " + quote(file), errno);
      return KeyRead::kFailed;
    }
    if (n == 0) break;
    if (got == kKeySize) {  // longer than a key
      got = kKeySize + 1;
      break;
    }
    got += static_cast<size_t>(n);
  }
  if (got != kKeySize) {
    err = Error::New("key file " + quote(file) + " is damaged");
    return KeyRead::kWrongSize;
  }
  return KeyRead::kOk;
}

// Makes a new key file. It is written under a temporary name and linked into
// place, so that nobody ever reads half a key, and a key made meanwhile by
// another process wins (replace says whether a damaged file may be replaced).
Error createKey(const std::filesystem::path& file, bool replace) {
  std::filesystem::path dir = file.parent_path();
  if (Error err = MakeDirs(dir)) return Wrap(err, "create key file");
  Key key;
  if (RAND_bytes(key.bytes, kKeySize) != 1) return Error::New("create key: no random bytes");

  std::filesystem::path tmp = dir / PathFromUtf8(TempFileName(PathToUtf8(file.filename())));
  ScopedFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) return PosixError("create key file " + quote(tmp), errno);
  size_t done = 0;
  Error err;
  for (int writes = 0; writes < 64 && done < kKeySize && !err; ++writes) {
    ssize_t n = ::write(fd.get(), key.bytes + done, kKeySize - done);
    if (n < 0 && errno != EINTR) err = PosixError("write key file " + quote(tmp), errno);
    if (n > 0) done += static_cast<size_t>(n);
  }
  if (!err && done != kKeySize) err = Error::New("write key file " + quote(tmp) + ": short write");
  if (!err && ::fsync(fd.get()) != 0) err = PosixError("sync key file " + quote(tmp), errno);
  if (!err && fd.Close() != 0) err = PosixError("close key file " + quote(tmp), errno);
  if (!err) {
    int rc = replace ? ::rename(tmp.c_str(), file.c_str()) : ::link(tmp.c_str(), file.c_str());
    // EEXIST: another process made the key first; it is used.
    if (rc != 0 && errno != EEXIST) err = PosixError("create key file " + quote(file), errno);
  }
  fd.Reset();
  ::unlink(tmp.c_str());
  return err;
}

// A process killed while making the key leaves its temporary file, a key
// nobody uses; the first use of the key file in a process clears such files.
void removeKeyLeftovers(const std::filesystem::path& file) {
  {
    std::lock_guard<std::mutex> lock(keyFileMu);
    if (keyFileCleaned == file) return;
    keyFileCleaned = file;
  }
  (void)RemoveStaleTemps(file.parent_path(), PathToUtf8(file.filename()));
}

Error loadKey(Key& key, bool create) {
  Result<std::filesystem::path> file = ProtectKeyFile();
  if (!file) return file.error();
  removeKeyLeftovers(*file);
  Error err;
  KeyRead got = readKey(*file, key, err);
  if (got == KeyRead::kOk) return Error();
  // A missing key is made on the first Protect. A key file that reads but
  // holds no key can protect nothing any more; Protect replaces it so that
  // the user can pair again.
  if (!create || got == KeyRead::kFailed) return err;
  if (Error made = createKey(*file, got == KeyRead::kWrongSize)) return made;
  err = Error();
  if (readKey(*file, key, err) != KeyRead::kOk) return err;
  return Error();
}

}  // namespace

Result<std::filesystem::path> ProtectKeyFile() {
  {
    std::lock_guard<std::mutex> lock(keyFileMu);
    if (!keyFileOverride.empty()) return keyFileOverride;
  }
  Result<std::filesystem::path> dir = DataDir();
  if (!dir) return Fail(Wrap(dir.error(), "no key folder"));
  return *dir / "token.key";
}

void SetProtectKeyFileForTesting(const std::filesystem::path& key_file) {
  std::lock_guard<std::mutex> lock(keyFileMu);
  keyFileOverride = key_file;
}

Result<std::string> Protect(std::string_view data) {
  if (data.size() > INT_MAX - kTagSize) return Fail("protect: data too large");
  Key key;
  if (Error err = loadKey(key, /*create=*/true)) return Fail(Wrap(err, "protect"));

  std::string out(1 + kNonceSize + data.size() + kTagSize, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  p[0] = kVersion;
  unsigned char* nonce = p + 1;
  unsigned char* cipher = nonce + kNonceSize;
  if (RAND_bytes(nonce, kNonceSize) != 1) return Fail("protect: no random bytes");

  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  int total = 0;
  bool ok = ctx &&
            EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes, nonce) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &len, p, 1) == 1 &&
            EVP_EncryptUpdate(ctx.get(), cipher, &len,
                              reinterpret_cast<const unsigned char*>(data.data()),
                              static_cast<int>(data.size())) == 1;
  total = len;
  ok = ok && EVP_EncryptFinal_ex(ctx.get(), cipher + total, &len) == 1;
  total += len;
  ok = ok && static_cast<size_t>(total) == data.size() &&
       EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + total) == 1;
  if (!ok) {
    OPENSSL_cleanse(out.data(), out.size());
    return Fail("protect: encryption failed");
  }
  return out;
}

Result<std::string> Unprotect(std::string_view data) {
  if (data.empty()) return std::string();
  if (data.size() < 1 + kNonceSize + kTagSize) return Fail("unprotect: data too short");
  if (data.size() > INT_MAX) return Fail("unprotect: data too large");
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  if (p[0] != kVersion) return Fail("unprotect: unknown format");
  Key key;
  if (Error err = loadKey(key, /*create=*/false)) return Fail(Wrap(err, "unprotect"));

  const unsigned char* nonce = p + 1;
  const unsigned char* cipher = nonce + kNonceSize;
  size_t cipher_size = data.size() - 1 - kNonceSize - kTagSize;
  // The tag is set from a copy: the call takes a non-const pointer.
  unsigned char tag[kTagSize];
  std::copy(cipher + cipher_size, cipher + cipher_size + kTagSize, tag);

  std::string out(cipher_size, '\0');
  auto* plain = reinterpret_cast<unsigned char*>(out.data());
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  bool ok = ctx &&
            EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes, nonce) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len, p, 1) == 1 &&
            EVP_DecryptUpdate(ctx.get(), plain, &len, cipher, static_cast<int>(cipher_size)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1;
  int tail = 0;
  ok = ok && EVP_DecryptFinal_ex(ctx.get(), plain + len, &tail) == 1;
  if (!ok) {
    OPENSSL_cleanse(out.data(), out.size());
    return Fail("unprotect: the data is damaged or was protected under another key");
  }
  return out;
}

}  // namespace bv
