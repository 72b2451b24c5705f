/*
 * Writes palette PNGs and reads PNGs through libpng, whose errors arrive by longjmp. Each function
 * opens the file, creates libpng's structures, sets the jump target and only then calls what may
 * fail; an error returns to that target, which frees the structures and builds the fault from the
 * message OnPngError stored. Local objects with destructors are therefore created before setjmp,
 * as a jump over their lifetime would be undefined. ReadPng gives either palette indices or RGBA,
 * never both.
 */
#include "tools/source/png_image.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace folio::source {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors by longjmp; the message is kept for the fault.
void OnPngError(png_structp png, png_const_charp message) {
  // The error pointer is the caller's local message string, handed over when the structure was
  // created. It is filled before the jump, because libpng requires that an error handler never
  // return.
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text) *text = message;
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace

// The indices must hold at least width × height bytes, top row first, as the row pointers are set
// without checking the vector's length.
bool WriteIndexedPng(const std::filesystem::path& path, const std::vector<uint8_t>& indices, uint32_t width,
                     uint32_t height, const Palette& palette, bool transparentZero, std::string& fault) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    fault = path.string() + " cannot be written.";
    return false;
  }
  std::string message;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    fault = path.string() + " cannot be written: out of memory.";
    return false;
  }
  // Sized before setjmp so that an error during writing still returns through a frame whose vector
  // is destroyed normally.
  std::vector<png_bytep> rows(height);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fault = path.string() + " cannot be written: " + message + ".";
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {palette[i].r, palette[i].g, palette[i].b};
  // All 256 entries are written, used or not, so that the palette reads back whole.
  png_set_PLTE(png, info, colours, 256);
  png_byte alpha = 0;
  // One alpha value covers entry 0 only; PNG takes the entries without a value as opaque.
  if (transparentZero) png_set_tRNS(png, info, &alpha, 1, nullptr);
  png_set_compression_level(png, 9);
  for (uint32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(indices.data() + size_t(y) * width);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only here, so a full disk can show this late. FileCloser
  // drops the result of fclose, which makes this the last chance to report it.
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    fault = path.string() + " cannot be written.";
    return false;
  }
  return true;
}

std::optional<PngImage> ReadPng(const std::filesystem::path& path, std::string_view shown, uint32_t width,
                                uint32_t height, std::string& fault) {
  const std::string name(shown);
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    fault = name + " cannot be read.";
    return std::nullopt;
  }
  // The signature, then the header chunk: its length, "IHDR", width, height.
  uint8_t start[24] = {};
  if (std::fread(start, 1, sizeof start, file.get()) != sizeof start || png_sig_cmp(start, 0, 8) != 0) {
    fault = name + " is not a PNG file.";
    return std::nullopt;
  }
  // PNG numbers are stored high byte first: 00 00 02 80 is 2 × 256 + 128 = 640.
  auto be32 = [&](size_t at) {
    return uint32_t(start[at]) << 24 | uint32_t(start[at + 1]) << 16 | uint32_t(start[at + 2]) << 8 | start[at + 3];
  };
  PngImage image;
  // A wrong size is no failure: the caller gets the real width and height without pixels and
  // without a fault, and has to compare them itself. A file whose first chunk is not IHDR goes on
  // to libpng, which reports the damage.
  if (std::memcmp(start + 12, "IHDR", 4) == 0 && (be32(16) != width || be32(20) != height)) {
    image.width = be32(16);
    image.height = be32(20);
    return image;
  }
  std::string message;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    fault = name + " cannot be read: out of memory.";
    return std::nullopt;
  }
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    fault = name + " is a damaged PNG file: " + message + ".";
    return std::nullopt;
  }
  png_init_io(png, file.get());
  // libpng expects to read the signature itself, so the 24 bytes taken above have to be read
  // again.
  std::rewind(file.get());
  png_read_info(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  // The size is checked once more with libpng's own values before any pixel memory is reserved
  // from it.
  if (image.width != width || image.height != height) {
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
  }
  const int type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  image.indexed = type == PNG_COLOR_TYPE_PALETTE;
  if (image.indexed) {
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) & PNG_INFO_PLTE) {
      image.paletteEntries = uint32_t(count);
      for (int i = 0; i < count && i < 256; ++i) image.palette[i] = {colours[i].red, colours[i].green, colours[i].blue};
    }
    // Spreads packed indices to one a byte without scaling them: at 2 bits a pixel, the byte 0x1B
    // becomes 0, 1, 2, 3.
    if (depth < 8) png_set_packing(png);
  } else {
    // The steps from here bring every other colour type to four 8-bit channels: 16-bit samples
    // lose their low byte, grey is repeated as red, green and blue, and pixels without any
    // transparency get alpha 255.
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (!(type & PNG_COLOR_MASK_ALPHA)) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  // Applies the transformations asked for above to the image facts, so the row size has to be read
  // after this call.
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  const size_t expected = size_t(image.width) * (image.indexed ? 1 : 4);
  // libpng writes rowBytes into each row, so a mismatch would run past the buffer. For a width of
  // 20, 20 bytes are expected when indexed and 80 otherwise.
  if (rowBytes != expected) {
    png_destroy_read_struct(&png, &info, nullptr);
    fault = name + " has a pixel layout that cannot be read.";
    return std::nullopt;
  }
  std::vector<uint8_t>& pixels = image.indexed ? image.indices : image.rgba;
  pixels.resize(expected * image.height);
  rows.resize(image.height);
  // The pointers lead into the pixel vector, which must not be resized between here and the end of
  // the read.
  for (uint32_t y = 0; y < image.height; ++y) rows[y] = pixels.data() + expected * y;
  png_read_image(png, rows.data());
  // Reads the chunks after the pixels, so a file cut off behind its image data still counts as
  // damaged.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return image;
}

}  // namespace folio::source
