// Images in and out, through stb_image and stb_image_write.

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstring>

#include "preview/preview.h"

namespace {

void AppendBytes(void* context, void* data, int size) {
  auto* png = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  png->insert(png->end(), bytes, bytes + size);
}

}  // namespace

bool EncodePng(const Image& image, std::vector<uint8_t>* png, std::string* error) {
  png->clear();
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
    *error = "no picture to encode";
    return false;
  }
  if (!stbi_write_png_to_func(AppendBytes, png, image.width, image.height, 4, image.rgba.data(),
                              image.width * 4)) {
    *error = "the PNG encoder failed";
    return false;
  }
  return true;
}

bool EncodeJpeg(const Image& image, std::vector<uint8_t>* jpeg, std::string* error) {
  jpeg->clear();
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
    *error = "no picture to encode";
    return false;
  }
  // JPEG holds no alpha: the picture's colour channels only, at a quality that shows no blocks.
  std::vector<uint8_t> rgb(static_cast<size_t>(image.width) * image.height * 3);
  for (size_t i = 0, n = rgb.size() / 3; i < n; ++i) {
    for (int c = 0; c < 3; ++c) rgb[3 * i + c] = image.rgba[4 * i + c];
  }
  if (!stbi_write_jpg_to_func(AppendBytes, jpeg, image.width, image.height, 3, rgb.data(), 92)) {
    *error = "the JPEG encoder failed";
    return false;
  }
  return true;
}

bool LoadImageFile(const std::string& path, Image* image, std::string* error) {
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
  if (!pixels) {
    const char* reason = stbi_failure_reason();
    *error = reason ? reason : "unreadable image";
    return false;
  }
  image->width = width;
  image->height = height;
  image->rgba.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
  stbi_image_free(pixels);
  return true;
}
