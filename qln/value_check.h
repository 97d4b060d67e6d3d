#pragma once
// The values a QLN export writes must all be finite numbers: a file never holds nan or inf.

#include <string>
#include <vector>

#include "host/scene.h"

// The message of the first node of nodeList (in order) with a value that the export would write
// and that is not a finite float: its transform relative to its parent at time 0, a position,
// texture coordinate or vertex colour that one of its faces uses, or the colour, transparency or
// specular power of its material or a sub-material. Empty when every value is finite. The
// normals are not among them: the geometry build keeps them finite for finite positions.
std::string FindUnwritableValue(const std::vector<INode*>& nodeList);
