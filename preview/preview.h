#pragma once
// The preview: a picture of an export, drawn headless with OpenGL in Mesa's software renderer.
//
// Everything here is plain data in the host's axes (right-handed, +Z up, points as row vectors,
// triangles counter-clockwise seen from their front). The step from a QLN file to these records
// lives in draw_scene.h; nothing here knows the file.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A 4x3 placement as the host writes it: rows X, Y, Z axis and translation; p' = p * m.
using Placement = std::array<float, 12>;

inline constexpr Placement IDENTITY_PLACEMENT = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// p * m, and the product a * b (first a, then b).
std::array<float, 3> PlacePoint(const std::array<float, 3>& p, const Placement& m);
Placement MultiplyPlacements(const Placement& a, const Placement& b);

struct DrawVertex {
  std::array<float, 3> position{};       // in its node's own axes
  std::array<float, 3> normal{};         // as stored, in its node's own axes
  std::array<float, 2> uv{};             // u, v with v = 0 at the bottom row of the image
  std::array<float, 3> vertexColor{};    // drawn where its mesh shows vertex colours
  std::array<float, 3> materialColor{};  // what an untextured triangle is drawn in
};

// The triangles one node has in one surface, with the vertex records the file gives them: two
// triangles share a vertex exactly when they name the same index.
struct DrawMesh {
  int node = 0;                // index into DrawScene::nodes
  int surface = 0;             // the file's surface number
  int texture = -1;            // index into DrawScene::textures; -1 draws the material colour
  bool vertexColours = false;  // drawn in its vertex colours (times the texture), not material's
  std::vector<DrawVertex> vertices;
  std::vector<uint32_t> triangles;  // three indices a triangle, each less than vertices.size()
};

// An image, rows top first, four bytes (RGBA) a pixel.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

struct DrawNode {
  std::string name;
  int parent = -1;  // index into DrawScene::nodes, -1 for a root
};

struct DrawScene {
  std::vector<DrawNode> nodes;
  std::vector<DrawMesh> meshes;
  std::vector<Image> textures;
};

// Where every node of a DrawScene stands at one moment, and what the picture is labelled with.
struct DrawFrame {
  std::vector<Placement> world;  // one per node: its world placement
  std::string label;             // drawn in the picture's corner when not empty
};

// Why two triangles that meet at the same positions do not share their vertices there.
enum class SeamCause { SMOOTHING, TEXTURE_COORDINATE, COLOR, SURFACE };
inline constexpr int SEAM_CAUSE_COUNT = 4;

// An edge of a node where the file is split, in the node's own axes.
struct SeamEdge {
  int node = 0;
  std::array<float, 3> a{};
  std::array<float, 3> b{};
  SeamCause cause = SeamCause::SMOOTHING;
};

// Every edge where two triangles of one node meet at equal end positions without sharing both
// vertex records, once, with the first cause that explains the split: different surfaces; normals
// that differ (faces smoothed apart); texture coordinates; colours; and when every value agrees,
// smoothing (the faces were only grouped apart).
std::vector<SeamEdge> FindSeams(const DrawScene& scene);

// "smoothing", "texture coordinate", "colour", "surface".
const char* SeamCauseName(SeamCause cause);

enum class View { PERSP, FRONT, BACK, LEFT, RIGHT, TOP, BOTTOM, FOUR };

// Parses the --view names ("persp", "front", ... "four"); false for any other text.
bool ParseView(const std::string& text, View* view);
const char* ViewName(View view);

struct RenderOptions {
  View view = View::PERSP;
  int width = 1024;
  int height = 768;
  std::array<uint8_t, 3> background = {64, 64, 72};
  bool edges = false;  // every triangle edge, thin, over the shading
  bool seams = false;  // the seams in their causes' colours, with a legend
};

// The colour each cause's seams are drawn in, RGB.
std::array<uint8_t, 3> SeamColor(SeamCause cause);

// Draws the scene at every frame given, each in a cell of a grid that fills the picture (one
// frame: the whole picture), all framed alike so that motion shows. seams come from FindSeams.
// Returns false with a message in *error when no picture can be made (no renderer, a size the
// renderer refuses, cells too small); *out is then left empty.
bool RenderPreview(const DrawScene& scene, const std::vector<SeamEdge>& seams,
                   const std::vector<DrawFrame>& frames, const RenderOptions& options, Image* out,
                   std::string* error);

class SandboxedServer;

// RenderPreview for many pictures: one child process, started at the first picture and kept
// (with Mesa loaded and its shaders compiled) until destruction, draws them all, each as
// RenderPreview would. A child that ended is replaced at the next picture.
class PreviewRenderer {
 public:
  PreviewRenderer();
  ~PreviewRenderer();
  PreviewRenderer(const PreviewRenderer&) = delete;
  PreviewRenderer& operator=(const PreviewRenderer&) = delete;

  bool Render(const DrawScene& scene, const std::vector<SeamEdge>& seams,
              const std::vector<DrawFrame>& frames, const RenderOptions& options, Image* out,
              std::string* error);

 private:
  std::unique_ptr<SandboxedServer> server_;
};

// The picture from the buffer the renderer drew it in at pixel (1 or 2) times its size each way,
// drawnWidth pixels a row, bottom row first, as Mesa fills it: each pixel of *out (its size set,
// rows top first) the rounded mean of its pixel x pixel drawn ones, its alpha opaque.
void Downsample(const uint8_t* buffer, int drawnWidth, int pixel, Image* out);

// The grid RenderPreview lays count cells out in: columns and rows.
void ChooseSheetGrid(int count, int width, int height, int* columns, int* rows);

// The picture as the bytes of a PNG, BMP, TGA or JPEG file (stb_image_write; JPEG holds the
// colour only, at quality 92). false with *error when the encoder fails.
enum class ImageEncoding { kPng, kBmp, kTga, kJpeg };
bool EncodeImage(const Image& image, ImageEncoding encoding, std::vector<uint8_t>* bytes,
                 std::string* error);

// Decodes a BMP, TGA, PNG or JPEG file into *image (rows top first). false with the decoder's
// reason in *error.
bool LoadImageFile(const std::string& path, Image* image, std::string* error);
