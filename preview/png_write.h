#pragma once
// The one PNG writer of the command's pictures (the preview verb, the batch) and of the textures
// that glTF files and copied textures get as PNG: stb_image_write's, with libdeflate's deflate in
// place of its own and the rows filtered as suits each kind of image.

#include <cstdint>
#include <vector>

// pixels (width x height, rows top first, channels bytes a pixel: 1 grey, 2 grey and alpha, 3
// RGB, 4 RGBA) as a PNG file's bytes in *png; false when the encoder fails.
bool EncodePng(const uint8_t* pixels, int width, int height, int channels,
               std::vector<uint8_t>* png);

// EncodePng's contract, for a drawn picture: faster on one, its file a little larger.
bool EncodePicturePng(const uint8_t* pixels, int width, int height, int channels,
                      std::vector<uint8_t>* png);
