#include "imaging/shrink_rows.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "imaging/encode.h"
#include "imaging/errors.h"
#include "imaging/resample.h"
#include "imaging/scale.h"

namespace bv::imaging {

namespace {

// Below this many source pixels a second thread costs more than it saves.
constexpr long long kPixelsForTwoThreads = 1 << 20;
// Decoded rows that may wait for the resampler: enough to smooth out the
// decoder's bursts (a JPEG decodes 16 rows at a time).
constexpr int kQueueRows = 32;

// The source's rows in order, to the thread that resamples and encodes.
class RowFeed {
 public:
  virtual ~RowFeed() = default;
  // The next row; the previous one may be overwritten from now on.
  virtual Result<const std::uint8_t*> Next() = 0;
  // The rows not taken yet are read and dropped, then the source's Finish.
  virtual Error Finish() = 0;
};

// Decodes each row when it is asked for, on the calling thread.
class DirectFeed final : public RowFeed {
 public:
  explicit DirectFeed(RowSource& src)
      : src_(src), row_(static_cast<std::size_t>(src.width()) * 4) {}

  Result<const std::uint8_t*> Next() override {
    if (Error err = src_.ReadRow(row_.data())) return Fail(err);
    ++taken_;
    return row_.data();
  }
  Error Finish() override {
    for (; taken_ < src_.height(); ++taken_) {
      if (Error err = src_.ReadRow(row_.data())) return err;
    }
    return src_.Finish();
  }

 private:
  RowSource& src_;
  std::vector<std::uint8_t> row_;
  int taken_ = 0;
};

// Decodes on a thread of its own into a bounded ring of rows, ahead of the
// caller by at most kQueueRows rows.
class ThreadFeed final : public RowFeed {
 public:
  explicit ThreadFeed(RowSource& src)
      : src_(src),
        stride_(static_cast<std::size_t>(src.width()) * 4),
        ring_(stride_ * kQueueRows) {}
  ~ThreadFeed() override { stop(); }

