#include "imaging/encode.h"

#include <new>

#include "imaging/jpeg_error.h"

namespace bv::imaging {

namespace {

// Collects the encoder's output in a vector of ours (libjpeg's own memory
// destination frees and replaces its buffer as it grows, and hands the last
// one over only when the picture is finished).
struct VectorDestination {
  jpeg_destination_mgr pub;
  std::vector<std::uint8_t> bytes;
  std::uint8_t buf[65536];

  void Attach(j_compress_ptr cinfo) {
    pub.init_destination = [](j_compress_ptr c) {
      auto* self = reinterpret_cast<VectorDestination*>(c->dest);
      self->pub.next_output_byte = self->buf;
      self->pub.free_in_buffer = sizeof self->buf;
    };
    pub.empty_output_buffer = [](j_compress_ptr c) -> boolean {
      auto* self = reinterpret_cast<VectorDestination*>(c->dest);
      self->append(c, sizeof self->buf);
      self->pub.next_output_byte = self->buf;
      self->pub.free_in_buffer = sizeof self->buf;
      return TRUE;
    };
    pub.term_destination = [](j_compress_ptr c) {
      auto* self = reinterpret_cast<VectorDestination*>(c->dest);
      self->append(c, sizeof self->buf - self->pub.free_in_buffer);
    };
    cinfo->dest = &pub;
  }

  // No exception may cross libjpeg's frames: running out of memory ends the
  // encoding through the error manager instead.
  void append(j_compress_ptr c, std::size_t n) {
    bool failed = false;
    try {
      bytes.insert(bytes.end(), buf, buf + n);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    if (failed) JpegErrorManager::Fail(reinterpret_cast<j_common_ptr>(c), "out of memory");
  }
};

}  // namespace

// libjpeg's compressor with our error manager and destination. Each step that
// can fail sets its own jump point.
struct JpegWriter::State {
  jpeg_compress_struct cinfo{};
  JpegErrorManager err{};
  VectorDestination dest{};
  bool failed = false;
  bool started = false;

  State() {
    err.Attach(reinterpret_cast<j_common_ptr>(&cinfo));
    jpeg_create_compress(&cinfo);
    dest.Attach(&cinfo);
  }
  ~State() { jpeg_destroy_compress(&cinfo); }

  bool start(int width, int height, int quality) {
    if (setjmp(err.jump)) return false;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    return true;
  }

  bool write(const std::uint8_t* row) {
    if (setjmp(err.jump)) return false;
    // libjpeg does not write through the row pointer.
    JSAMPROW p = const_cast<std::uint8_t*>(row);
    jpeg_write_scanlines(&cinfo, &p, 1);
    return true;
  }

  bool finish() {
    if (setjmp(err.jump)) return false;
    jpeg_finish_compress(&cinfo);
    return true;
  }

  Error error() {
    failed = true;
    return Wrap(Error::New(err.message), "encode jpeg");
  }
};

JpegWriter::JpegWriter() : state_(std::make_unique<State>()) {}
JpegWriter::~JpegWriter() = default;

Error JpegWriter::Start(int width, int height, int quality) {
  if (state_->failed || state_->started) return Wrap(Error::New("started twice"), "encode jpeg");
  state_->started = true;
  if (!state_->start(width, height, quality)) return state_->error();
  return Error();
}

Error JpegWriter::WriteRow(const std::uint8_t* row) {
  if (state_->failed || !state_->started) return Wrap(Error::New("not started"), "encode jpeg");
  if (state_->cinfo.next_scanline >= state_->cinfo.image_height) {
    return Wrap(Error::New("more rows than the picture has"), "encode jpeg");
  }
  if (!state_->write(row)) return state_->error();
  return Error();
}

Result<std::vector<std::uint8_t>> JpegWriter::Finish() {
  if (state_->failed || !state_->started)
    return Fail(Wrap(Error::New("not started"), "encode jpeg"));
  if (!state_->finish()) return Fail(state_->error());
  state_->failed = true;  // finished: takes nothing more
  return std::move(state_->dest.bytes);
}

Result<std::vector<std::uint8_t>> encode(const RGBAImage& picture, int quality) {
  JpegWriter writer;
  if (Error err = writer.Start(picture.width(), picture.height(), quality)) return Fail(err);
  for (int y = 0; y < picture.height(); ++y) {
    if (Error err = writer.WriteRow(picture.row(y))) return Fail(err);
  }
  return writer.Finish();
}

}  // namespace bv::imaging
