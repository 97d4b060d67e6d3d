/*
 * Answers questions about load options and embedded textures, and prints a loader's notes for
 * `info`. PrintSceneNotes builds its sections in one string, leaves out those with nothing to
 * tell, and adds one that comes from the scene itself: node names used more than once.
 */
#include "loaders/scene_notes.h"

#include <algorithm>
#include <map>

#include "paramfile/ascii_text.h"

bool HasLoadOptions(const SceneLoadOptions& options) {
  // The time limit and the progress callback do not count, so setting them does not get a .json or
  // .3ds file refused. A smoothing angle of 0 does count, since it is the optional's presence that
  // is tested.
  return options.up || options.scale != 1.0f || !options.animation.empty() || options.smoothAngle;
}

bool IsEmbeddedTexture(const SceneNotes& notes, const std::string& name) {
  // Letter case matters here, unlike in FindEmbeddedImage.
  return std::find(notes.embeddedTextures.begin(), notes.embeddedTextures.end(), name) !=
         notes.embeddedTextures.end();
}

const EmbeddedImage* FindEmbeddedImage(const SceneNotes& notes, const std::string& name) {
  const std::string wanted = LowerAscii(name);
  for (const EmbeddedImage& image : notes.embeddedImages) {
    // The pointer goes into notes.embeddedImages, so it lasts until that vector changes or goes
    // away.
    if (LowerAscii(image.name) == wanted) return &image;
  }
  return nullptr;
}

void PrintSceneNotes(const SceneNotes& notes, sim::Scene& scene, std::FILE* out) {
  std::string text;
  if (!notes.upAxis.empty() || !notes.animation.empty() || !notes.remarks.empty()) {
    text += "\nFile\n";
    if (!notes.upAxis.empty()) text += "  " + notes.upAxis + "\n";
    if (!notes.animation.empty()) text += "  " + notes.animation + "\n";
    for (const std::string& r : notes.remarks) text += "  " + r + "\n";
  }
  if (!notes.smoothing.empty()) {
    text += "\nSmoothing from normals\n";
    // Totals over the nodes: 3 of 100 edges and 1 of 50 end as "4 of 150 edges not kept".
    int64_t edges = 0, notKept = 0;
    for (const NodeSmoothingNote& n : notes.smoothing) {
      const SmoothingStats& s = n.stats;
      edges += s.edges;
      notKept += s.edgesNotKept;
      text += "  \"" + n.node + "\": " + std::to_string(s.regions) + " regions, " +
              std::to_string(s.bitsUsed) + " bits, " + std::to_string(s.edgesNotKept) + " of " +
              std::to_string(s.edges) + " edges not kept as the file has them" +
              (s.fromFaceAngles ? " (no normals: smoothed by face angle)" : "") +
              (s.blendedMeetings ? ", " + std::to_string(s.blendedMeetings) +
                                       " region meetings blended (over 32 bits)"
                                 : "") +
              (s.positionsApart ? ", " + std::to_string(s.positionsApart) +
                                      " positions where one normal is split (a crease ends)"
                                : "") +
              "\n";
    }
    text += "  all nodes: " + std::to_string(notKept) + " of " + std::to_string(edges) +
            " edges not kept\n";
  }
  if (!notes.embeddedTextures.empty()) {
    text += "\nEmbedded textures (in the file, not next to it)\n";
    for (const std::string& t : notes.embeddedTextures) text += "  " + t + "\n";
  }
  if (!notes.skinnedNodes.empty()) {
    text += "\nSkinned meshes (bones are not supported: exported in their bind pose)\n";
    for (const std::string& n : notes.skinnedNodes) text += "  \"" + n + "\"\n";
  }
  // The map sorts by name, so repeated names come out in a fixed order whatever the scene's order:
  // nodes "Lid", "Box", "Box" give one line, for "Box" with 2 nodes.
  std::map<std::string, int> uses;
  for (sim::Node* node : scene.AllNodes()) ++uses[node->Name()];
  std::string repeated;
  for (const auto& [name, count] : uses) {
    if (count > 1) repeated += "  \"" + name + "\": " + std::to_string(count) + " nodes\n";
  }
  if (!repeated.empty()) text += "\nRepeated node names (NODE picks the first)\n" + repeated;
  std::fputs(text.c_str(), out);
}
