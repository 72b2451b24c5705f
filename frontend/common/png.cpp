/*
 * Encodes packed RGB rows as PNG with libpng's simplified interface; the path form opens and
 * closes a file around the stream form.
 */
#include "frontend/common/png.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <system_error>

namespace folio::frontend {

bool WritePng(std::FILE* file, std::span<const uint8_t> rgb, uint32_t width, uint32_t height) {
  // Width is widened first so the product is not cut to 32 bits; 640 x 480 needs exactly 921600
  // bytes.
  if (width == 0 || height == 0 || rgb.size() != uint64_t{width} * height * 3) return false;
  png_image image;
  // libpng expects this structure zeroed, with its version set, before the write.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  const png_int_32 rowStride = static_cast<png_int_32>(width * 3);
  const bool written =
      png_image_write_to_stdio(&image, file, 0, rgb.data(), rowStride, nullptr) != 0;
  png_image_free(&image);
  return written;
}

bool WritePng(const std::filesystem::path& path, std::span<const uint8_t> rgb,
              uint32_t width, uint32_t height) {
  // Tested again before fopen, which would already have emptied an existing file.
  if (width == 0 || height == 0 || rgb.size() != uint64_t{width} * height * 3) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = WritePng(file, rgb, width, height);
  // Buffered bytes may reach the disk only now, so a failed close counts as a failed write.
  const bool closed = std::fclose(file) == 0;
  if (written && closed) return true;
  // No half-written image is left behind.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return false;
}

}  // namespace folio::frontend
