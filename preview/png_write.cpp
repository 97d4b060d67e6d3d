// stb_image_write's PNG writer, built here with zlib's deflate and crc32: its own deflate and its
// choice of a filter for each row (five tried a row) took most of a picture's time. Each row is
// filtered against the one above ("up"), which turns the flat background and smooth shading of a
// picture into runs of zeros, and those are deflated as runs (Z_RLE): about six times faster
// than stb's own and no larger, on the library's pictures (bench/preview_bench.cpp). The
// pixels are the same; only the bytes of the file differ.

#include "preview/png_write.h"

#include <zlib.h>

#include <cstdlib>

namespace {

// stb_image_write's compressor: data deflated into a zlib stream that it frees.
unsigned char* Deflate(unsigned char* data, int size, int* outSize, int /*quality*/) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) return nullptr;
  const uLong bound = deflateBound(&stream, static_cast<uLong>(size));
  auto* out = static_cast<unsigned char*>(std::malloc(bound));
  if (out == nullptr) {
    deflateEnd(&stream);
    return nullptr;
  }
  stream.next_in = data;
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = out;
  stream.avail_out = static_cast<uInt>(bound);
  const int result = deflate(&stream, Z_FINISH);
  *outSize = static_cast<int>(bound - stream.avail_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) {
    std::free(out);
    return nullptr;
  }
  return out;
}

}  // namespace

// This file's own copy of the writer (static, apart from the stb library the others link).
#define STBIW_ZLIB_COMPRESS Deflate
#define STBIW_CRC32(buffer, length) static_cast<unsigned int>(crc32(0, buffer, length))
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

void AppendBytes(void* context, void* data, int size) {
  auto* png = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  png->insert(png->end(), bytes, bytes + size);
}

// The filter is set once, before any thread may encode: 2 is "up".
const bool kUpFilter = (stbi_write_force_png_filter = 2, true);

}  // namespace

bool EncodePng(const uint8_t* pixels, int width, int height, int channels,
               std::vector<uint8_t>* png) {
  (void)kUpFilter;
  png->clear();
  return stbi_write_png_to_func(AppendBytes, png, width, height, channels, pixels,
                                width * channels) != 0;
}
