#pragma once
// The one PNG encoder of pictures (the preview verb, the batch): stb_image_write's PNG writer
// with zlib's deflate in place of its own.

#include <cstdint>
#include <vector>

// rgba (width x height, rows top first, 4 bytes a pixel) as a PNG file's bytes in *png; false
// when the encoder fails.
bool EncodePng(const uint8_t* rgba, int width, int height, std::vector<uint8_t>* png);
