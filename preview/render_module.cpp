// RenderPreview: the OpenGL renderer is a module of its own (render.cpp), loaded from the
// program's folder (or ../lib/orvelle, as installed) the first time a picture is drawn.

#include <dlfcn.h>

#include "host/sim/program_modules.h"
#include "preview/preview.h"

namespace {

using RenderFunction = bool(const DrawScene&, const std::vector<SeamEdge>&,
                            const std::vector<DrawFrame>&, const RenderOptions&, Image*,
                            std::string*);

constexpr const char* MODULE_NAME = "orvelle_render.so";

// The renderer's entry, or null with *error saying why. The module stays loaded: Mesa's
// threads and state are not made to be unloaded.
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
  static std::string loadError;
  static RenderFunction* const render = LoadRenderer(&loadError);
  if (render == nullptr) {
    *out = Image{};
    *error = loadError;
    return false;
  }
  return render(scene, seams, frames, options, out, error);
}
