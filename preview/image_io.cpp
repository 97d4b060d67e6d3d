// Images in and out, through stb_image and stb_image_write (PNG: png_write.h).

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstring>

#include "preview/png_write.h"
#include "preview/preview.h"

namespace {

// Turns RGBA images into PNG bytes and image files into RGBA images: encoding gathers the
// encoder's output, however many chunks it comes in, through a callback, and decoding copies the
// pixels out before freeing stb's buffer.
void AppendBytes(void* context, void* data, int size) {
  auto* png = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  png->insert(png->end(), bytes, bytes + size);
}

// The picture's red, green and blue, without its alpha, in *rgb: whether every pixel is opaque.
bool ColourChannels(const Image& image, std::vector<uint8_t>* rgb) {
  const size_t pixels = image.rgba.size() / 4;
  // A pixel's four bytes at a time, its alpha written over by the next one's red: room for the
  // last one's.
  rgb->resize(pixels * 3 + 1);
  const uint8_t* from = image.rgba.data();
  uint8_t* to = rgb->data();
  uint8_t alpha = 255;
  for (size_t i = 0; i < pixels; ++i, from += 4, to += 3) {
    std::memcpy(to, from, 4);
    alpha &= from[3];
  }
  rgb->resize(pixels * 3);
  return alpha == 255;
}

}  // namespace

bool EncodeImage(const Image& image, ImageEncoding encoding, std::vector<uint8_t>* bytes,
                 std::string* error) {
  bytes->clear();
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
    *error = "no picture to encode";
    return false;
  }
  int written = 0;
  const char* name = "";
  switch (encoding) {
    case ImageEncoding::kPng: {
      // An opaque picture (every one the renderer draws) goes without its alpha channel: a
      // quarter fewer bytes to filter and deflate, and the same pixels read back.
      name = "PNG";
      std::vector<uint8_t> rgb;
      written = ColourChannels(image, &rgb)
                    ? EncodePicturePng(rgb.data(), image.width, image.height, 3, bytes)
                    : EncodePicturePng(image.rgba.data(), image.width, image.height, 4, bytes);
      break;
    }
    case ImageEncoding::kBmp:
      name = "BMP";
      written = stbi_write_bmp_to_func(AppendBytes, bytes, image.width, image.height, 4,
                                       image.rgba.data());
      break;
    case ImageEncoding::kTga:
      name = "TGA";
      written = stbi_write_tga_to_func(AppendBytes, bytes, image.width, image.height, 4,
                                       image.rgba.data());
      break;
    case ImageEncoding::kJpeg: {
      // JPEG holds no alpha: the colour channels only, at a quality that shows no blocks.
      name = "JPEG";
      std::vector<uint8_t> rgb;
      ColourChannels(image, &rgb);
      written =
          stbi_write_jpg_to_func(AppendBytes, bytes, image.width, image.height, 3, rgb.data(), 92);
      break;
    }
  }
  if (!written) {
    bytes->clear();
    *error = std::string("the ") + name + " encoder failed";
    return false;
  }
  return true;
}

bool LoadImageFile(const std::string& path, Image* image, std::string* error) {
  int width = 0, height = 0, channels = 0;
  // The 4 makes stb deliver RGBA whatever the file holds; channels receives the file's own count.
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
