#pragma once
// The QLN export: one picked node and every node below it, written to a QLN file.

#include <vector>

#include "host/interface.h"
#include "host/scene.h"

// The whole export of root and everything below it: the save dialog, the material check of
// every node, the file, and its sections in order. host lends the owner of the message boxes
// (host->GetMAXHWnd()); null gives no owner. root is non-null (null returns at once). A
// cancelled dialog or a failed check touches no file; a file that cannot be created or written
// is reported in a "QLN Export Error" message box.
void ExportQln(Interface* host, INode* root);

// Whether node may be exported: 0 ok (also any node without a triangle mesh), 1 a face's
// material ID is not below the material's sub-material count (a plain material counts as one),
// 2 a mesh without a material. node is non-null.
int ValidateNodeMaterial(INode* node);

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
