// The renderer on plain scenes: colours, light, edges, seams and legend, in pixels with
// tolerances (the software renderer may round differently from machine to machine).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "preview/preview.h"

namespace {

using Rgb = std::array<int, 3>;

// A cube of side 2 around the origin, faces counter-clockwise from outside. Flat: each face has
// its own four records with its face normal; smooth: eight shared records with corner normals.
DrawMesh Cube(bool flat, std::array<float, 3> color) {
  static const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                  {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  static const float normals[6][3] = {{0, 0, -1}, {0, 0, 1},  {0, -1, 0},
                                      {0, 1, 0},  {-1, 0, 0}, {1, 0, 0}};
  auto corner = [](int i) {
    return std::array<float, 3>{(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f,
                                (i & 4) ? 1.0f : -1.0f};
  };
  DrawMesh mesh;
  if (!flat) {
    for (int i = 0; i < 8; ++i) {
      DrawVertex v;
      v.position = corner(i);
      const float s = 1.0f / std::sqrt(3.0f);
      v.normal = {v.position[0] * s, v.position[1] * s, v.position[2] * s};
      v.materialColor = color;
      mesh.vertices.push_back(v);
    }
  }
  for (int f = 0; f < 6; ++f) {
    uint32_t ids[4];
    for (int k = 0; k < 4; ++k) {
      if (flat) {
        DrawVertex v;
        v.position = corner(faces[f][k]);
        v.normal = {normals[f][0], normals[f][1], normals[f][2]};
        v.materialColor = color;
        ids[k] = static_cast<uint32_t>(mesh.vertices.size());
        mesh.vertices.push_back(v);
      } else {
        ids[k] = static_cast<uint32_t>(faces[f][k]);
      }
    }
    mesh.triangles.insert(mesh.triangles.end(), {ids[0], ids[1], ids[2], ids[0], ids[2], ids[3]});
  }
  return mesh;
}

DrawScene Scene(const DrawMesh& mesh) {
  DrawScene scene;
  scene.nodes = {{"Box", -1}};
  scene.meshes = {mesh};
  return scene;
}

Image Render(const DrawScene& scene, RenderOptions options,
             const std::vector<DrawFrame>& frames = {{{IDENTITY_PLACEMENT}, ""}}) {
  Image image;
  std::string error;
  EXPECT_TRUE(RenderPreview(scene, FindSeams(scene), frames, options, &image, &error)) << error;
  return image;
}

Rgb Pixel(const Image& image, int x, int y) {
  const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
  return {p[0], p[1], p[2]};
}

bool Near(const Rgb& a, const Rgb& b, int tolerance = 4) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  }
  return true;
}

int CountNear(const Image& image, const Rgb& color, int tolerance = 30) {
  int n = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) n += Near(Pixel(image, x, y), color, tolerance);
  return n;
}

