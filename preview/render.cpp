// Drawing a DrawScene with OpenGL in Mesa's off-screen software renderer: no display, no GPU.
// Built as a module of its own (orvelle_render.so) that the command loads only to draw: Mesa
// brings LLVM and its libraries, which no other verb should have to map.

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "preview/camera.h"
#include "preview/preview.h"

#define STB_EASY_FONT_IMPLEMENTATION
#include <stb/stb_easy_font.h>

namespace {

// Interleaved vertex data: position, normal, colour, texture coordinate.
constexpr int FLOATS_PER_VERTEX = 11;

// Head light plus ambient: a face turned to the camera is drawn in its full colour, one seen
// edge-on in a fifth of it, so that faces that meet at an angle stay apart.
constexpr float AMBIENT = 0.2f;
constexpr float DIFFUSE = 0.8f;

// Pictures up to this many pixels are drawn at twice their size each way and averaged down.
constexpr int64_t SUPERSAMPLE_UP_TO = 2048 * 2048;

// Triangle edges: dark and half transparent, so they show over any colour without hiding it.
constexpr float EDGE_RGBA[4] = {0.05f, 0.05f, 0.05f, 0.45f};

struct OsMesaDeleter {
  void operator()(osmesa_context* c) const { OSMesaDestroyContext(c); }
};

struct GlMesh {
  GLuint vertexBuffer = 0, indexBuffer = 0;
  GLsizei indexCount = 0;
  GLuint texture = 0;
  int node = 0;
};

struct Viewport {
  int x = 0, y = 0, width = 0, height = 0;  // in GL's pixels, y from the bottom
  int pixel = 1;                            // drawn pixels per picture pixel, each way
  View view = View::FRONT;
  int frame = 0;
  std::string label;
};

// Seams as line vertices of one node: position and colour.
struct SeamLines {
  int node = 0;
  std::vector<float> data;  // x y z r g b per end
};

std::array<float, 16> GlMatrix(const Placement& m) {
  return {m[0], m[1], m[2], 0, m[3], m[4], m[5], 0, m[6], m[7], m[8], 0, m[9], m[10], m[11], 1};
}

GLuint UploadTexture(const Image& image) {
  GLuint texture = 0;
  if (image.width <= 0 || image.height <= 0) return 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               image.rgba.data());
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

std::vector<GlMesh> UploadMeshes(const DrawScene& scene, const std::vector<GLuint>& textures) {
  std::vector<GlMesh> meshes;
  std::vector<float> data;
  for (const DrawMesh& mesh : scene.meshes) {
    if (mesh.triangles.empty()) continue;
    const bool textured = mesh.texture >= 0 &&
                          static_cast<size_t>(mesh.texture) < textures.size() &&
                          textures[mesh.texture] != 0;
    data.resize(mesh.vertices.size() * FLOATS_PER_VERTEX);
    float* out = data.data();
    for (const DrawVertex& v : mesh.vertices) {
      for (float f : v.position) *out++ = f;
      for (float f : v.normal) *out++ = f;
      // A textured triangle shows its texture under the light, not tinted by its material colour;
      // vertex colours, where the mesh has them, stand in for the material colour.
      if (mesh.vertexColours) {
        for (float f : v.vertexColor) *out++ = f;
      } else {
        for (float f : v.materialColor) *out++ = textured ? 1.0f : f;
      }
      *out++ = v.uv[0];
      // The image's first row is the top one; v counts from the bottom.
      *out++ = 1.0f - v.uv[1];
    }
    GlMesh gl;
    gl.node = mesh.node;
    gl.texture = textured ? textures[mesh.texture] : 0;
    gl.indexCount = static_cast<GLsizei>(mesh.triangles.size() / 3 * 3);
    glGenBuffers(1, &gl.vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, gl.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &gl.indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl.indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(gl.indexCount * sizeof(uint32_t)),
                 mesh.triangles.data(), GL_STATIC_DRAW);
    meshes.push_back(gl);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  return meshes;
}

std::vector<SeamLines> GroupSeams(const std::vector<SeamEdge>& seams, size_t nodeCount) {
  std::vector<SeamLines> lines(nodeCount);
  for (size_t n = 0; n < nodeCount; ++n) lines[n].node = static_cast<int>(n);
  for (const SeamEdge& s : seams) {
    if (s.node < 0 || static_cast<size_t>(s.node) >= nodeCount) continue;
    const std::array<uint8_t, 3> c = SeamColor(s.cause);
    for (const auto& p : {s.a, s.b}) {
      std::vector<float>& d = lines[s.node].data;
      d.insert(d.end(), {p[0], p[1], p[2], c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f});
    }
  }
  return lines;
}

void BindMesh(const GlMesh& mesh) {
  glBindBuffer(GL_ARRAY_BUFFER, mesh.vertexBuffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer);
  constexpr GLsizei stride = FLOATS_PER_VERTEX * sizeof(float);
  glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const void*>(0));
  glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
  glColorPointer(3, GL_FLOAT, stride, reinterpret_cast<const void*>(6 * sizeof(float)));
  glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(9 * sizeof(float)));
}

