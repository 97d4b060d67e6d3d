#pragma once
// What the command is told about a scene file beyond the file itself (axes, units, animation,
// smoothing angle), and what a loader noticed that the scene alone does not show, for `info`.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/sim/scene.h"
#include "loaders/smoothing_from_normals.h"

// The asset library's time for a file unless --load-timeout says otherwise: far beyond what
// any file it reads well takes.
inline constexpr double kDefaultLoadSeconds = 60;

struct SceneLoadOptions {
  std::optional<char> up;            // 'y' or 'z': the file's up axis, whatever it states
  float scale = 1.0f;                // multiplies positions and translations; finite, > 0
  std::string animation;             // the animation to sample; empty: the file's first
  std::optional<float> smoothAngle;  // degrees, 0 to 180; none: the loader's default
  // Seconds the asset library may take over the file (it reads in a child process, stopped
  // then); .json and .3ds files are read in the command itself, without a limit.
  double loadSeconds = kDefaultLoadSeconds;
  // Called with how far the asset library has come (0 to 1) while it reads; may be empty.
  std::function<void(double)> progress;
};

// Whether options asks for anything beyond the file as it is.
bool HasLoadOptions(const SceneLoadOptions& options);

struct NodeSmoothingNote {
  std::string node;
  sim::Node* sceneNode = nullptr;  // the node itself, borrowed from the scene
  SmoothingStats stats;
  std::vector<Point3> cornerNormals;  // the file's, three per face; kept on request only
};

// The largest embedded texture kept: far beyond any texture a model holds, so that a hostile file
// cannot make the command hold gigabytes of one.
inline constexpr uint64_t kLargestEmbeddedImage = 256ull << 20;

// A texture that the scene file holds itself, as the file its map name names: a compressed one
// as the file has it, an uncompressed one encoded as PNG.
struct EmbeddedImage {
  std::string name;   // the map name (one of SceneNotes::embeddedTextures), the QLN's TextureMap
  std::string bytes;  // at most kLargestEmbeddedImage
};

struct SceneNotes {
  std::string upAxis;                         // how the file's axes were taken, or empty
  std::string animation;                      // what animation was sampled, or empty
  std::vector<NodeSmoothingNote> smoothing;   // per mesh node, in the scene's node order
  std::vector<std::string> embeddedTextures;  // map names that stand for textures in the file
  std::vector<std::string> skinnedNodes;      // meshes exported in their bind pose
  std::vector<std::string> remarks;           // anything else worth knowing, one a line
  std::vector<EmbeddedImage> embeddedImages;  // the bytes of embeddedTextures, one a name
  // Files read besides the scene file (material libraries, buffers), as the loader named them;
  // kept when the load fails too, since fixing one of them may be what makes it load.
  std::vector<std::string> openedFiles;
  bool keepCornerNormals = false;  // set before loading: fill NodeSmoothingNote::cornerNormals
};

// Whether name is a map name that notes lists as a texture embedded in the file.
bool IsEmbeddedTexture(const SceneNotes& notes, const std::string& name);

// The embedded image that notes holds under name (ASCII letter case ignored, as texture files
// are matched), or null.
const EmbeddedImage* FindEmbeddedImage(const SceneNotes& notes, const std::string& name);

// Prints notes, and the names that more than one node of scene has, as sections of `info`.
void PrintSceneNotes(const SceneNotes& notes, sim::Scene& scene, std::FILE* out);
