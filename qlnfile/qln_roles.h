#pragma once
// What the lines of a QLN file are to each other, which the file says only by name and position:
// the node a hierarchy line hangs under, and the layer each material entry of a surface is.
// Every reader of the model asks here, so that the glTF writer and the preview agree.

#include <cstdint>
#include <vector>

#include "qlnfile/qln_file.h"

// For each hierarchy line, the index of its parent line, or -1 for a root. The parent is the
// nearest line above with the name the line gives: the file lists every node before its
// children, and names may repeat. "NONE", or a name no line above has, makes a root.
std::vector<int> ParentIndices(const std::vector<QlnNode>& nodes);

// The layers of a surface's material list, as indices into the material table; -1 for a layer
// the list has not.
struct SurfaceLayers {
  int diffuse = -1;
  int specular = -1;
  int reflection = -1;
};

// The entries come in the host's channel order (diffuse, specular, reflection), and only a
// specular entry says what it is ("SpecularPower"): an entry before the specular one is the
// diffuse layer, one after it the reflection layer; without a specular entry the first is the
// diffuse layer and the second the reflection layer. An index outside the table ends the list.
SurfaceLayers LayersOfSurface(const std::vector<int32_t>& list,
                              const std::vector<QlnMaterial>& materials);
