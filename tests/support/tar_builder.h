// Tar archives made in a test, entry by entry (ustar headers; GNU long
// names and pax records on request), for the tar reader and the bundle's
// install step.
#pragma once

#include <algorithm>
#include <string>

namespace bv::testing {

class TarBuilder {
 public:
  // type: '0' file, '5' folder, '2' symbolic link, or any other flag.
  TarBuilder& Add(const std::string& name, char type, const std::string& data = "",
                  const std::string& link = "", unsigned mode = 0644) {
    out_ += header(name, type, data.size(), link, mode);
    out_ += data;
    out_.append((512 - data.size() % 512) % 512, '\0');
    return *this;
  }
  TarBuilder& File(const std::string& name, const std::string& data, unsigned mode = 0644) {
    return Add(name, '0', data, "", mode);
  }
  TarBuilder& Folder(const std::string& name) { return Add(name, '5', "", "", 0755); }
  TarBuilder& Link(const std::string& name, const std::string& target) {
    return Add(name, '2', "", target, 0777);
  }
  // A GNU long-name entry for the next one.
  TarBuilder& LongName(const std::string& name) {
    return Add("././@LongLink", 'L', name + std::string(1, '\0'));
  }
  // A pax header with one "path" record for the next one.
  TarBuilder& PaxPath(const std::string& path) {
    // "<length> path=<path>\n", the length counting its own digits.
    const std::string rec = " path=" + path + "\n";
    size_t digits = 1;
    while (std::to_string(rec.size() + digits).size() != digits) ++digits;
    const std::string len = std::to_string(rec.size() + digits);
    return Add("PaxHeaders/x", 'x', len + rec);
  }
  // The two zero blocks that end an archive.
  std::string Done() const { return out_ + std::string(1024, '\0'); }
  std::string Raw() const { return out_; }

  // n in octal, digits wide, zeros in front.
  static std::string octal(unsigned long long n, size_t digits) {
    std::string out(digits, '0');
    for (size_t i = digits; i > 0 && n > 0; --i, n /= 8)
      out[i - 1] = static_cast<char>('0' + n % 8);
    return out;
  }

  static std::string header(const std::string& name, char type, size_t size,
                            const std::string& link, unsigned mode) {
    std::string h(512, '\0');
    h.replace(0, std::min<size_t>(name.size(), 100), name.substr(0, 100));
    h.replace(100, 8, octal(mode, 7) + '\0');
    h.replace(108, 8, std::string("0000000\0", 8));
    h.replace(116, 8, std::string("0000000\0", 8));
    h.replace(124, 12, octal(size, 11) + '\0');
    h.replace(136, 12, std::string("00000000000\0", 12));
    h[156] = type;
    h.replace(157, std::min<size_t>(link.size(), 100), link.substr(0, 100));
    h.replace(257, 6, std::string("ustar\0", 6));
    h.replace(263, 2, "00");
    h.replace(148, 8, "        ");
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    h.replace(148, 8, octal(sum, 6) + std::string("\0 ", 2));
    return h;
  }

 private:
  std::string out_;
};

}  // namespace bv::testing
