/*
 * Turns an unpacked tar archive held in memory into a list of files, folders and symbolic links,
 * writing nothing to disk. ReadTar walks the 512-byte headers, tests each one's checksum and size,
 * and keeps long names from GNU or pax headers until the entry they belong to. Names and link
 * targets then pass path checks, and the first problem fails the whole archive, so a caller gets
 * no partial list.
 */
#include "update/tar_reader.h"

#include <cstdint>
#include <optional>

#include "base/split.h"
#include "base/str_cat.h"

namespace bv {
namespace {

constexpr size_t kBlock = 512;

// A value that fills its field has no NUL; the whole field is then taken.
std::string_view field(std::string_view header, size_t at, size_t len) {
  std::string_view f = header.substr(at, len);
  return f.substr(0, f.find('\0'));
}

// An octal number field (spaces or NULs around it); nothing for another form
// (GNU's base-256 sizes never occur in our archives).
std::optional<uint64_t> octal(std::string_view f) {
  // Example: "0000644" followed by a NUL gives 6*64 + 4*8 + 4 = 420.
  size_t i = 0;
  while (i < f.size() && f[i] == ' ') ++i;
  uint64_t n = 0;
  bool any = false;
  for (; i < f.size() && f[i] >= '0' && f[i] <= '7'; ++i) {
    // Tested before multiplying: at the limit itself, n * 8 + 7 is exactly UINT64_MAX.
    if (n > (UINT64_MAX >> 3)) return std::nullopt;
    n = n * 8 + static_cast<uint64_t>(f[i] - '0');
    any = true;
  }
  // A digit after the padding, or an 8 or 9, makes the field invalid instead of ending the number
  // early.
  for (; i < f.size(); ++i) {
    if (f[i] != ' ' && f[i] != '\0') return std::nullopt;
  }
  if (!any) return std::nullopt;
  return n;
}

// The sum is made with the checksum's own 8 bytes counted as spaces, since it cannot include
// itself. h must be a whole block.
bool checksumOk(std::string_view h) {
  std::optional<uint64_t> stated = octal(h.substr(148, 8));
  if (!stated) return false;
  uint64_t sum = 0;
  for (size_t i = 0; i < kBlock; ++i) {
    sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
  }
  return sum == *stated;
}

// The components of a relative path without "." and empty ones; an error
// for an absolute path or a ".." component.
Result<std::vector<std::string_view>> components(std::string_view path) {
  if (path.empty()) return Fail("an entry has no name");
  if (path.front() == '/') return Fail(StrCat({"\"", path, "\": an absolute path"}));
  // "./a//b/" gives "a" and "b", as views into path. A name such as "./" leaves nothing and is an
  // error.
  std::vector<std::string_view> out;
  for (std::string_view c : SplitAll(path, "/")) {
    if (c.empty() || c == ".") continue;
    if (c == "..") return Fail(StrCat({"\"", path, "\": a \"..\" component"}));
    out.push_back(c);
  }
  if (out.empty()) return Fail(StrCat({"\"", path, "\": names the folder itself"}));
  return out;
}

// Whether a link at `at` (its components) with a relative target stays in
// the folder, followed by name.
Error checkTarget(const std::vector<std::string_view>& at, std::string_view path,
                  std::string_view target) {
  const std::string where = StrCat({"\"", path, "\""});
  if (target.empty()) return Error::New(where + ": a link without a target");
  if (target.front() == '/') return Error::New(where + ": a link to an absolute path");
  // components never gives an empty list, so this cannot wrap. For a link at a/b/l the depth is 2:
  // "../../c" goes 1, 0, 1 and passes, while a third ".." fails.
  size_t depth = at.size() - 1;  // the link's folder
  for (std::string_view c : SplitAll(target, "/")) {
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      // Tested at each step, so a target that leaves the folder and comes back is refused too.
      if (depth == 0) return Error::New(where + ": a link out of the folder");
      --depth;
    } else {
      ++depth;
    }
  }
  return Error();
}

std::string join(const std::vector<std::string_view>& parts) {
  std::string out;
  for (std::string_view p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

// A pax extended header's "path" and "linkpath" records ("<len> key=value\n").
Error paxRecords(std::string_view data, std::string& path, std::string& link) {
  while (!data.empty()) {
    size_t space = data.find(' ');
    std::optional<uint64_t> len;
    if (space != std::string_view::npos && space > 0) {
      uint64_t n = 0;
      bool ok = true;
      for (char c : data.substr(0, space)) {
        // Once n has passed the data's size the record is bad for good, so a long run of digits
        // that wraps n cannot look valid again.
        if (c < '0' || c > '9' || n > data.size()) ok = false;
        n = n * 10 + static_cast<uint64_t>(c - '0');
      }
      if (ok) len = n;
    }
    // The length counts its own digits, the space and the newline. The bounds are tested before
    // the last byte is read.
    if (!len || *len <= space + 1 || *len > data.size() || data[*len - 1] != '\n') {
      return Error::New("a damaged pax header");
    }
    // In "12 path=abc\n" the space is at 2, so the record is the 12 - 2 - 2 = 8 bytes from 3,
    // "path=abc".
    std::string_view rec = data.substr(space + 1, *len - space - 2);
    size_t eq = rec.find('=');
    if (eq == std::string_view::npos) return Error::New("a damaged pax header");
    if (rec.substr(0, eq) == "path") path = rec.substr(eq + 1);
    if (rec.substr(0, eq) == "linkpath") link = rec.substr(eq + 1);
    data.remove_prefix(*len);
  }
  return Error();
}

}  // namespace

Result<std::vector<TarEntry>> ReadTar(std::string_view tar, size_t maxEntries) {
  std::vector<TarEntry> out;
  std::string longName, longLink;  // from a GNU or pax header, for the next entry
  size_t at = 0;
  for (;;) {
    // at never exceeds the archive's size, so the subtraction cannot wrap. An archive that ends
    // without a zero block fails here.
    if (tar.size() - at < kBlock) return Fail("tar: the archive is cut short");
    std::string_view h = tar.substr(at, kBlock);
    // One zero block is enough; what follows it is not read.
    if (h.find_first_not_of('\0') == std::string_view::npos) break;  // the end
    if (!checksumOk(h)) return Fail("tar: a damaged header at byte " + std::to_string(at));
    std::optional<uint64_t> size = octal(h.substr(124, 12));
    if (!size) return Fail("tar: a damaged size at byte " + std::to_string(at));
    at += kBlock;
    if (*size > tar.size() - at) return Fail("tar: the archive is cut short");
    std::string_view data = tar.substr(at, static_cast<size_t>(*size));
    // Data is padded to whole blocks: 513 bytes advance by 1024, 0 bytes by 0. Missing padding
    // after the last data is tolerated here by the clamp, which keeps the subtraction above valid.
    at += (static_cast<size_t>(*size) + kBlock - 1) / kBlock * kBlock;
    if (at > tar.size()) at = tar.size();

    const char type = h[156];
    if (type == 'L' || type == 'K') {
      (type == 'L' ? longName : longLink) = std::string(data.substr(0, data.find('\0')));
      continue;
    }
    if (type == 'x') {
      if (Error err = paxRecords(data, longName, longLink)) return Fail("tar: " + err.message());
      continue;
    }
    if (type == 'g') continue;  // global pax records: nothing we use

    std::string name;
    if (!longName.empty()) {
      name = std::move(longName);
    } else {
      // The POSIX magic is "ustar" and a NUL. GNU's has a space there and does not match, as its
      // headers use the prefix bytes for other things.
      std::string_view prefix =
          field(h, 257, 6) == "ustar" ? field(h, 345, 155) : std::string_view();
      name = prefix.empty() ? std::string(field(h, 0, 100))
                            : std::string(prefix) + "/" + std::string(field(h, 0, 100));
    }
    std::string link = !longLink.empty() ? std::move(longLink) : std::string(field(h, 157, 100));
    // A moved-from string has no certain content, and a held link target must not reach a later
    // entry even when this one is no link.
    longName.clear();
    longLink.clear();

    // Only real entries count, not the headers that carry long names; exactly maxEntries still
    // passes.
    if (out.size() >= maxEntries) {
      return Fail("tar: more than " + std::to_string(maxEntries) + " entries");
    }
    Result<std::vector<std::string_view>> parts = components(name);
    if (!parts) return Fail("tar: " + parts.error().message());
    TarEntry e;
    e.path = join(*parts);
    std::optional<uint64_t> mode = octal(h.substr(100, 8));
    // One execute bit of owner, group or others is enough: 0755 is executable, 0644 is not. An
    // unreadable mode counts as not executable.
    e.executable = mode && (*mode & 0111) != 0;
    switch (type) {
      case '0':
      case '\0':
      case '7':  // contiguous: a regular file
        e.kind = TarEntry::Kind::kFile;
        e.data = data;
        break;
      case '5':
        e.kind = TarEntry::Kind::kFolder;
        break;
      case '2':
        // The target is checked from the link's cleaned path but kept as written.
        if (Error err = checkTarget(*parts, name, link)) return Fail("tar: " + err.message());
        e.kind = TarEntry::Kind::kLink;
        e.target = link;
        break;
      default:
        // Hard links and devices end the read with an error; they are not skipped.
        return Fail("tar: \"" + name + "\": an entry of type '" + std::string(1, type) +
                    "' (only files, folders and symbolic links are unpacked)");
    }
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace bv
