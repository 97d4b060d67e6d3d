#include "devtools/scene_queries.h"

int SuperClassCollector::proc(ReferenceTarget* target) {
  if (target->SuperClassID() == BASENODE_CLASS_ID) objects.Append(1, &target, 0);
  return 0;
}

int ClassIdCollector::proc(ReferenceTarget* target) {
  if (target->ClassID() == classId) objects.Append(1, &target, 0);
  return 0;
}

Modifier* FindModifier(Class_ID cid, INode* node) {
  Object* ref = node->GetObjectRef();
  if (!ref) return nullptr;
  // Only an object with a modifier stack has a modifier list to ask.
  if (ref->SuperClassID() != GEN_DERIVOB_CLASS_ID) return nullptr;
  auto* derived = static_cast<IDerivedObject*>(ref);
  // The count is asked again before every step.
  for (int i = 0; i < derived->NumModifiers(); ++i) {
    Modifier* modifier = derived->GetModifier(i);
    if (modifier && modifier->ClassID() == cid) return modifier;
  }
  return nullptr;
}
