#pragma once
// From a QLN file (and a VUE file) to the preview's draw records: the file's rules undone
// through qln_axes.h, nodes placed by the hierarchy or by a VUE frame, textures found beside the
// file.

#include <string>
#include <vector>

#include "preview/preview.h"
#include "qlnfile/qln_file.h"
#include "qlnfile/vue_file.h"

// The draw records of file: one node per hierarchy line (a node's parent is the nearest earlier
// line of that name; a parent that is not in the file makes a root), one mesh per surface and
// node with a run in it. A surface's diffuse layer (its first layer, unless that is the specular
// one) names its texture, looked for next to the QLN file at qlnPath (FindTextureFile); a texture
// that is missing or unreadable is left out (its triangles keep their material colour) with one
// line in *warnings. Each image is read once, however many surfaces name it.
DrawScene BuildDrawScene(const QlnFile& file, const std::string& qlnPath,
                         std::vector<std::string>* warnings,
                         const std::vector<std::string>& textureFolders = {});

// Every node at its place by the hierarchy's transforms: world = local * parent's world.
DrawFrame PlaceByHierarchy(const QlnFile& file, const DrawScene& scene);

// For each node of vue, the scene node of that name (the first), or -1 with one line in
// *warnings naming it.
std::vector<int> MatchVueNodes(const DrawScene& scene, const VueFile& vue,
                               const std::string& vuePath, std::vector<std::string>* warnings);

// The scene at VUE frame `frame` (a valid index of vue.frames): the nodes vue names take its
// placements, the others follow their parents down from there. matched is MatchVueNodes' answer.
DrawFrame PlaceAtVueFrame(const QlnFile& file, const DrawScene& scene, const VueFile& vue,
                          const std::vector<int>& matched, size_t frame);