void LoadNodeMatrix(const std::array<float, 16>& view, const DrawFrame& frame, int node) {
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(view.data());
  if (node >= 0 && static_cast<size_t>(node) < frame.world.size())
    glMultMatrixf(GlMatrix(frame.world[node]).data());
}

// World box of every vertex at every frame, so that all cells of a sheet are framed alike.
Box3 SceneBox(const DrawScene& scene, const std::vector<DrawFrame>& frames) {
  // Each mesh's own box once; a placement maps its corners onto a box around its points.
  std::vector<Box3> local(scene.meshes.size());
  for (size_t m = 0; m < scene.meshes.size(); ++m) {
    const DrawMesh& mesh = scene.meshes[m];
    for (uint32_t i : mesh.triangles) {
      if (i < mesh.vertices.size()) AddPoint(&local[m], mesh.vertices[i].position);
    }
  }
  Box3 box;
  for (const DrawFrame& frame : frames) {
    for (size_t m = 0; m < scene.meshes.size(); ++m) {
      const int node = scene.meshes[m].node;
      if (local[m].empty || node < 0 || static_cast<size_t>(node) >= frame.world.size()) continue;
      const Box3& b = local[m];
      for (int corner = 0; corner < 8; ++corner) {
        const Vec3 c = {(corner & 1) ? b.hi[0] : b.lo[0], (corner & 2) ? b.hi[1] : b.lo[1],
                        (corner & 4) ? b.hi[2] : b.lo[2]};
        AddPoint(&box, PlacePoint(c, frame.world[node]));
      }
    }
  }
  return box;
}

// stb_easy_font draws about 7 pixels high at scale 1: labels grow with their picture, the legend
// (more text) more slowly.
int LabelScale(int height) { return std::clamp(height / 128, 1, 3); }
int TextScale(int height) { return height >= 1200 ? 3 : height >= 500 ? 2 : 1; }

// Draws text at (x, y) from the top-left of the current viewport of width x height pixels.
void DrawText(float x, float y, const std::string& text, const uint8_t rgb[3], int scale, int width,
              int height) {
  static char buffer[64 * 1024];
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, height, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(x, y, 0);
  glScalef(static_cast<float>(scale), static_cast<float>(scale), 1);
  unsigned char color[4] = {rgb[0], rgb[1], rgb[2], 255};
  std::string copy = text;
  const int quads = stb_easy_font_print(0, 0, copy.data(), color, buffer, sizeof buffer);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, 16, buffer);
  glColorPointer(4, GL_UNSIGNED_BYTE, 16, buffer + 12);
  glDrawArrays(GL_QUADS, 0, quads * 4);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

int TextWidth(const std::string& text) {
  std::string copy = text;
  return stb_easy_font_width(copy.data());
}

