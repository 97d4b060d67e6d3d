/*
 * Runs a scene load in a sandboxed child and rebuilds the result in the caller's scene. Both entry
 * points wrap their loader in a lambda of one shape and pass it to a common helper with a byte
 * count that sizes the memory limit. The child's answer comes back as bytes, and a failure at any
 * stage becomes one message that starts with the display name.
 */
#include "loaders/assimp_child.h"

#include <filesystem>
#include <functional>

#include "loaders/scene_assimp.h"
#include "loaders/scene_wire.h"
#include "sandbox/sandboxed_child.h"

namespace {

using LoadFunction =
    std::function<bool(const SceneLoadOptions&, sim::Scene*, SceneNotes*, std::string*)>;

bool LoadInChild(const std::string& displayName, const SceneLoadOptions& options,
                 uint64_t fileBytes, const LoadFunction& load, sim::Scene* scene, SceneNotes* notes,
                 std::string* error) {
  const ChildLimits limits{options.loadSeconds, AssimpChildMemoryLimit(fileBytes)};
  // The flag is an input carried in a struct that is otherwise filled by the load, so it is copied
  // into the child's own notes; null notes count as false.
  const bool keepCornerNormals = notes && notes->keepCornerNormals;
  const ChildResult result = RunSandboxedChild(
      SandboxProfile::Reader, limits,
      [&] {
        // Left to the child's end: taking a large scene apart would only delay the answer.
        auto* loaded = new sim::Scene;
        auto* loadedNotes = new SceneNotes;
        loadedNotes->keepCornerNormals = keepCornerNormals;
        // The library's progress to the parent, at whole percents.
        SceneLoadOptions childOptions = options;
        // Starts at -1 so that a first report of 0% is sent too. Fractions 0.421 and 0.428 both
        // give 42, so only the first goes out.
        int sent = -1;
        if (options.progress) {
          childOptions.progress = [&sent](double fraction) {
            const int percent = static_cast<int>(fraction * 100);
            if (percent != sent) SendChildProgress(fraction);
            sent = percent;
          };
        }
        std::string loadError;
        const bool ok = load(childOptions, loaded, loadedNotes, &loadError);
        return WriteSceneLoad(ok, loadError, *loaded, *loadedNotes);
      },
      options.progress);
  const std::string who = displayName + ": the asset library ";
  if (result.end != ChildEnd::Answered) {
    *error = who + DescribeChildEnd(result, limits, "reading it");
    return false;
  }
  switch (ReadSceneLoad(result.bytes, scene, notes, error)) {
    case SceneLoadRead::Loaded:
      return true;
    case SceneLoadRead::Refused:
      // The library answers a failed allocation as an error of its own.
      if (result.outOfMemory) {
        // The child did answer, so result.end is Answered here; a fresh result with the end set to
        // OutOfMemory gets the memory message instead.
        ChildResult outOfMemory;
        outOfMemory.end = ChildEnd::OutOfMemory;
        *error = who + DescribeChildEnd(outOfMemory, limits, "reading it");
      }
      return false;
    case SceneLoadRead::Malformed:
      *error = who + "answered from its child process with a broken scene: " + *error;
      return false;
  }
  return false;
}

}  // namespace

// A 100 MiB file gets 4096 + 1600 = 5696 MiB. The ull suffix keeps the shift from overflowing int.
uint64_t AssimpChildMemoryLimit(uint64_t fileBytes) { return (4ull << 30) + 16 * fileBytes; }

bool LoadAssimpSceneInChild(const std::string& path, const SceneLoadOptions& options,
                            sim::Scene* scene, SceneNotes* notes, std::string* error) {
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(path, ec);
  // When the size cannot be read, 0 leaves the base 4 GiB limit and the load still goes ahead.
  return LoadInChild(
      path, options, ec ? 0 : size,
      [&](const SceneLoadOptions& o, sim::Scene* s, SceneNotes* n, std::string* e) {
        return LoadAssimpScene(path, o, s, n, e);
      },
      scene, notes, error);
}

bool LoadAssimpSceneBytesInChild(std::string_view bytes, const std::string& extension,
                                 const std::string& displayName, const SceneLoadOptions& options,
                                 sim::Scene* scene, SceneNotes* notes, std::string* error) {
  return LoadInChild(
      displayName, options, bytes.size(),
      [&](const SceneLoadOptions& o, sim::Scene* s, SceneNotes* n, std::string* e) {
        return LoadAssimpSceneBytes(bytes, extension, displayName, o, s, n, e);
      },
      scene, notes, error);
}
