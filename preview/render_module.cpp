// RenderPreview: the OpenGL renderer is a module of its own (render.cpp), loaded from the
// program's folder (or ../lib/orvelle, as installed) in a sandboxed child process
// (sandbox/sandboxed_child.h) that draws the picture and hands its pixels back: a fault in Mesa,
// which fails unchecked when memory runs short, ends in a message rather than in the command's
// crash. The child has the draw data as the fork left it.

#include <dlfcn.h>
#include <malloc.h>
#include <stdlib.h>

#include "host/sim/program_modules.h"
#include "preview/preview.h"
#include "sandbox/sandboxed_child.h"
#include "sandbox/wire.h"

namespace {

using RenderFunction = bool(const DrawScene&, const std::vector<SeamEdge>&,
                            const std::vector<DrawFrame>&, const RenderOptions&, Image*,
                            std::string*);

constexpr const char* MODULE_NAME = "orvelle_render.so";

// Memory the renderer may take beyond the command's: Mesa, LLVM, the picture at twice its
// size with its depth buffer, and the meshes on their way to it.
constexpr uint64_t RENDERER_MEMORY = 4ull << 30;

// The renderer's entry, or null with *error saying why.
RenderFunction* LoadRenderer(std::string* error) {
  const std::string path = sim::ProgramModulePath(MODULE_NAME);
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    *error = "the renderer " + path + " cannot be loaded: " + (reason ? reason : "unknown");
    return nullptr;
  }
  void* entry = dlsym(module, "OrvelleRenderPreview");
  if (entry == nullptr) {
    *error = "the renderer " + path + " has no entry OrvelleRenderPreview";
    return nullptr;
  }
  return reinterpret_cast<RenderFunction*>(entry);
}

// What the child answers: whether it drew, its error, the picture.
std::string DrawnAnswer(bool drawn, const std::string& error, const Image& image) {
  WireWriter w;
  w.Value<uint8_t>(drawn);
  w.Text(error);
  w.Value<int32_t>(image.width);
  w.Value<int32_t>(image.height);
  w.Array(image.rgba);
  return std::move(w.Bytes());
}

// The child's answer read back: the picture in *out, or false with *error.
bool TakeDrawnAnswer(const ChildResult& result, const ChildLimits& limits, Image* out,
                     std::string* error) {
  if (result.end != ChildEnd::Answered) {
    *error = "the renderer " + DescribeChildEnd(result, limits, "");
    return false;
  }
  WireReader r(result.bytes);
  const bool drawn = r.Value<uint8_t>() != 0;
  std::string renderError = r.Text();
  Image image;
  image.width = r.Value<int32_t>();
  image.height = r.Value<int32_t>();
  image.rgba = r.Array<uint8_t>();
  if (!r.AtEnd() ||
      (drawn && (image.width < 1 || image.height < 1 ||
                 image.rgba.size() != 4ull * uint64_t(image.width) * uint64_t(image.height)))) {
    *error = "the renderer answered from its child process with a broken picture";
    return false;
  }
  if (!drawn) {
    *error = renderError;
    return false;
  }
  *out = std::move(image);
  return true;
}

// In a child that draws picture after picture: the buffers that one picture frees (the request,
// the picture, Mesa's own of the same sizes) are kept for the next rather than handed back to the
// system and faulted in again, page by page, at each picture.
void KeepFreedMemory() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

// Draws in the child (its first picture loads the renderer): the answer to send back.
std::string DrawInChild(const DrawScene& scene, const std::vector<SeamEdge>& seams,
                        const std::vector<DrawFrame>& frames, const RenderOptions& options) {
  // The child writes no file: Mesa's cache of compiled shaders (in the home folder) is off.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  static std::string loadError;
  static RenderFunction* render = LoadRenderer(&loadError);
  std::string renderError = loadError;
  Image image;
  const bool drawn = render && render(scene, seams, frames, options, &image, &renderError);
  return DrawnAnswer(drawn, renderError, image);
}

