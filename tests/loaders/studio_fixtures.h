#pragma once
// Small .3ds files written with lib3ds itself, for the loader's tests: meshes with per-face
// materials and texture coordinates, materials with maps, keyframer nodes with pivots, instance
// names, parents and animation.

#include <array>
#include <string>
#include <utility>
#include <vector>

struct StudioMaterial {
  StudioMaterial() = default;
  explicit StudioMaterial(std::string materialName) : name(std::move(materialName)) {}
  std::string name;
  std::array<float, 3> diffuse{0.5f, 0.5f, 0.5f};
  float transparency = 0.0f;                           // 0 to 1
  float shininess = 0.0f;                              // 0 to 1 (the file keeps a percentage)
  std::string texture, specular, opacity, reflection;  // map file names; empty: none
};

struct StudioMesh {
  std::string name;
  std::vector<std::array<float, 3>> points;
  std::vector<std::array<int, 3>> faces;
  std::vector<unsigned> smoothing;           // one per face, or empty
  std::vector<std::string> faceMaterials;    // one per face, or empty (no material)
  std::vector<std::array<float, 2>> texels;  // one per point, or empty
  // The mesh matrix in the host's row form: X, Y, Z axes and translation.
  std::array<std::array<float, 3>, 4> matrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
};

struct StudioPositionKey {
  int frame;
  std::array<float, 3> value;
};

struct StudioRotationKey {
  int frame;
  std::array<float, 3> axis;
  float angle;  // radians, relative to the key before
};

enum class StudioNodeType { Object, Camera, Target, Light };

struct StudioNode {
  StudioNodeType type = StudioNodeType::Object;
  std::string name;      // the mesh's name, "$$$DUMMY" for a dummy, or a camera or light name
  std::string instance;  // instance name, or empty
  int parent = -1;       // index into the file's nodes, or -1 for none
  std::array<float, 3> pivot{0, 0, 0};
  std::vector<StudioPositionKey> position;  // at least one key is written (0, 0, 0 at frame 0)
  std::vector<StudioRotationKey> rotation;
  std::vector<StudioPositionKey> scale;
  bool repeat = false;  // the position track repeats
};

struct StudioFile {
  std::vector<StudioMaterial> materials;
  std::vector<StudioMesh> meshes;
  std::vector<StudioNode> nodes;  // none: the file has no keyframer section
  int frames = 100;
};

// Writes file to path with lib3ds; false when lib3ds cannot.
bool WriteStudioFile(const StudioFile& file, const std::string& path);

// A unit cube mesh (8 points, 12 faces) named name, all faces with material (or none when
// empty), one smoothing group per side.
StudioMesh StudioCube(const std::string& name, const std::string& material);
