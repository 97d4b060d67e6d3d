#pragma once
// A QLN file (and the VUE file of the same nodes) as glTF 2.0, written through tinygltf: the node
// tree, one mesh per node with a primitive per surface, a material per list of texture layers, the
// textures, and the VUE frames as one animation. Plain data in; nothing of the host stand-in.

#include <string>
#include <vector>

#include "qlnfile/qln_file.h"
#include "qlnfile/vue_file.h"

struct GltfOptions {
  std::string qlnPath;  // the QLN file read: its textures are looked for in its folder
  std::vector<std::string> textureFolders;  // then in these and below (FindTextureFile)
  double fps = 30.0;  // VUE frame i is at time i / fps seconds; finite and above 0
  std::vector<std::string> inputPaths;  // further files read (the VUE file): never overwritten
  std::string vuePath;                  // names the VUE file in messages
};

// Writes qln, with the frames of vue (null: no animation), to outPath, which ends in ".glb" (one
// file, images packed inside) or ".gltf" (JSON, with OUTSTEM.bin beside it and the images
// referenced: PNG and JPEG files where they lie, other images as PNG files written beside it,
// named OUTSTEM_TEXTURE.png). qln holds the invariants ReadQlnFile gives.
// Every file is written under a temporary name in the destination folder and renamed into place
// only when all were written, so an existing file is left as it was on any failure.
// true: written; warnings gets one line each for what was left out or approximated. false:
// error says why, and nothing was written.
bool WriteGltfFile(const QlnFile& qln, const VueFile* vue, const GltfOptions& options,
                   const std::string& outPath, std::vector<std::string>& warnings,
                   std::string& error);

// Host (right-handed, +Z up, row vectors) to glTF (right-handed, +Y up, column vectors): the
// point (x, y, z) becomes (x, z, -y), a quarter turn about X. A host 4x3 transform L (p' = p L)
// becomes the column-major 4x4 matrix M with M (R p) = R (p L) for that turn R.
// Inline: called for every vertex.
inline void GltfPointFromHost(const float host[3], float gltf[3]) {
  const float x = host[0], y = host[1], z = host[2];
  gltf[0] = x;
  gltf[1] = z;
  gltf[2] = 0.0f - y;  // 0 - y, not -y: a 0 stays +0
}
void GltfMatrixFromHost(const float host[12], double gltf[16]);

// What a matrix came to as translation, rotation and scale.
enum class Decomposition {
  kExact,       // T R S reproduces the matrix (each axis within 1e-4 of its length)
  kSheared,     // the matrix has shear: the nearest rotation and the stretch along its axes
  kBeyondFloat  // a translation or scale that no float holds, or a matrix beyond resolving
};

// A column-major 4x4 affine matrix as translation, rotation (unit quaternion x, y, z, w) and
// scale, composed as T R S, worked out in double on the matrix scaled to unit size, so that any
// finite matrix whose result fits a float decomposes right. A matrix with shear has no such form:
// the rotation is then the one nearest to it (polar decomposition) and the scale the stretch
// along its axes. Outputs are unspecified for kBeyondFloat.
Decomposition DecomposeTransform(const double m[16], double translation[3], double rotation[4],
                                 double scale[3]);
// T R S as a column-major 4x4 matrix.
void ComposeTransform(const double translation[3], const double rotation[4], const double scale[3],
                      double m[16]);
