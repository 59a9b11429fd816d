// GIF decoding with giflib: the logical screen's size for the configuration,
// the first frame for the picture (at the frame's own size, as it is the
// frame that holds the pixels).
#include <gif_lib.h>

#include <vector>

#include "imaging/errors.h"
#include "imaging/formats.h"

namespace bv::imaging {

namespace {

// Passed to giflib as its user data: carries the reader into the callback and the reader's own
// error back out, which giflib's integer codes cannot hold.
struct Input {
  Reader* in;
  Error err;
};

// Gives giflib either the full length or 0, which it takes as a failed read. An end of input here
// becomes errUnexpectedEnd, because giflib asks only for bytes the format still requires.
int readInput(GifFileType* gif, GifByteType* buf, int length) {
  auto* input = static_cast<Input*>(gif->UserData);
  Error err = ReadFull(*input->in, std::span(buf, static_cast<std::size_t>(length)));
  if (!err) return length;
  input->err = Is(err, errEndOfInput) ? errUnexpectedEnd : err;
  return 0;
}

// A stored read error wins over giflib's code, which would say only that reading failed.
// GifErrorString returns null for codes it does not know.
Error gifError(const Input& input, int code) {
  if (input.err) return input.err;
  const char* text = GifErrorString(code);
  return Error::New(std::string("gif: ") + (text ? text : "unknown error"));
}

// Owns the giflib handle.
class GifFile {
 public:
  // DGifOpen already reads the header through readInput, so input_ must be set up first. giflib
  // keeps the address of input_, which is why this object must not be copied or moved.
  explicit GifFile(Reader& in) : input_{&in, Error()} {
    gif_ = DGifOpen(&input_, readInput, &openError_);
  }
  ~GifFile() {
    int ignored;
    if (gif_) DGifCloseFile(gif_, &ignored);
  }
  GifFile(const GifFile&) = delete;
  GifFile& operator=(const GifFile&) = delete;

  GifFileType* get() const { return gif_; }
  Error openError() const { return gifError(input_, openError_); }
  // Needs an open handle; after a failed open, gif_ is null and openError is the one to use.
  Error error() const { return gifError(input_, gif_->Error); }

 private:
  Input input_;
  int openError_ = 0;
  GifFileType* gif_ = nullptr;
};

// The transparent colour index from a graphic control extension, or -1.
Result<int> skipExtension(GifFile& file, int transparent) {
  GifFileType* gif = file.get();
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return Fail(file.error());
  // block[0] is the data length and the data follows it. A control block without transparency sets
  // the index back to -1, so the last one before the frame decides; other extensions leave it as
  // it was.
  if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
    GraphicsControlBlock gcb;
    if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
      transparent = gcb.TransparentColor;
    }
  }
  // The remaining sub-blocks must be read up to the null block, or the next record type would be
  // taken from extension data.
  while (block != nullptr) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return Fail(file.error());
  }
  return transparent;
}

Result<RGBAImage> readFrame(GifFile& file, int transparent) {
  GifFileType* gif = file.get();
  if (DGifGetImageDesc(gif) == GIF_ERROR) return Fail(file.error());
  const GifImageDesc& desc = gif->Image;
  // A frame 10 wide at left 5 on a screen 12 wide is refused, as 15 > 12. Because the frame fits
  // the screen, the pixel limit checked on the screen in DecodeGif also covers the allocation
  // below.
  if (desc.Left < 0 || desc.Top < 0 || desc.Width <= 0 || desc.Height <= 0 ||
      desc.Left + desc.Width > gif->SWidth || desc.Top + desc.Height > gif->SHeight) {
    return Fail("gif: frame bounds larger than the screen");
  }
  // The frame's own colour table takes precedence over the global one.
  const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (colors == nullptr) return Fail("gif: no colour table");

  Result<RGBAImage> img = RGBAImage::New(desc.Width, desc.Height);
  if (!img) return img;
  std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
  // Interlaced rows come in four passes: every 8th from 0, every 8th from 4,
  // every 4th from 2, every 2nd from 1.
  static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  // With 10 interlaced rows the passes fill 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
  // Lines are read in file order; y only says where each one goes.
  const int passes = desc.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int start = desc.Interlace ? kStart[pass] : 0, step = desc.Interlace ? kStep[pass] : 1;
    for (int y = start; y < desc.Height; y += step) {
      if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return Fail(file.error());
      std::uint8_t* out = img->row(y);
      for (int x = 0; x < desc.Width; ++x, out += 4) {
        int index = line[static_cast<std::size_t>(x)];
        // Tested before the range check, so a transparent index may lie beyond the colour table.
        // Without transparency the value is -1, which no index equals.
        if (index == transparent) {
          out[0] = out[1] = out[2] = out[3] = 0;
          continue;
        }
        if (index >= colors->ColorCount) return Fail("gif: invalid pixel value");
        const GifColorType& c = colors->Colors[index];
        out[0] = c.Red;
        out[1] = c.Green;
        out[2] = c.Blue;
        out[3] = 255;
      }
    }
  }
  return img;
}

}  // namespace

// Opening the file has already read the screen size, so no record is visited. The pixel limit is
// not applied here.
Result<ImageConfig> GifConfig(Reader& r) {
  GifFile file(r);
  if (!file.get()) return Fail(file.openError());
  return ImageConfig{file.get()->SWidth, file.get()->SHeight};
}

Result<RGBAImage> DecodeGif(Reader& r) {
  GifFile file(r);
  GifFileType* gif = file.get();
  if (!gif) return Fail(file.openError());
  if (OverPixelLimit(gif->SWidth, gif->SHeight)) return Fail(errTooLarge);
  int transparent = NO_TRANSPARENT_COLOR;
  // Every record is a step forward in the file, and the file is finite.
  for (;;) {
    // Extensions are consumed until the first image, which ends the loop; whatever follows that
    // frame is not read.
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return Fail(file.error());
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE:
        return readFrame(file, transparent);
      case EXTENSION_RECORD_TYPE: {
        Result<int> t = skipExtension(file, transparent);
        if (!t) return Fail(t.error());
        transparent = *t;
        break;
      }
      case TERMINATE_RECORD_TYPE:
        return Fail("gif: no image in the file");
      default:
        return Fail("gif: unknown block");
    }
  }
}

}  // namespace bv::imaging
