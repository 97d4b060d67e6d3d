#pragma once
// Looking things up in a host scene: two enumeration callbacks that collect objects, and a
// modifier lookup. No export calls them.

#include "host/containers.h"
#include "host/enum_scene.h"
#include "host/scene.h"

// Collects every scene node (super class BASENODE_CLASS_ID) it is offered, in the order offered,
// as often as offered. The table holds borrowed handles.
class SuperClassCollector : public RefEnumProc {
 public:
  // Appends target when it is a node; always 0, so that the enumeration goes on.
  int proc(ReferenceTarget* target) override;

  Tab<ReferenceTarget*> objects;  // empty at the start
};

// Collects every object it is offered whose class ID equals classId (both halves).
class ClassIdCollector : public RefEnumProc {
 public:
  explicit ClassIdCollector(Class_ID cid) : classId(cid) {}
  // Appends target when its class ID is classId; always 0.
  int proc(ReferenceTarget* target) override;

  Tab<ReferenceTarget*> objects;  // empty at the start
  Class_ID classId;
};

// The first modifier, bottom of the stack first, on node's object reference whose class ID
// equals cid; null when there is none, when the node has no object reference, or when its object
// reference carries no modifier stack (super class other than GEN_DERIVOB_CLASS_ID). node is
// borrowed, non-null; the modifier is the host's.
Modifier* FindModifier(Class_ID cid, INode* node);
