#include "qln/node_mesh.h"

namespace {

const Class_ID kTriObjectClass(TRIOBJ_CLASS_ID, 0);

// The object as a triangle-mesh object at time 0, or null.
TriObject* ConvertToTriObject(Object* object) {
  if (object == nullptr) return nullptr;
  // The host answers a conversion to the triangle-mesh class with a triangle-mesh object.
  return static_cast<TriObject*>(object->ConvertToType(0, kTriObjectClass));
}

}  // namespace

Mesh* GetNodeTriMesh(INode* node) {
  TriObject* tri = ConvertToTriObject(node->GetObjectRef());
  if (tri == nullptr) {
    ObjectState state = node->EvalWorldState(0, TRUE);
    tri = ConvertToTriObject(state.obj);
  }
  return tri != nullptr ? &tri->GetMesh() : nullptr;
}
