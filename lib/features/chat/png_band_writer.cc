#include "features/chat/png_band_writer.h"

#include <png.h>

#include <bit>
#include <csetjmp>
#include <string>

namespace chat {

namespace {

// Quick deflate with the Sub filter: a chat picture is mostly flat colour and text, which
// this keeps small, and a tall share picture encodes in a fraction of the time of zlib's
// default level with adaptive filtering.
constexpr int kPngCompressionLevel = 2;

void appendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flushPngBytes(png_structp) {}

}  // namespace

struct PngBandWriter::Png {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<std::uint8_t> bytes;
  std::string error;

  ~Png() { png_destroy_write_struct(&png, &info); }
};

namespace {

// The libpng calls, each behind its own setjmp: no C++ object with a destructor lives in
// these frames, so a longjmp out of libpng skips nothing.
void recordPngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngBandWriter::Png*>(png_get_error_ptr(png));
  state->error = message ? message : "libpng error";
  png_longjmp(png, 1);
}

void ignorePngWarning(png_structp, png_const_charp) {}

bool beginPng(PngBandWriter::Png* p, int width, int height) {
  if (setjmp(png_jmpbuf(p->png))) return false;
  png_set_write_fn(p->png, &p->bytes, appendPngBytes, flushPngBytes);
  png_set_IHDR(p->png, p->info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(p->png, kPngCompressionLevel);
  png_set_filter(p->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(p->png, p->info);
  // Cairo's ARGB32 is one native 32-bit word: B G R A in memory on little-endian machines,
  // A R G B on big-endian ones. libpng drops the alpha byte as filler.
  if constexpr (std::endian::native == std::endian::little) {
    png_set_bgr(p->png);
    png_set_filler(p->png, 0, PNG_FILLER_AFTER);
  } else {
    png_set_filler(p->png, 0, PNG_FILLER_BEFORE);
  }
  return true;
}

bool writePngRows(PngBandWriter::Png* p, const unsigned char* data, int stride, int rows) {
  if (setjmp(png_jmpbuf(p->png))) return false;
  for (int r = 0; r < rows; ++r) {
    png_write_row(p->png, const_cast<png_bytep>(data + static_cast<std::ptrdiff_t>(r) * stride));
  }
  return true;
}

bool endPng(PngBandWriter::Png* p) {
  if (setjmp(png_jmpbuf(p->png))) return false;
  png_write_end(p->png, nullptr);
  return true;
}

}  // namespace

PngBandWriter::PngBandWriter(int width, int height)
    : png_(std::make_unique<Png>()), height_(height) {
  if (width <= 0 || height <= 0) throw PngWriteError("empty picture");
  png_->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, png_.get(), recordPngError,
                                      ignorePngWarning);
  if (!png_->png) throw PngWriteError("png_create_write_struct failed");
  png_->info = png_create_info_struct(png_->png);
  if (!png_->info) throw PngWriteError("png_create_info_struct failed");
  if (!beginPng(png_.get(), width, height)) throw PngWriteError(png_->error);
}

PngBandWriter::~PngBandWriter() = default;

void PngBandWriter::writeRows(const unsigned char* data, int stride, int rows) {
  if (rows < 0 || rowsWritten_ + rows > height_) throw PngWriteError("more rows than the picture");
  if (!writePngRows(png_.get(), data, stride, rows)) throw PngWriteError(png_->error);
  rowsWritten_ += rows;
}

std::vector<std::uint8_t> PngBandWriter::finish() {
  if (rowsWritten_ != height_) throw PngWriteError("picture not complete");
  if (!endPng(png_.get())) throw PngWriteError(png_->error);
  return std::move(png_->bytes);
}

}  // namespace chat