// A drawing as a request to a kept renderer: every record of it, field by field.
std::string DrawingRequest(const DrawScene& scene, const std::vector<SeamEdge>& seams,
                           const std::vector<DrawFrame>& frames, const RenderOptions& options) {
  WireWriter w;
  // The meshes and textures, most of the request, counted before they are written.
  size_t bulk = seams.size() * sizeof(SeamEdge);
  for (const DrawMesh& mesh : scene.meshes)
    bulk += mesh.vertices.size() * sizeof(DrawVertex) + mesh.triangles.size() * sizeof(uint32_t);
  for (const Image& texture : scene.textures) bulk += texture.rgba.size();
  w.Reserve(bulk + 4096);
  w.Value<uint64_t>(scene.nodes.size());
  for (const DrawNode& node : scene.nodes) {
    w.Text(node.name);
    w.Value<int32_t>(node.parent);
  }
  w.Value<uint64_t>(scene.meshes.size());
  for (const DrawMesh& mesh : scene.meshes) {
    w.Value<int32_t>(mesh.node);
    w.Value<int32_t>(mesh.surface);
    w.Value<int32_t>(mesh.texture);
    w.Value<uint8_t>(mesh.vertexColours);
    w.Array(mesh.vertices);
    w.Array(mesh.triangles);
  }
  w.Value<uint64_t>(scene.textures.size());
  for (const Image& texture : scene.textures) {
    w.Value<int32_t>(texture.width);
    w.Value<int32_t>(texture.height);
    w.Array(texture.rgba);
  }
  w.Array(seams);
  w.Value<uint64_t>(frames.size());
  for (const DrawFrame& frame : frames) {
    w.Array(frame.world);
    w.Text(frame.label);
  }
  w.Value(options);
  return std::move(w.Bytes());
}

// The request read back in the child; false when it is not whole.
bool ReadDrawingRequest(const std::string& bytes, DrawScene* scene, std::vector<SeamEdge>* seams,
                        std::vector<DrawFrame>* frames, RenderOptions* options) {
  WireReader r(bytes);
  scene->nodes.resize(r.Count(sizeof(uint64_t) + sizeof(int32_t)));
  for (DrawNode& node : scene->nodes) {
    node.name = r.Text();
    node.parent = r.Value<int32_t>();
  }
  scene->meshes.resize(r.Count(3 * sizeof(int32_t) + 1 + 2 * sizeof(uint64_t)));
  for (DrawMesh& mesh : scene->meshes) {
    mesh.node = r.Value<int32_t>();
    mesh.surface = r.Value<int32_t>();
    mesh.texture = r.Value<int32_t>();
    mesh.vertexColours = r.Value<uint8_t>() != 0;
    mesh.vertices = r.Array<DrawVertex>();
    mesh.triangles = r.Array<uint32_t>();
  }
  scene->textures.resize(r.Count(2 * sizeof(int32_t) + sizeof(uint64_t)));
  for (Image& texture : scene->textures) {
    texture.width = r.Value<int32_t>();
    texture.height = r.Value<int32_t>();
    texture.rgba = r.Array<uint8_t>();
  }
  *seams = r.Array<SeamEdge>();
  frames->resize(r.Count(2 * sizeof(uint64_t)));
  for (DrawFrame& frame : *frames) {
    frame.world = r.Array<Placement>();
    frame.label = r.Text();
  }
  *options = r.Value<RenderOptions>();
  return r.AtEnd();
}

}  // namespace

bool RenderPreview(const DrawScene& scene, const std::vector<SeamEdge>& seams,
                   const std::vector<DrawFrame>& frames, const RenderOptions& options, Image* out,
                   std::string* error) {
  *out = Image{};
  const ChildLimits limits{0, RENDERER_MEMORY};
  const ChildResult result = RunSandboxedChild(
      SandboxProfile::Renderer, limits, [&] { return DrawInChild(scene, seams, frames, options); });
  return TakeDrawnAnswer(result, limits, out, error);
}

PreviewRenderer::PreviewRenderer()
    : server_(std::make_unique<SandboxedServer>(
          SandboxProfile::Renderer, ChildLimits{0, RENDERER_MEMORY},
          [](const std::string& request) {
            static const bool kept = (KeepFreedMemory(), true);
            (void)kept;
            DrawScene scene;
            std::vector<SeamEdge> seams;
            std::vector<DrawFrame> frames;
            RenderOptions options;
            if (!ReadDrawingRequest(request, &scene, &seams, &frames, &options))
              return DrawnAnswer(false, "the renderer got a broken request", Image{});
            return DrawInChild(scene, seams, frames, options);
          })) {}

PreviewRenderer::~PreviewRenderer() = default;

bool PreviewRenderer::Render(const DrawScene& scene, const std::vector<SeamEdge>& seams,
                             const std::vector<DrawFrame>& frames, const RenderOptions& options,
                             Image* out, std::string* error) {
  *out = Image{};
  const ChildResult result = server_->Ask(DrawingRequest(scene, seams, frames, options));
  return TakeDrawnAnswer(result, ChildLimits{0, RENDERER_MEMORY}, out, error);
}