std::string Describe(const Rgb& c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

// Whether the pixel is one of a side's own, not one that edges blend: its four neighbours agree.
bool Inside(const Image& image, int x, int y) {
  if (x == 0 || y == 0 || x + 1 == image.width || y + 1 == image.height) return false;
  const Rgb p = Pixel(image, x, y);
  return Near(Pixel(image, x - 1, y), p, 2) && Near(Pixel(image, x + 1, y), p, 2) &&
         Near(Pixel(image, x, y - 1), p, 2) && Near(Pixel(image, x, y + 1), p, 2);
}

Rgb AsRgb(std::array<uint8_t, 3> c) { return {c[0], c[1], c[2]}; }

TEST(RenderPreview, FaceTurnedToTheLightIsItsFullColourOnTheBackground) {
  RenderOptions options;
  options.view = View::FRONT;
  options.width = 64;
  options.height = 48;
  options.background = {10, 20, 30};
  const Image image = Render(Scene(Cube(true, {1.0f, 0.5f, 0.25f})), options);
  ASSERT_EQ(image.width, 64);
  ASSERT_EQ(image.height, 48);
  EXPECT_TRUE(Near(Pixel(image, 32, 24), Rgb{255, 128, 64})) << Describe(Pixel(image, 32, 24));
  EXPECT_TRUE(Near(Pixel(image, 1, 1), Rgb{10, 20, 30})) << Describe(Pixel(image, 1, 1));
  // Framed to fit with a margin: the square face spans most of the height, not all of it.
  EXPECT_TRUE(Near(Pixel(image, 32, 0), Rgb{10, 20, 30})) << Describe(Pixel(image, 32, 0));
  EXPECT_TRUE(Near(Pixel(image, 32, 4), Rgb{255, 128, 64})) << Describe(Pixel(image, 32, 4));

  // A mesh that shows vertex colours is drawn in them, its material colour unused.
  DrawMesh painted = Cube(true, {1.0f, 0.5f, 0.25f});
  for (DrawVertex& v : painted.vertices) v.vertexColor = {0.25f, 1.0f, 0.5f};
  painted.vertexColours = true;
  const Image paintedImage = Render(Scene(painted), options);
  EXPECT_TRUE(Near(Pixel(paintedImage, 32, 24), Rgb{64, 255, 128}))
      << Describe(Pixel(paintedImage, 32, 24));
}

TEST(RenderPreview, FlatSidesAreEvenAndSmoothSidesVary) {
  RenderOptions options;
  options.width = 96;
  options.height = 72;
  for (bool flat : {true, false}) {
    SCOPED_TRACE(flat ? "flat" : "smooth");
    const Image image = Render(Scene(Cube(flat, {0.8f, 0.8f, 0.8f})), options);
    // Distinct greys inside the box's sides, counted in steps of 6.
    std::vector<bool> seen(256 / 6 + 1);
    int distinct = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const Rgb p = Pixel(image, x, y);
        if (Near(p, AsRgb(options.background), 2) || !Inside(image, x, y)) continue;
        if (!seen[p[0] / 6]) ++distinct;
        seen[p[0] / 6] = true;
      }
    }
    if (flat)
      EXPECT_LE(distinct, 3 + 3);  // three sides, each maybe split by rounding
    else
      EXPECT_GE(distinct, 12);
  }
}

TEST(RenderPreview, EdgesAndSeamsAreDrawnOnlyWhenAsked) {
  RenderOptions options;
  options.width = 96;
  options.height = 72;
  const Rgb yellow = AsRgb(SeamColor(SeamCause::SMOOTHING));
  const DrawScene flat = Scene(Cube(true, {0.8f, 0.8f, 0.8f}));
  EXPECT_EQ(CountNear(Render(flat, options), yellow), 0);
  options.seams = true;
  const Image seams = Render(flat, options);
  EXPECT_GT(CountNear(seams, yellow), 9 * 10);  // nine visible edges
  // The smooth box has no seam; its legend still shows the swatches, in the bottom-left corner.
  options.width = 320;
  options.height = 240;
  const Image legend = Render(Scene(Cube(false, {0.8f, 0.8f, 0.8f})), options);
  int above = 0, corner = 0;
  for (int y = 0; y < legend.height; ++y)
    for (int x = 0; x < legend.width; ++x)
      (y > legend.height / 2 && x < legend.width / 2 ? corner : above) +=
          Near(Pixel(legend, x, y), yellow, 30);
  EXPECT_EQ(above, 0);
  EXPECT_GT(corner, 0);

  options.seams = false;
  options.view = View::FRONT;
  options.width = 96;
  options.height = 72;
  const Image plain = Render(flat, options), edges = [&] {
    options.edges = true;
    return Render(flat, options);
  }();
  // The front side's diagonal runs through its middle.
  int darker = 0;
  for (int y = 20; y < 52; ++y)
    for (int x = 30; x < 66; ++x) darker += Pixel(edges, x, y)[0] + 20 < Pixel(plain, x, y)[0];
  EXPECT_GT(darker, 20);
}

