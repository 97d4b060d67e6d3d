#pragma once
// Enumerating what a scene holds: the host calls a plug-in's callback with every node of a tree
// and everything those nodes reference.

#include "host/host_export.h"
#include "host/scene.h"

// A callback of an enumeration: proc is called with each object visited (borrowed) and answers
// 0 to go on, nonzero to stop the enumeration.
class HOST_API RefEnumProc {
 public:
  virtual ~RefEnumProc();
  virtual int proc(ReferenceTarget* target) = 0;
};

// Calls callback->proc, depth first in child order, with root and every node below it, each
// node followed by what it references: its object reference, for an object with a modifier
// stack its modifiers (bottom first) and the object they modify, its material with the
// material's sub-materials, and the texture maps of those materials (channels 0 to 11). Each
// object is visited once, however many nodes reference it. root and callback are non-null.
// Answers the first nonzero answer of proc (the enumeration stopped there), or 0.
HOST_API int EnumNodeTree(INode* root, RefEnumProc* callback);