void FillRect(float x, float y, float w, float h, const float rgba[4], int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, height, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor4fv(rgba);
  glBegin(GL_QUADS);
  glVertex2f(x, y);
  glVertex2f(x + w, y);
  glVertex2f(x + w, y + h);
  glVertex2f(x, y + h);
  glEnd();
}

// A label in white on a shadow, readable on any background.
void DrawLabel(float x, float y, const std::string& text, int scale, int width, int height) {
  const uint8_t shadow[3] = {0, 0, 0}, white[3] = {255, 255, 255};
  DrawText(x + scale, y + scale, text, shadow, scale, width, height);
  DrawText(x, y, text, white, scale, width, height);
}

// The legend: one line per cause, its colour, its name and how many seams it has.
// Its size follows the pictures it lies over, the cells of a sheet or the quarters of four views.
// pixel is drawn pixels per picture pixel: text stays whole picture pixels, so it stays crisp.
void DrawLegend(const std::vector<SeamEdge>& seams, int width, int height, int cellHeight,
                int pixel) {
  int counts[SEAM_CAUSE_COUNT] = {};
  for (const SeamEdge& s : seams) ++counts[static_cast<int>(s.cause)];
  const int scale = TextScale(cellHeight / pixel) * pixel;
  const int line = 10 * scale, pad = 4 * scale, swatch = 7 * scale;
  std::vector<std::string> texts;
  int textWidth = 0;
  for (int c = 0; c < SEAM_CAUSE_COUNT; ++c) {
    texts.push_back(std::string(SeamCauseName(static_cast<SeamCause>(c))) + " " +
                    std::to_string(counts[c]));
    textWidth = std::max(textWidth, TextWidth(texts.back()) * scale);
  }
  const float boxW = pad * 3 + swatch + textWidth, boxH = pad * 2 + line * SEAM_CAUSE_COUNT;
  const float x0 = pad, y0 = height - pad - boxH;
  const float panel[4] = {0, 0, 0, 0.6f};
  FillRect(x0, y0, boxW, boxH, panel, width, height);
  for (int c = 0; c < SEAM_CAUSE_COUNT; ++c) {
    const std::array<uint8_t, 3> rgb = SeamColor(static_cast<SeamCause>(c));
    const float color[4] = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1};
    const float y = y0 + pad + c * line;
    FillRect(x0 + pad, y + (line - swatch) / 2.0f, swatch, swatch, color, width, height);
    const uint8_t white[3] = {255, 255, 255};
    DrawText(x0 + pad * 2 + swatch, y + scale, texts[c], white, scale, width, height);
  }
}

// The cells of the picture: one per frame in a grid, each cut in four for the four-view sheet.
std::vector<Viewport> LayOut(const RenderOptions& options, const std::vector<DrawFrame>& frames) {
  std::vector<Viewport> cells;
  int columns = 1, rows = 1;
  ChooseSheetGrid(static_cast<int>(frames.size()), options.width, options.height, &columns, &rows);
  const int cellW = options.width / columns, cellH = options.height / rows;
  for (size_t f = 0; f < frames.size(); ++f) {
    const int col = static_cast<int>(f) % columns, row = static_cast<int>(f) / columns;
    Viewport cell;
    cell.x = col * cellW;
    cell.y = options.height - (row + 1) * cellH;
    cell.width = cellW;
    cell.height = cellH;
    cell.frame = static_cast<int>(f);
    cell.view = options.view;
    cell.label = frames[f].label;
    if (options.view != View::FOUR) {
      cells.push_back(cell);
      continue;
    }
    // Front and right above, top and perspective below, as a draughtsman lays them out.
    const View quarter[4] = {View::FRONT, View::RIGHT, View::TOP, View::PERSP};
    const int halfW = cellW / 2, halfH = cellH / 2;
    for (int q = 0; q < 4; ++q) {
      Viewport v = cell;
      v.view = quarter[q];
      v.width = q % 2 == 0 ? halfW : cellW - halfW;
      v.height = q < 2 ? cellH - halfH : halfH;
      v.x = cell.x + (q % 2 == 0 ? 0 : halfW);
      v.y = cell.y + (q < 2 ? halfH : 0);
      // One frame names its views; a sheet names its frames once per cell.
      if (frames.size() == 1)
        v.label = ViewName(v.view);
      else if (q != 0)
        v.label.clear();
      cells.push_back(v);
    }
  }
  return cells;
}