TEST(RenderPreview, FourViewsAndSheetsShareOnePicture) {
  RenderOptions options;
  options.width = 80;
  options.height = 60;
  options.view = View::FOUR;
  const Image four = Render(Scene(Cube(true, {1, 1, 1})), options);
  // Every quarter shows the box in its middle.
  for (auto [x, y] : {std::pair{20, 15}, {60, 15}, {20, 45}, {60, 45}})
    EXPECT_FALSE(Near(Pixel(four, x, y), AsRgb(options.background))) << x << "," << y;

  // Two frames, the box moved by 10 along +X in the second: each cell framed alike, so the box
  // stands left in one and right in the other.
  options.view = View::FRONT;
  Placement moved = IDENTITY_PLACEMENT;
  moved[9] = 10;
  const Image sheet =
      Render(Scene(Cube(true, {1, 1, 1})), options, {{{IDENTITY_PLACEMENT}, "0"}, {{moved}, "1"}});
  int columns = 0, rows = 0;
  ChooseSheetGrid(2, 80, 60, &columns, &rows);
  ASSERT_EQ(columns * rows, 2);
  const int cw = 80 / columns, ch = 60 / rows;
  auto litShare = [&](int cell, bool left) {
    const int x0 = (cell % columns) * cw, y0 = (cell / columns) * ch;
    int lit = 0;
    for (int y = y0 + ch / 4; y < y0 + ch * 3 / 4; ++y)
      for (int x = x0 + (left ? 0 : cw / 2); x < x0 + (left ? cw / 2 : cw); ++x)
        lit += !Near(Pixel(sheet, x, y), AsRgb(options.background), 8);
    return lit;
  };
  EXPECT_GT(litShare(0, true), litShare(0, false));
  EXPECT_GT(litShare(1, false), litShare(1, true));
}

TEST(RenderPreview, RefusesPicturesItCannotMake) {
  const DrawScene scene = Scene(Cube(true, {1, 1, 1}));
  RenderOptions options;
  options.width = 40;
  options.height = 30;
  Image image;
  std::string error;
  const std::vector<DrawFrame> many(200, DrawFrame{{IDENTITY_PLACEMENT}, ""});
  EXPECT_FALSE(RenderPreview(scene, {}, many, options, &image, &error));
  EXPECT_NE(error.find("do not fit"), std::string::npos) << error;
  EXPECT_TRUE(image.rgba.empty());
  EXPECT_FALSE(RenderPreview(scene, {}, {}, options, &image, &error));
}

TEST(EncodeImage, PngWritesASignatureAndRefusesAMismatchedBuffer) {
  Image image{2, 1, {255, 0, 0, 255, 0, 255, 0, 255}};
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(EncodeImage(image, ImageEncoding::kPng, &png, &error)) << error;
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  EXPECT_EQ(png[2], 'N');
  image.rgba.pop_back();
  EXPECT_FALSE(EncodeImage(image, ImageEncoding::kPng, &png, &error));
}

// Each encoding, read back by the textures' decoder, gives the picture the right way up and
// round: a mistake in row order or channel order shows in the corners.
TEST(EncodeImage, EveryEncodingDecodesToThePicture) {
  Image image{3, 2, {}};
  for (int i = 0; i < 6; ++i) {
    image.rgba.insert(image.rgba.end(),
                      {static_cast<uint8_t>(40 * i), static_cast<uint8_t>(200 - 30 * i),
                       static_cast<uint8_t>(i % 2 ? 255 : 0), 255});
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  for (const auto& [encoding, extension] : {std::pair{ImageEncoding::kPng, ".png"},
                                            {ImageEncoding::kBmp, ".bmp"},
                                            {ImageEncoding::kTga, ".tga"}}) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(EncodeImage(image, encoding, &bytes, &error)) << extension << ": " << error;
    const std::filesystem::path path =
        dir / ("orvelle-encode-" + std::to_string(getpid()) + extension);
    {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
    Image back;
    EXPECT_TRUE(LoadImageFile(path.string(), &back, &error)) << extension << ": " << error;
    std::filesystem::remove(path);
    EXPECT_EQ(back.width, 3) << extension;
    EXPECT_EQ(back.height, 2) << extension;
    EXPECT_EQ(back.rgba, image.rgba) << extension;

    Image wrong = image;
    wrong.rgba.pop_back();
    EXPECT_FALSE(EncodeImage(wrong, encoding, &bytes, &error)) << extension;
    EXPECT_TRUE(bytes.empty()) << extension;
  }
}

}  // namespace
