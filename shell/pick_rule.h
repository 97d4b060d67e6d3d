#pragma once
// The rule of node picking: which nodes the pick filter lets through, and why it refuses the
// others. The filter and whoever explains a refusal judge with this one function.

#include "host/scene.h"

enum PickVerdict {
  PICK_ACCEPTED = 0,
  PICK_NO_OBJECT,       // the node evaluates to no object
  PICK_NOT_GEOMETRIC,   // its object's super class is not GEOMOBJECT_CLASS_ID
  PICK_NOT_RENDERABLE,  // a geometric object that does not render
};

// The pick filter's judgement of node (non-null, borrowed): its object, evaluated at time 0 with
// hidden nodes included, must be a renderable geometric object.
PickVerdict JudgePickNode(INode* node);