void DrawViewport(const Viewport& vp, const Box3& box, const std::vector<GlMesh>& meshes,
                  const std::vector<SeamLines>& seams, const DrawFrame& frame,
                  const RenderOptions& options) {
  glViewport(vp.x, vp.y, vp.width, vp.height);
  glScissor(vp.x, vp.y, vp.width, vp.height);
  const Camera camera =
      FitCamera(vp.view, box, static_cast<float>(vp.width) / static_cast<float>(vp.height));
  const std::array<float, 16> view = ViewMatrix(camera);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(ProjectionMatrix(camera).data());

  // The light sits at the camera and shines along its view.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const float lightDirection[4] = {0, 0, 1, 0};
  const float diffuse[4] = {DIFFUSE, DIFFUSE, DIFFUSE, 1};
  const float none[4] = {0, 0, 0, 1};
  const float ambient[4] = {AMBIENT, AMBIENT, AMBIENT, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, lightDirection);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, none);
  glLightfv(GL_LIGHT0, GL_AMBIENT, none);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  // Open meshes seen from behind are lit too, with their normals turned round.
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
  // Placements may scale: normals are brought back to unit length after them.
  glEnable(GL_NORMALIZE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // Faces step back a little so that their own edges and seams are drawn over them.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.0f, 1.0f);

  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  for (const GlMesh& mesh : meshes) {
    LoadNodeMatrix(view, frame, mesh.node);
    BindMesh(mesh);
    if (mesh.texture != 0) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, mesh.texture);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr);
    if (mesh.texture != 0) {
      glBindTexture(GL_TEXTURE_2D, 0);
      glDisable(GL_TEXTURE_2D);
    }
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_LIGHTING);

  if (options.edges) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glLineWidth(static_cast<float>(vp.pixel));
    glColor4fv(EDGE_RGBA);
    for (const GlMesh& mesh : meshes) {
      LoadNodeMatrix(view, frame, mesh.node);
      BindMesh(mesh);
      glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_BLEND);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

  if (options.seams) {
    // Strong enough to be seen at a glance: two pixels, three on large pictures.
    glLineWidth(static_cast<float>((vp.height / vp.pixel >= 600 ? 3 : 2) * vp.pixel));
    glEnableClientState(GL_COLOR_ARRAY);
    for (const SeamLines& lines : seams) {
      if (lines.data.empty()) continue;
      LoadNodeMatrix(view, frame, lines.node);
      glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), lines.data.data());
      glColorPointer(3, GL_FLOAT, 6 * sizeof(float), lines.data.data() + 3);
      glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(lines.data.size() / 6));
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glLineWidth(1.0f);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_DEPTH_TEST);

  if (!vp.label.empty()) {
    glEnable(GL_BLEND);
    const int scale = LabelScale(vp.height / vp.pixel) * vp.pixel;
    DrawLabel(3.0f * scale, 3.0f * scale, vp.label, scale, vp.width, vp.height);
    glDisable(GL_BLEND);
  }
}

}  // namespace

