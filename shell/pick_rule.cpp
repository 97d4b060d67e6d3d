#include "shell/pick_rule.h"

PickVerdict JudgePickNode(INode* node) {
  // The state is a copy held only for this test; nothing of it outlives the call.
  const ObjectState state = node->EvalWorldState(0, TRUE);
  Object* object = state.obj;
  if (!object) return PICK_NO_OBJECT;
  if (object->SuperClassID() != GEOMOBJECT_CLASS_ID) return PICK_NOT_GEOMETRIC;
  return object->IsRenderable() ? PICK_ACCEPTED : PICK_NOT_RENDERABLE;
}
