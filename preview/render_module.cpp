// RenderPreview: the OpenGL renderer is a module of its own (render.cpp), loaded from the
// program's folder (or ../lib/orvelle, as installed) in a sandboxed child process
// (sandbox/sandboxed_child.h) that draws the picture and hands its pixels back: a fault in Mesa,
// which fails unchecked when memory runs short, ends in a message rather than in the command's
// crash. The child has the draw data as the fork left it.

#include <dlfcn.h>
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

}  // namespace

bool RenderPreview(const DrawScene& scene, const std::vector<SeamEdge>& seams,
                   const std::vector<DrawFrame>& frames, const RenderOptions& options, Image* out,
                   std::string* error) {
  *out = Image{};
  const ChildLimits limits{0, RENDERER_MEMORY};
  const ChildResult result = RunSandboxedChild(SandboxProfile::Renderer, limits, [&] {
    // The child writes no file: Mesa's cache of compiled shaders (in the home folder) is off.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    std::string renderError;
    Image image;
    RenderFunction* render = LoadRenderer(&renderError);
    const bool drawn = render && render(scene, seams, frames, options, &image, &renderError);
    WireWriter w;
    w.Value<uint8_t>(drawn);
    w.Text(renderError);
    w.Value<int32_t>(image.width);
    w.Value<int32_t>(image.height);
    w.Array(image.rgba);
    return std::move(w.Bytes());
  });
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
