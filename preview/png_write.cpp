// stb_image_write's PNG writer, built here with libdeflate's deflate (its fastest level) and
// crc32 in place of its own, and each call's row filter chosen for it rather than five tried a
// row: stb's own deflate and filter choice took most of a picture's time. The pixels are the same;
// only the bytes of the file differ (bench/preview_bench.cpp).

#include "preview/png_write.h"

#include <libdeflate.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// stb_image_write's compressor: data as a zlib stream that it frees.
unsigned char* Deflate(unsigned char* data, int size, int* outSize, int /*quality*/) {
  // One compressor a thread, kept: making one takes longer than a small picture's deflate.
  thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(1));
  if (!compressor) return nullptr;
  const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), static_cast<size_t>(size));
  auto* out = static_cast<unsigned char*>(std::malloc(bound));
  if (out == nullptr) return nullptr;
  const size_t written =
      libdeflate_zlib_compress(compressor.get(), data, static_cast<size_t>(size), out, bound);
  if (written == 0) {
    std::free(out);
    return nullptr;
  }
  *outSize = static_cast<int>(written);
  return out;
}

}  // namespace

// This file's own copy of the writer (static, apart from the stb library the others link).
#define STBIW_ZLIB_COMPRESS Deflate
#define STBIW_CRC32(buffer, length) static_cast<unsigned int>(libdeflate_crc32(0, buffer, length))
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

// The writer takes its row filter from a variable of its own: each encoding holds it while it
// runs, so that encodings of either filter may come from any thread.
std::mutex gFilterInUse;

bool Encode(int filter, const uint8_t* pixels, int width, int height, int channels,
            std::vector<uint8_t>* png) {
  png->clear();
  const std::lock_guard<std::mutex> hold(gFilterInUse);
  stbi_write_force_png_filter = filter;
  return stbi_write_png_to_func(AppendBytes, png, width, height, channels, pixels,
                                width * channels) != 0;
}

// PNG's row filters.
constexpr int kFilterNone = 0;
constexpr int kFilterUp = 2;

}  // namespace

bool EncodePng(const uint8_t* pixels, int width, int height, int channels,
               std::vector<uint8_t>* png) {
  // A texture's rows against the rows above: smooth or photographic pixels become small
  // differences that deflate well.
  return Encode(kFilterUp, pixels, width, height, channels, png);
}

bool EncodePicturePng(const uint8_t* pixels, int width, int height, int channels,
                      std::vector<uint8_t>* png) {
  // A drawn picture repeats whole runs of pixels (the background, flat faces), which libdeflate's
  // match finder steps over a run at a time: about 40 % less time than filtered rows, for a
  // tenth more bytes.
  return Encode(kFilterNone, pixels, width, height, channels, png);
}