  // False when no thread could be had.
  bool Begin() {
    try {
      thread_.emplace([this] { produce(); });
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  Result<const std::uint8_t*> Next() override {
    std::unique_lock lock(mu_);
    consumed_ = taken_;  // the row handed out before is done with
    spaceFreed_.notify_one();
    rowReady_.wait(lock, [&] { return produced_ > taken_ || done_; });
    if (produced_ <= taken_) return Fail(err_ ? err_ : Error::New("no rows left"));
    return slot(taken_++);
  }

  Error Finish() override {
    {
      std::unique_lock lock(mu_);
      discard_ = true;  // rows not taken yet need no room
      spaceFreed_.notify_one();
      rowReady_.wait(lock, [&] { return done_; });
    }
    thread_->join();
    thread_.reset();
    return err_;
  }

 private:
  std::uint8_t* slot(int row) {
    return ring_.data() + stride_ * static_cast<std::size_t>(row % kQueueRows);
  }

  void produce() {
    Error err;
    std::vector<std::uint8_t> dropped;
    for (int row = 0; row < src_.height() && !err; ++row) {
      std::uint8_t* out;
      {
        std::unique_lock lock(mu_);
        spaceFreed_.wait(lock, [&] { return stop_ || discard_ || row - consumed_ < kQueueRows; });
        if (stop_) break;
        if (discard_) {
          if (dropped.empty()) dropped.resize(stride_);
          out = dropped.data();
        } else {
          out = slot(row);
        }
      }
      err = src_.ReadRow(out);
      if (!err) {
        std::lock_guard lock(mu_);
        ++produced_;
        rowReady_.notify_one();
      }
    }
    if (!err && !stopped()) err = src_.Finish();
    std::lock_guard lock(mu_);
    err_ = err;
    done_ = true;
    rowReady_.notify_one();
  }

  bool stopped() {
    std::lock_guard lock(mu_);
    return stop_;
  }

  void stop() {
    if (!thread_) return;
    {
      std::lock_guard lock(mu_);
      stop_ = true;
      spaceFreed_.notify_one();
    }
    thread_->join();
  }

  RowSource& src_;
  const std::size_t stride_;
  std::vector<std::uint8_t> ring_;
  std::optional<std::thread> thread_;

  std::mutex mu_;
  std::condition_variable spaceFreed_, rowReady_;
  int produced_ = 0;  // rows in the ring or handed out, in order
  int consumed_ = 0;  // rows the caller is done with
  bool stop_ = false, discard_ = false, done_ = false;
  Error err_;
  int taken_ = 0;  // the caller's own count of rows handed out
};

// Encodes the source rows as they are.
Error encodeAsIs(RowFeed& feed, int height, JpegWriter& out) {
  for (int y = 0; y < height; ++y) {
    Result<const std::uint8_t*> row = feed.Next();
    if (!row) return WrapText(errUnsupportedImage, row.error());
    if (Error err = out.WriteRow(*row)) return err;
  }
  return Error();
}

// Resamples the source rows to dstWidth × dstHeight and encodes each target
// row when it is made. The rows resampled across are kept in a ring as wide
// as the vertical taps: the rows a target row reads only move forward.
Error encodeResampled(RowFeed& feed, int srcWidth, int srcHeight, int dstWidth, int dstHeight,
                      JpegWriter& out) {
  const Taps tx = makeTaps(srcWidth, dstWidth);
  const Taps ty = makeTaps(srcHeight, dstHeight);
  const int ringSize = ty.stride;
  std::vector<Lanes> ring(static_cast<std::size_t>(dstWidth) * ringSize);
  std::vector<Lanes> scratch(static_cast<std::size_t>(srcWidth));
  std::vector<const Lanes*> rows(ringSize);
  std::vector<std::uint8_t> target(static_cast<std::size_t>(dstWidth) * 4);
  int fetched = 0;  // source rows taken from the feed
  for (int y = 0; y < dstHeight; ++y) {
    const int first = ty.first[y], n = ty.count[y];
    for (int t = 0; t < n; ++t) {
      const int r = first + t;
      Lanes* row = &ring[static_cast<std::size_t>(dstWidth) * (r % ringSize)];
      while (fetched <= r) {
        Result<const std::uint8_t*> src = feed.Next();
        if (!src) return WrapText(errUnsupportedImage, src.error());
        // A row below every window so far (none when shrinking) is skipped.
        if (fetched >= first) {
          resampleRow(*src, srcWidth, tx, scratch.data(),
                      &ring[static_cast<std::size_t>(dstWidth) * (fetched % ringSize)]);
        }
        ++fetched;
      }
      rows[t] = row;
    }
    combineRows(rows.data(), ty, y, dstWidth, target.data());
    if (Error err = out.WriteRow(target.data())) return err;
  }
  return Error();
}

}  // namespace

Result<std::vector<std::uint8_t>> ShrinkRows(RowSource& src, int edge, int quality,
                                             ShrinkThreads threads) {
  const int width = src.width(), height = src.height();
  const ImageConfig size = scaledSize(width, height, edge);
  std::optional<DirectFeed> direct;
  std::optional<ThreadFeed> threaded;
  RowFeed* feed = nullptr;
  if (threads == ShrinkThreads::kAuto &&
      static_cast<long long>(width) * height >= kPixelsForTwoThreads) {
    threaded.emplace(src);
    if (threaded->Begin()) {
      feed = &*threaded;
    } else {
      threaded.reset();
    }
  }
  if (feed == nullptr) feed = &direct.emplace(src);

  JpegWriter out;
  Error err = out.Start(size.width, size.height, quality);
  if (!err) {
    err = size.width == width && size.height == height
              ? encodeAsIs(*feed, height, out)
              : encodeResampled(*feed, width, height, size.width, size.height, out);
  }
  // No more rows are asked for after an error (a decoding thread is stopped
  // as the feed goes).
  if (err) return Fail(err);
  if (Error finished = feed->Finish()) return Fail(WrapText(errUnsupportedImage, finished));
  return out.Finish();
}

}  // namespace bv::imaging
