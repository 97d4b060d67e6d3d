#pragma once
// The node list of an export: the picked node, then the nodes below it, children of one parent
// together and sorted by name. A node's position in it is its node index in every section.

#include <vector>

#include "host/scene.h"

// Appends every node below node to nodeList: its children as one group sorted by
// CompareNodeNames, then the nodes below each child in that order. node is non-null; the
// nodes are borrowed from the host.
void CollectChildren(INode* node, std::vector<INode*>& nodeList);

// Three-way comparison of the two nodes' names with the letters A to Z taken as a to z, bytes
// compared as 0 to 255; a prefix sorts first. Both non-null.
int CompareNodeNames(INode* a, INode* b);

// The node list of an export: root first, then CollectChildren of root. A node's position is
// its node index in every section.
std::vector<INode*> BuildNodeList(INode* root);
