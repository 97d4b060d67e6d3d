#pragma once
// The values a QLN export writes must all be finite numbers: a file never holds nan or inf. Its
// names must read back as written.

#include <string>
#include <vector>

#include "host/scene.h"
#include "qln/material_table.h"

// The message of the first node of nodeList (in order) with a value that the export would write
// and that is not a finite float: its transform relative to its parent at time 0, a position,
// texture coordinate or vertex colour that one of its faces uses, or the colour, transparency or
// specular power of its material or a sub-material. Empty when every value is finite. The
// normals are not among them: the geometry build keeps them finite for finite positions.
std::string FindUnwritableValue(const std::vector<INode*>& nodeList);

// The message of the first name that the export would write and a QLN file cannot hold (see
// UnwritableCharacter): a node's name, which begins its hierarchy line, and the name of its
// parent outside nodeList written after it, in order; then the texture file names of the nodes'
// slots (BuildMaterialTable's, one list per node of nodeList). Empty when every name can be
// written.
std::string FindUnwritableName(const std::vector<INode*>& nodeList,
                               const std::vector<SlotList>& slotLists);
