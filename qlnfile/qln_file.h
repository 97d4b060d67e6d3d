#pragma once
// One typed model of a QLN file, read through ParameterBlock's reading side, for every tool that
// reads an export back (glTF writer, preview). Values are kept as the file stores them: positions
// and normals in the file's axes (x, z, y of the host), faces with corners 0, 2, 1, texture v and
// vertex colour g as 1 minus the host's value, transforms with the host's Y and Z exchanged. The
// functions of qln_axes.h undo these rules; they are the only place that knows them.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ParameterBlock;

// Where and why a file could not be read.
struct ReadError {
  int64_t line = 0;    // 1-based line of the file; 0 when no one line is at fault
  std::string block;   // the block it was found in; empty for the file as a whole or a VUE file
  std::string reason;  // what is wrong, in a user's words
};

// "PATH:12: [Block] reason", "PATH: [Block] reason" or "PATH: reason".
std::string FormatReadError(const std::string& path, const ReadError& error);

// One "Material - %i" block: a texture layer of the material table.
struct QlnMaterial {
  std::string textureMap;                // "TextureMap": file name without folder; empty if absent
  std::optional<int32_t> textureFormat;  // "TextureFormat" (4444: the layer carries alpha)
  std::optional<float> alpha;            // "Alpha": 1 minus the material's transparency
  std::optional<float> specularPower;    // "SpecularPower": only in a specular layer
  int64_t line = 0;                      // line of the block's header
};

// One line of "Object Hierarchy".
struct QlnNode {
  std::string name;     // as the host gave it (may hold commas)
  std::string parent;   // the parent's name; "NONE" when the parent is the scene root
  float transform[12];  // relative to the parent, as stored: three axis rows, then translation
  int64_t line = 0;
};

// One line of a surface's vertices block, as stored.
struct QlnVertex {
  float position[3];        // file axes
  float normal[3];          // file axes
  float texture[3];         // u, 1 - v, w
  float vertexColour[3];    // r, 1 - g, b
  float materialColour[3];  // r, g, b
};

// One line of a surface's faces block: vertex indices of corners 0, 2 and 1, as stored.
struct QlnFace {
  int32_t vertex[3];
};

// One line of a surface's object pointer list: the run of vertices a node contributed.
struct QlnRun {
  int32_t firstVertex = 0;
  int32_t vertexCount = 0;
};

// "LOD 0 - Surface %i" and its three data blocks.
struct QlnSurface {
  std::vector<int32_t> materials;  // "Material#%i": indices into QlnFile::materials, in order
  std::vector<QlnVertex> vertices;
  std::vector<QlnFace> faces;  // every index below vertices.size()
  std::vector<QlnRun> runs;    // one per node, in hierarchy order; consecutive, adding up to
                               // vertices.size(); a face's vertices lie in one run
  int64_t line = 0;            // line of the header block
  int64_t vertexLine = 0;      // line of the first vertex (the vertices header + 1)
  int64_t faceLine = 0;        // line of the first face
};

struct QlnFile {
  std::vector<QlnMaterial> materials;  // the material table; position = material index
  std::vector<QlnNode> nodes;          // hierarchy order: every node before its children
  std::vector<QlnSurface> surfaces;    // of level 0, the only level
};

// Reads the QLN file at path. The file's bytes are read once into memory and indexed once; the
// QLN checker (check/) verifies them first, its passes as the host's work items, and the model
// is read only when it finds nothing; each of its problems is one error. true: file holds the
// whole file and every invariant stated above holds; false: errors (cleared first) says why and
// file is emptied.
bool ReadQlnFile(const std::string& path, QlnFile& file, std::vector<ReadError>& errors);
// The same over a file's bytes as they are on disk (borrowed for the call).
bool ReadQlnBytes(std::string_view bytes, QlnFile& file, std::vector<ReadError>& errors);

// The sections one by one, from a ParameterBlock opened for input (OpenForInput) on a file whose
// first line is a block header; for files that hold only some sections. Each answers true when
// the section is absent (nothing is added) or read whole, false with an error when a line is not
// as the format writes it. Lines are cut and their fields read by the checker's rule
// (check/qln_fields.h), and an error stands on a line where the checker finds a problem too.
// Beyond the form of each line they verify nothing across sections.
// On a ParameterBlock opened on a text, large data blocks are read part by part on the host's
// work-item threads; the result and the first error are the same as one reader's.
bool ReadMaterialTable(ParameterBlock& input, std::vector<QlnMaterial>& materials,
                       std::vector<ReadError>& errors);
bool ReadObjectHierarchy(ParameterBlock& input, std::vector<QlnNode>& nodes,
                         std::vector<ReadError>& errors);
bool ReadSurfaces(ParameterBlock& input, std::vector<QlnSurface>& surfaces,
                  std::vector<ReadError>& errors);
