/*
 * Tells a picture's format from its first bytes and hands the stream to that format's decoder.
 * Readers only go forward, so the bytes consumed by the check are kept and replayed by
 * PrefixedReader ahead of the rest. Headers and whole pictures go through dispatch, where the kept
 * bytes live on the stack for one call. Row sources outlive the call that makes them, so
 * SniffedRows holds the bytes and the replaying reader as members.
 */
#include "imaging/decode.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "imaging/formats.h"

namespace bv::imaging {

namespace {

// sniffHead turns kUnknown into an error, so in the switches below the default branch means WebP.
enum class Format { kUnknown, kJpeg, kPng, kGif, kWebp };

// WebP needs the most: "RIFF", four bytes that are not compared, then "WEBP", 4 + 4 + 4 = 12.
constexpr std::size_t kSniffSize = 12;

bool startsWith(std::span<const std::uint8_t> data, std::string_view magic) {
  return data.size() >= magic.size() && std::memcmp(data.data(), magic.data(), magic.size()) == 0;
}

Format sniff(std::span<const std::uint8_t> head) {
  if (startsWith(head, "\xff\xd8")) return Format::kJpeg;
  if (startsWith(head, "\x89PNG\r\n\x1a\n")) return Format::kPng;
  if (startsWith(head, "GIF87a") || startsWith(head, "GIF89a")) return Format::kGif;
  // The "RIFF" match proves only four bytes, so the size is checked before bytes 8 to 11 are
  // compared.
  if (startsWith(head, "RIFF") && head.size() >= 12 &&
      std::memcmp(head.data() + 8, "WEBP", 4) == 0) {
    return Format::kWebp;
  }
  return Format::kUnknown;
}

// Hands out the bytes looked at for the format first, then the rest.
class PrefixedReader final : public Reader {
 public:
  PrefixedReader(std::span<const std::uint8_t> prefix, Reader& rest)
      : prefix_(prefix), rest_(rest) {}
  Result<std::size_t> Read(std::span<std::uint8_t> buf) override {
    if (prefix_.empty()) return rest_.Read(buf);
    // A read never spans both sources: with 12 bytes kept and room for 4096 it returns 12, and the
    // next call goes to rest_.
    std::size_t n = std::min(buf.size(), prefix_.size());
    std::memcpy(buf.data(), prefix_.data(), n);
    prefix_ = prefix_.subspan(n);
    return n;
  }

 private:
  // A view, not a copy: the bytes it points to must outlive this reader.
  std::span<const std::uint8_t> prefix_;
  Reader& rest_;
};

// Reads the leading bytes (fewer when the input is shorter) into head and
// tells their format; got is how many were read.
Result<Format> sniffHead(Reader& r, std::uint8_t (&head)[kSniffSize], std::size_t& got) {
  got = 0;
  // Read may return fewer bytes than asked for, so this repeats until head is full or a read of 0
  // marks the end.
  while (got < kSniffSize) {
    Result<std::size_t> n = r.Read(std::span(head + got, kSniffSize - got));
    if (!n) return Fail(n.error());
    if (*n == 0) break;
    got += *n;
  }
  if (got == 0) return Fail("empty file");
  // Only the got bytes are looked at, as the rest of head may be uninitialized. A short input can
  // still match: two bytes FF D8 count as JPEG, and the decoder then meets the end.
  Format format = sniff(std::span<const std::uint8_t>(head, got));
  if (format == Format::kUnknown) return Fail("unknown image format");
  return format;
}

// Runs the format's function on a reader that starts at the first byte again.
template <class T, class Fn>
Result<T> dispatch(Reader& r, Fn&& fn) {
  std::uint8_t head[kSniffSize];
  std::size_t got = 0;
  Result<Format> format = sniffHead(r, head, got);
  if (!format) return Fail(format.error());
  PrefixedReader whole(std::span<const std::uint8_t>(head, got), r);
  return fn(*format, whole);
}

// A format's rows, with the bytes read to tell the format kept for its
// decoder, which reads on after them.
class SniffedRows final : public RowSource {
 public:
  // Only keeps the reader. Open must succeed before any other method is called, since rows_ is
  // null until then.
  explicit SniffedRows(Reader& r) : in_(r) {}

  Error Open() {
    std::size_t got = 0;
    Result<Format> format = sniffHead(in_, head_, got);
    if (!format) return format.error();
    whole_.emplace(std::span<const std::uint8_t>(head_, got), in_);
    Result<RGBAImage> picture;
    switch (*format) {
      case Format::kJpeg:
        return take(JpegRowSource(*whole_));
      case Format::kPng:
        return take(PngRowSource(*whole_));
      case Format::kGif:
        picture = DecodeGif(*whole_);
        break;
      default:
        picture = DecodeWebp(*whole_);
        break;
    }
    if (!picture) return picture.error();
    // GIF and WebP arrive as a finished picture, which PictureRows then serves through the same
    // row interface.
    rows_ = std::make_unique<PictureRows>(std::move(*picture));
    return Error();
  }

  int width() const override { return rows_->width(); }
  int height() const override { return rows_->height(); }
  Error ReadRow(std::uint8_t* out) override { return rows_->ReadRow(out); }
  Error Finish() override { return rows_->Finish(); }

 private:
  Error take(Result<std::unique_ptr<RowSource>> rows) {
    if (!rows) return rows.error();
    rows_ = std::move(*rows);
    return Error();
  }

  Reader& in_;
  std::uint8_t head_[kSniffSize] = {};
  std::optional<PrefixedReader> whole_;
  // Declared last so that it is destroyed first, while the reader and the bytes its decoder may
  // refer to still exist.
  std::unique_ptr<RowSource> rows_;
};

}  // namespace

Result<ImageConfig> DecodeImageConfig(Reader& r) {
  return dispatch<ImageConfig>(r, [](Format f, Reader& in) -> Result<ImageConfig> {
    switch (f) {
      case Format::kJpeg:
        return JpegConfig(in);
      case Format::kPng:
        return PngConfig(in);
      case Format::kGif:
        return GifConfig(in);
      default:
        return WebpConfig(in);
    }
  });
}

Result<std::unique_ptr<RowSource>> DecodeImageRows(Reader& r) {
  auto rows = std::make_unique<SniffedRows>(r);
  // An Error tests true when it holds a failure; the half-opened source is then freed with rows.
  if (Error err = rows->Open()) return Fail(err);
  return std::unique_ptr<RowSource>(std::move(rows));
}

Result<RGBAImage> DecodeImage(Reader& r) {
  return dispatch<RGBAImage>(r, [](Format f, Reader& in) -> Result<RGBAImage> {
    switch (f) {
      case Format::kJpeg:
        return DecodeJpeg(in);
      case Format::kPng:
        return DecodePng(in);
      case Format::kGif:
        return DecodeGif(in);
      default:
        return DecodeWebp(in);
    }
  });
}

}  // namespace bv::imaging
