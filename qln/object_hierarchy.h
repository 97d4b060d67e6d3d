#pragma once
// The "Object Hierarchy" section: one line per exported node with its parent and its transform
// relative to the parent, in the file's axes (Y and Z exchanged).

#include <string>
#include <vector>

#include "host/scene.h"
#include "paramfile/parameter_block.h"

// node's transform relative to its parent at time 0: its node transform times the inverse of
// the parent's (the scene root's counts; a node without a parent has its own). node is non-null.
Matrix3 ParentRelativeTransform(INode* node);

// Replaces line with node's hierarchy line, line end included: the name, "NONE" when the parent
// is the scene root (or there is none) or else the parent's name, then the twelve values of
// node transform times the inverse of the parent's, at time 0. node is non-null.
void FormatHierarchyLine(std::string& line, INode* node);

// Writes the "Object Hierarchy" data block through output, one line per node of nodeList in
// order, and the "Writing node :" progress messages.
void WriteObjectHierarchy(ParameterBlock& output, const std::vector<INode*>& nodeList);
