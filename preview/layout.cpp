// What the renderer and its callers agree on: the seam causes' names and colours, and the grid
// of a sheet.

#include <algorithm>

#include "preview/preview.h"

const char* SeamCauseName(SeamCause cause) {
  switch (cause) {
    case SeamCause::SMOOTHING:
      return "smoothing";
    case SeamCause::TEXTURE_COORDINATE:
      return "texture coordinate";
    case SeamCause::COLOR:
      return "colour";
    case SeamCause::SURFACE:
      return "surface";
  }
  return "?";
}

std::array<uint8_t, 3> SeamColor(SeamCause cause) {
  switch (cause) {
    case SeamCause::SMOOTHING:
      return {255, 220, 0};  // yellow
    case SeamCause::TEXTURE_COORDINATE:
      return {0, 200, 255};  // sky blue
    case SeamCause::COLOR:
      return {255, 40, 220};  // magenta
    case SeamCause::SURFACE:
      return {40, 255, 60};  // green
  }
  return {255, 255, 255};
}

void ChooseSheetGrid(int count, int width, int height, int* columns, int* rows) {
  // The most columns whose cells keep a shape closest to the picture's own.
  *columns = 1;
  *rows = std::max(count, 1);
  double best = -1;
  for (int c = 1; c <= std::max(count, 1); ++c) {
    const int r = (count + c - 1) / c;
    const double cellW = static_cast<double>(width) / c, cellH = static_cast<double>(height) / r;
    // The cell's smaller side decides how much a frame shows.
    const double score = std::min(cellW, cellH * width / std::max(height, 1));
    if (score > best) {
      best = score;
      *columns = c;
      *rows = r;
    }
  }
}
