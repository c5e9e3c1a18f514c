// A PNG written band by band: the rows of an opaque picture arrive in bands of Cairo's
// ARGB32 pixels (top to bottom) and are compressed as they come, so the whole picture is
// never in memory, only the file's bytes. One band at a time, on any one thread at a time
// (the share picture feeds it from a worker). Throws PngWriteError on a libpng failure.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace chat {

class PngWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PngBandWriter {
 public:
  // A picture of width x height pixels, RGB, 8 bits a channel.
  PngBandWriter(int width, int height);
  ~PngBandWriter();
  PngBandWriter(const PngBandWriter&) = delete;
  PngBandWriter& operator=(const PngBandWriter&) = delete;

  // `rows` rows of `width` ARGB32 pixels (native byte order, alpha ignored), `stride`
  // bytes apart.
  void writeRows(const unsigned char* data, int stride, int rows);
  // After the last row: the file's bytes.
  std::vector<std::uint8_t> finish();

  int rowsWritten() const { return rowsWritten_; }

  struct Png;

 private:
  std::unique_ptr<Png> png_;
  int height_;
  int rowsWritten_ = 0;
};

}  // namespace chat
