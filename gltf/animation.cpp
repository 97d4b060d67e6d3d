// Animation: the VUE frames as translation, rotation and scale channels, sampled at every frame.

#include <algorithm>
#include <unordered_map>

#include "gltf/gltf_build.h"
#include "paramfile/ascii_text.h"
#include "paramfile/number_text.h"

namespace {

// The node's local matrix as readers see it: its translation, rotation and scale composed.
void LocalMatrix(const tinygltf::Node& node, double m[16]) {
  const double t[3] = {node.translation.empty() ? 0.0 : node.translation[0],
                       node.translation.empty() ? 0.0 : node.translation[1],
                       node.translation.empty() ? 0.0 : node.translation[2]};
  const double r[4] = {node.rotation.empty() ? 0.0 : node.rotation[0],
                       node.rotation.empty() ? 0.0 : node.rotation[1],
                       node.rotation.empty() ? 0.0 : node.rotation[2],
                       node.rotation.empty() ? 1.0 : node.rotation[3]};
  const double s[3] = {node.scale.empty() ? 1.0 : node.scale[0],
                       node.scale.empty() ? 1.0 : node.scale[1],
                       node.scale.empty() ? 1.0 : node.scale[2]};
  ComposeTransform(t, r, s, m);
}

struct Track {
  int node = -1;               // glTF node
  size_t vueIndex = 0;         // its placement in every frame
  std::vector<float> t, r, s;  // samples, 3, 4 and 3 values per frame
  int64_t shearFrames = 0;     // frames that had to be approximated
  int64_t firstShearFrame = -1;
  int64_t firstShearLine = 0;
};

int AppendFloats(GltfBuild& build, const std::vector<float>& values, int type, size_t count,
                 bool withBounds) {
  std::vector<double> min, max;
  if (withBounds) {
    min = {*std::min_element(values.begin(), values.end())};
    max = {*std::max_element(values.begin(), values.end())};
  }
  const int view = AppendBufferView(build, values.data(), values.size() * sizeof(float), 0);
  return AppendAccessor(build, view, TINYGLTF_COMPONENT_TYPE_FLOAT, type, count, std::move(min),
                        std::move(max));
}

// The sample times, i / fps; false with error when two frames fall on one single-precision time
// (sample times must increase strictly).
bool SampleTimes(size_t frames, double fps, std::vector<float>& times, std::string& error) {
  times.resize(frames);
  for (size_t f = 0; f < times.size(); ++f) {
    times[f] = static_cast<float>(static_cast<double>(f) / fps);
    if (f > 0 && !(times[f] > times[f - 1])) {
      std::string rate;
      AppendFixed6(rate, fps);
      error = "at " + rate + " frames per second, frames " + std::to_string(f - 1) + " and " +
              std::to_string(f) + " fall on the same time";
      return false;
    }
  }
  return true;
}

// A track for each name of the VUE file (once each: a node picked twice has one placement; its
// second line repeats the first), driving the first hierarchy line of that name, or a new root.
std::vector<Track> MakeTracks(const QlnFile& qln, const VueFile& vue, GltfBuild& build) {
  std::vector<tinygltf::Node>& nodes = build.model.nodes;
  std::unordered_map<std::string, int> qlnNode;
  for (size_t k = 0; k < qln.nodes.size(); ++k) {
    qlnNode.emplace(qln.nodes[k].name, build.nodeOfQln[k]);
  }
  std::vector<Track> tracks;
  std::unordered_map<std::string, bool> seen;
  for (size_t k = 0; k < vue.nodes.size(); ++k) {
    if (!seen.emplace(vue.nodes[k], true).second) continue;
    Track track;
    track.vueIndex = k;
    auto found = qlnNode.find(vue.nodes[k]);
    if (found != qlnNode.end()) {
      track.node = found->second;
    } else {
      track.node = static_cast<int>(nodes.size());
      tinygltf::Node& added = nodes.emplace_back();
      added.name = Utf8Text(vue.nodes[k]);
      build.model.scenes[0].nodes.push_back(track.node);
    }
    tracks.push_back(std::move(track));
  }
  return tracks;
}

// Appends the sample of placement (frame f), made local against parentWorld, to track and sets
// local to it as a reader composes it. false with error for one that cannot be written.
bool SamplePlacement(const VueFile& vue, const GltfOptions& options, size_t f,
                     const double parentWorld[16], Track& track, double local[16],
                     std::string& error) {
  const VuePlacement& placement = vue.frames[f].placements[track.vueIndex];
  double target[16], inverse[16];
  GltfMatrixFromHost(placement.values, target);
  InvertAffine(parentWorld, inverse);
  MultiplyMatrices(inverse, target, local);
  double t[3], r[4], s[3];
  const Decomposition decomposed = DecomposeTransform(local, t, r, s);
  if (decomposed == Decomposition::kBeyondFloat) {
    error = FormatReadError(options.vuePath, {placement.line, "",
                                              "node " + Quoted(vue.nodes[track.vueIndex]) +
                                                  ", frame " + std::to_string(f) +
                                                  ": its placement, made local to its "
                                                  "parent's, " +
                                                  std::string(kTransformBeyondFloat)});
    return false;
  }
  if (decomposed == Decomposition::kSheared && track.shearFrames++ == 0) {
    track.firstShearFrame = static_cast<int64_t>(f);
    track.firstShearLine = placement.line;
  }
  // Neighbouring rotations in one hemisphere, so that linear blending takes the short way.
  const size_t previous = track.r.size();
  if (previous >= 4) {
    const double dot = r[0] * track.r[previous - 4] + r[1] * track.r[previous - 3] +
                       r[2] * track.r[previous - 2] + r[3] * track.r[previous - 1];
    if (dot < 0)
      for (double& v : r) v = -v;
  }
  for (double v : t) track.t.push_back(static_cast<float>(v));
  for (double v : r) track.r.push_back(static_cast<float>(v));
  for (double v : s) track.s.push_back(static_cast<float>(v));
  const double rs[4] = {track.r[previous], track.r[previous + 1], track.r[previous + 2],
                        track.r[previous + 3]};
  ComposeTransform(t, rs, s, local);
  return true;
}

// Every track's samples at every frame. Placements are world transforms: each becomes local
// against its parent's world at the same frame, as a reader composes it (the parent's own
// samples included). Parents precede their children in node order, so one pass per frame sees
// every parent first.
bool SampleTracks(const VueFile& vue, const GltfOptions& options, GltfBuild& build,
                  std::vector<Track>& tracks, std::string& error) {
  const std::vector<tinygltf::Node>& nodes = build.model.nodes;
  std::vector<int> parent(nodes.size(), -1);
  for (size_t n = 0; n < nodes.size(); ++n) {
    for (int child : nodes[n].children) parent[static_cast<size_t>(child)] = static_cast<int>(n);
  }
  std::vector<int> trackOf(nodes.size(), -1);
  for (size_t i = 0; i < tracks.size(); ++i) trackOf[static_cast<size_t>(tracks[i].node)] = int(i);
  std::vector<double> staticLocal(16 * nodes.size());
  for (size_t n = 0; n < nodes.size(); ++n) LocalMatrix(nodes[n], &staticLocal[16 * n]);

  std::vector<double> world(16 * nodes.size());
  for (size_t f = 0; f < vue.frames.size(); ++f) {
    for (size_t n = 0; n < nodes.size(); ++n) {
      double local[16];
      std::copy(&staticLocal[16 * n], &staticLocal[16 * n] + 16, local);
      double parentWorld[16];
      if (parent[n] >= 0) {
        std::copy(&world[16 * static_cast<size_t>(parent[n])],
                  &world[16 * static_cast<size_t>(parent[n])] + 16, parentWorld);
      } else {
        SetIdentity(parentWorld);
      }
      if (trackOf[n] >= 0 &&
          !SamplePlacement(vue, options, f, parentWorld, tracks[static_cast<size_t>(trackOf[n])],
                           local, error)) {
        return false;
      }
      MultiplyMatrices(parentWorld, local, &world[16 * n]);
    }
  }
  return true;
}

// The track's three channels; a node that only the VUE file names rests where its first frame
// puts it; one warning for its sheared frames.
void AddChannels(const VueFile& vue, int input, size_t frames, Track& track, GltfBuild& build,
                 tinygltf::Animation& animation) {
  const std::pair<const char*, std::vector<float>*> paths[3] = {
      {"translation", &track.t}, {"rotation", &track.r}, {"scale", &track.s}};
  for (const auto& [path, values] : paths) {
    tinygltf::AnimationSampler sampler;
    sampler.input = input;
    sampler.interpolation = "LINEAR";
    sampler.output =
        AppendFloats(build, *values, values == &track.r ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3,
                     frames, false);
    animation.samplers.push_back(sampler);
    tinygltf::AnimationChannel channel;
    channel.sampler = static_cast<int>(animation.samplers.size()) - 1;
    channel.target_node = track.node;
    channel.target_path = path;
    animation.channels.push_back(channel);
  }
  if (track.node >= static_cast<int>(build.nodeOfQln.size())) {
    tinygltf::Node& node = build.model.nodes[static_cast<size_t>(track.node)];
    node.translation = {track.t[0], track.t[1], track.t[2]};
    node.rotation = {track.r[0], track.r[1], track.r[2], track.r[3]};
    node.scale = {track.s[0], track.s[1], track.s[2]};
  }
  if (track.shearFrames > 0) {
    build.warnings.push_back(
        "node " + Quoted(vue.nodes[track.vueIndex]) + ", frame " +
        std::to_string(track.firstShearFrame) + " (VUE line " +
        std::to_string(track.firstShearLine) +
        "): its placement has shear, which translation, "
        "rotation and scale cannot express; approximated" +
        (track.shearFrames > 1 ? " (and " + std::to_string(track.shearFrames - 1) + " later frames)"
                               : std::string()));
  }
}

}  // namespace

bool AddAnimation(const QlnFile& qln, const VueFile& vue, const GltfOptions& options,
                  GltfBuild& build, std::string& error) {
  if (vue.frames.empty()) {
    build.warnings.push_back("the VUE file holds no frames; no animation written");
    return true;
  }
  std::vector<float> times;
  if (!SampleTimes(vue.frames.size(), options.fps, times, error)) return false;
  std::vector<Track> tracks = MakeTracks(qln, vue, build);
  if (!SampleTracks(vue, options, build, tracks, error)) return false;
  const int input = AppendFloats(build, times, TINYGLTF_TYPE_SCALAR, times.size(), true);
  tinygltf::Animation animation;
  animation.name = "VUE";
  for (Track& track : tracks) AddChannels(vue, input, times.size(), track, build, animation);
  build.model.animations.push_back(std::move(animation));
  return true;
}
