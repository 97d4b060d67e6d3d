// `orvelle gltf FILE.qln... [--placement FILE.vue] [--vue FILE.vue] [--fps N] -o OUT.glb|OUT.gltf`

#include <cstdio>
#include <memory>

#include "cli/gltf_command.h"
#include "cli/load_options_cli.h"
#include "cli/scene_parts.h"
#include "cli/verb.h"

// Declares the gltf subcommand and the action that runs it. Parsing writes the options into two
// shared requests, one for the conversion and one for exporting from a scene file, and the
// returned action keeps both alive until it is called. The action refuses --fps without --vue,
// lets TakeSceneParts adjust a copy of the request, and passes that copy to GltfCommand. A failure
// in TakeSceneParts is returned as it is, and no conversion starts.
Verb DeclareGltfVerb(CLI::App& app, const GlobalOptions& global) {
  auto request = std::make_shared<GltfRequest>();
  CLI::App* gltf = app.add_subcommand(
      "gltf", "write a QLN file (and its VUE file's frames) as glTF 2.0 (.glb or .gltf)");
  gltf->add_option("FILE", request->qlnPaths,
                   "the QLN file; several: the parts of one scene (as qln --all writes them), "
                   "joined into one glTF scene, each part where it stands; or a scene file and "
                   "the NODEs to export from it (or --all), exported to QLN first")
      ->required();
  auto scene = std::make_shared<ScenePartsRequest>();
  CLI::Option* all = gltf->add_flag(
      "--all", scene->all, "with a scene file: every top-most node that can be picked, as qln");
  AddSceneLoadOptions(gltf, &scene->load);
  gltf->add_option(
      "--placement", request->placementPath,
      "with several FILEs: the VUE file that places their roots (default: placement.vue "
      "beside the first FILE, when it is there)");
  // With extra arguments off, each --textures takes one folder, so a FILE written after it is not
  // swallowed as another folder.
  gltf->add_option("--textures", request->textureFolders,
                   "a folder to look for textures in, and below it, after the QLN file's own "
                   "(repeatable)")
      ->type_name("DIR")
      ->allow_extra_args(false)
      ->check(CLI::ExistingDirectory);
  gltf->add_option("--vue", request->vuePath, "a VUE file: its frames become one animation");
  // The option is kept because fps in the request holds 30 either way; only its count tells
  // whether the user gave it.
  CLI::Option* fps = gltf->add_option("--fps", request->fps,
                                      "frames per second of the VUE file's animation (default 30)");
  gltf->add_option("-o,--output", request->outPath,
                   "OUT.glb (one file, images inside) or OUT.gltf (with OUT.bin beside it, "
                   "images referenced); replaced when it exists")
      ->required();
  gltf->footer(
      "Examples:\n  orvelle gltf out/demo.qln -o out/demo.glb\n  orvelle gltf out/demo.qln --vue "
      "out/demo.vue --fps 24 -o out/demo.gltf\n  orvelle gltf parts/*.QLN -o whole.glb    "
      "(placed by parts/placement.vue)\n  orvelle gltf model.obj --all -o whole.glb    (the same "
      "in one run)");
  return {
      gltf, [request, fps, scene, all, &global] {
        // An option that does nothing without another is a mistake, not a no-op.
        if (fps->count() > 0 && request->vuePath.empty())
          return Outcome{kExitUsage, "--fps needs --vue FILE.vue (it times the VUE frames)"};
        GltfRequest given = *request;
        // Declared outside the if below so that whatever it holds lasts until GltfCommand has
        // returned.
        SceneParts parts;
        if (Outcome o = TakeSceneParts(&given.qlnPaths, &given.textureFolders, &given.placementPath,
                                       &given.namedAfter, *scene, all->count() > 0, global, &parts);
            o.status != kExitDone)
          return o;
        // models is still null here, so GltfCommand reads each QLN file from its path.
        return GltfCommand(given, stderr);
      }};
}
