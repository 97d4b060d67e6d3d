#pragma once
// Inside gltf/: the model under construction and the stages that fill it, one unit each.

#include <tiny_gltf.h>

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gltf/gltf_export.h"

// A file written beside the output (a texture converted to PNG for a .gltf).
struct ExtraFile {
  std::string name;  // file name in the output folder
  std::vector<unsigned char> bytes;
};

struct GltfBuild {
  tinygltf::Model model;               // one buffer (index 0), one scene
  bool binary = false;                 // .glb: images go into the buffer
  std::string outFolder;               // folder of the output
  std::string outStem;                 // file name of the output without its extension
  std::vector<int> nodeOfQln;          // glTF node of each QLN hierarchy line
  std::vector<int> materialOfSurface;  // glTF material of each surface
  // A surface's material with a colour in its factor, by that material and colour.
  std::map<std::pair<int, std::array<float, 3>>, int> materialWithColour;
  std::vector<ExtraFile> extraFiles;
  std::vector<std::string> warnings;
};

// Appends size bytes (4-byte aligned) to the buffer as a new buffer view for target (0 for none,
// else ARRAY_BUFFER or ELEMENT_ARRAY_BUFFER); answers its index.
int AppendBufferView(GltfBuild& build, const void* bytes, size_t size, int target);
// The same for size bytes (zero) that the caller fills in place, through BufferViewBytes.
int ReserveBufferView(GltfBuild& build, size_t size, int target);
// The first byte of view: valid until the buffer next grows.
unsigned char* BufferViewBytes(GltfBuild& build, int view);
// A new accessor over view; min and max empty when not given. Answers its index.
int AppendAccessor(GltfBuild& build, int view, int componentType, int type, size_t count,
                   std::vector<double> min = {}, std::vector<double> max = {});

// The stages, in the order the driver calls them.
// false with error ("FILE:LINE: [Object Hierarchy] ...") for a transform that cannot be written.
bool AddNodes(const QlnFile& qln, const GltfOptions& options, GltfBuild& build, std::string& error);
void AddMaterials(const QlnFile& qln, const GltfOptions& options, GltfBuild& build);
// Whether material has a base colour texture.
bool MaterialIsTextured(const GltfBuild& build, int material);
// material with its base colour factor's red, green and blue set to rgb (a copy made once per
// material and colour; material itself for white).
int MaterialWithColour(GltfBuild& build, int material, const float rgb[3]);
void AddMeshes(const QlnFile& qln, GltfBuild& build);
// false with error when fps puts two frames at the same single-precision time, or for a
// placement that cannot be written ("FILE:LINE: ..." of the VUE file).
bool AddAnimation(const QlnFile& qln, const VueFile& vue, const GltfOptions& options,
                  GltfBuild& build, std::string& error);

// text when it is UTF-8, else its bytes read as Latin-1 (JSON text must be UTF-8).
std::string Utf8Text(const std::string& text);
// A URI reference for a relative path (or a file name): every byte but unreserved ones and "/"
// percent-encoded, so that a name with spaces, "#" or "%" reads back as the same file.
std::string UriOfPath(const std::string& path);

// Column-major 4x4 affine matrices.
void MultiplyMatrices(const double a[16], const double b[16], double out[16]);  // a b
void InvertAffine(const double m[16], double out[16]);  // singular: the pseudo-identity of a zero
                                                        // axis, as far as it goes
void SetIdentity(double m[16]);
// m as the node's translation, rotation and scale (identity parts left out), as
// DecomposeTransform found it; nothing is set for kBeyondFloat.
Decomposition SetNodeTransform(const double m[16], tinygltf::Node& node);
// Why a transform of that result cannot be written, for messages: "its transform " before it.
extern const char* const kTransformBeyondFloat;