// The module's one entry, which RenderPreview looks up: RenderPreview's contract.
extern "C" __attribute__((visibility("default"))) bool OrvelleRenderPreview(
    const DrawScene& scene, const std::vector<SeamEdge>& seams,
    const std::vector<DrawFrame>& frames, const RenderOptions& options, Image* out,
    std::string* error) {
  *out = Image{};
  if (frames.empty()) {
    *error = "no frame to draw";
    return false;
  }
  if (options.width < 1 || options.height < 1) {
    *error = "the picture has no pixels";
    return false;
  }
  int columns = 1, rows = 1;
  ChooseSheetGrid(static_cast<int>(frames.size()), options.width, options.height, &columns, &rows);
  const int minCell = options.view == View::FOUR ? 16 : 8;
  if (options.width / columns < minCell || options.height / rows < minCell) {
    *error = std::to_string(frames.size()) + " frames do not fit a picture of " +
             std::to_string(options.width) + "x" + std::to_string(options.height) +
             " pixels; make it larger or show fewer frames";
    return false;
  }

  const int attributes[] = {OSMESA_FORMAT,
                            OSMESA_RGBA,
                            OSMESA_DEPTH_BITS,
                            24,
                            OSMESA_STENCIL_BITS,
                            0,
                            OSMESA_ACCUM_BITS,
                            0,
                            OSMESA_PROFILE,
                            OSMESA_COMPAT_PROFILE,
                            OSMESA_CONTEXT_MAJOR_VERSION,
                            2,
                            OSMESA_CONTEXT_MINOR_VERSION,
                            1,
                            0};
  // One context for every picture of the process: a renderer kept for many pictures (a batch)
  // compiles its shaders once.
  static std::unique_ptr<osmesa_context, OsMesaDeleter> context;
  if (!context) context.reset(OSMesaCreateContextAttribs(attributes, nullptr));
  if (!context) {
    *error = "Mesa's off-screen renderer could not make an OpenGL context";
    return false;
  }
  // Drawn at twice the size each way and averaged down, so that edges and seams are smooth,
  // unless the picture is so large that its pixels hide the steps anyway.
  const int pixel =
      static_cast<int64_t>(options.width) * options.height <= SUPERSAMPLE_UP_TO ? 2 : 1;
  RenderOptions drawn = options;
  drawn.width *= pixel;
  drawn.height *= pixel;
  // Kept from picture to picture, and not filled here: the clear below sets every pixel.
  static std::vector<uint8_t> buffer;
  buffer.resize(static_cast<size_t>(drawn.width) * drawn.height * 4);
  if (!OSMesaMakeCurrent(context.get(), buffer.data(), GL_UNSIGNED_BYTE, drawn.width,
                         drawn.height)) {
    *error = "Mesa's off-screen renderer refuses a picture of " + std::to_string(options.width) +
             "x" + std::to_string(options.height) + " pixels";
    return false;
  }

  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, drawn.width, drawn.height);
  glClearColor(options.background[0] / 255.0f, options.background[1] / 255.0f,
               options.background[2] / 255.0f, 1);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  std::vector<GLuint> textures;
  for (const Image& image : scene.textures) textures.push_back(UploadTexture(image));
  const std::vector<GlMesh> meshes = UploadMeshes(scene, textures);
  const std::vector<SeamLines> seamLines =
      options.seams ? GroupSeams(seams, scene.nodes.size()) : std::vector<SeamLines>{};
  const Box3 box = SceneBox(scene, frames);

  for (Viewport& vp : LayOut(drawn, frames)) {
    vp.pixel = pixel;
    DrawViewport(vp, box, meshes, seamLines, frames[vp.frame], options);
  }

  if (options.seams) {
    glViewport(0, 0, drawn.width, drawn.height);
    glScissor(0, 0, drawn.width, drawn.height);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const int cellHeight = drawn.height / rows / (options.view == View::FOUR ? 2 : 1);
    DrawLegend(seams, drawn.width, drawn.height, std::max(cellHeight, drawn.height / 2), pixel);
    glDisable(GL_BLEND);
  }
  glFinish();

  for (const GlMesh& mesh : meshes) {
    glDeleteBuffers(1, &mesh.vertexBuffer);
    glDeleteBuffers(1, &mesh.indexBuffer);
  }
  for (GLuint t : textures) {
    if (t != 0) glDeleteTextures(1, &t);
  }

  out->width = options.width;
  out->height = options.height;
  out->rgba.resize(static_cast<size_t>(options.width) * options.height * 4);
  Downsample(buffer.data(), drawn.width, pixel, out);
  return true;
}
