/*
 * Walks a node tree and hands each distinct object it reaches to a callback. EnumNodeTree takes
 * nodes from its own list and passes them to a single Enumeration, so the visited set spans the
 * whole tree. Every object goes through Visit, and a nonzero answer is returned at once through
 * each level, which ends the walk.
 */
#include "host/enum_scene.h"

#include <unordered_set>
#include <vector>

RefEnumProc::~RefEnumProc() = default;

namespace {

class Enumeration {
 public:
  explicit Enumeration(RefEnumProc* callback) : callback_(callback) {}

  // proc on target unless it was visited before: the answer of proc, or 0.
  int Visit(ReferenceTarget* target) {
    // The target is recorded before proc runs. A null or repeated target gives 0, the same answer
    // as a proc that wants to go on.
    if (!target || !visited_.insert(target).second) return 0;
    return callback_->proc(target);
  }

  int VisitMaterial(Mtl* material) {
    // A multi-material's sub-materials may hold further multi-materials: walk them with a list.
    std::vector<Mtl*> pending{material};
    while (!pending.empty()) {
      Mtl* m = pending.back();
      pending.pop_back();
      // Visit's 0 for a known material would not stop its maps and sub-materials from being walked
      // again, endlessly if materials formed a cycle.
      if (!m || visited_.count(m)) continue;
      if (int answer = Visit(m)) return answer;
      for (int channel = 0; channel < NUM_MAP_CHANNELS; ++channel) {
        if (int answer = Visit(m->GetSubTexmap(channel))) return answer;
      }
      // Pushed last to first because the list pops from its end: of three sub-materials, 2, 1 and
      // 0 go in and 0 comes out first.
      for (int i = m->NumSubMtls() - 1; i >= 0; --i) pending.push_back(m->GetSubMtl(i));
    }
    return 0;
  }

  int VisitNode(INode* node) {
    if (int answer = Visit(node)) return answer;
    Object* ref = node->GetObjectRef();
    if (int answer = Visit(ref)) return answer;
    if (ref && ref->SuperClassID() == GEN_DERIVOB_CLASS_ID) {
      auto* derived = static_cast<IDerivedObject*>(ref);
      for (int i = 0; i < derived->NumModifiers(); ++i) {
        if (int answer = Visit(derived->GetModifier(i))) return answer;
      }
      if (int answer = Visit(derived->GetObjRef())) return answer;
    }
    return VisitMaterial(node->GetMtl());
  }

 private:
  RefEnumProc* callback_;
  std::unordered_set<ReferenceTarget*> visited_;
};

}  // namespace

int EnumNodeTree(INode* root, RefEnumProc* callback) {
  Enumeration enumeration(callback);
  // Depth first without recursion: a deep tree must not exhaust the stack.
  std::vector<INode*> pending{root};
  while (!pending.empty()) {
    INode* node = pending.back();
    pending.pop_back();
    if (!node) continue;
    if (int answer = enumeration.VisitNode(node)) return answer;
    for (int i = node->NumberOfChildren() - 1; i >= 0; --i)
      pending.push_back(node->GetChildNode(i));
  }
  return 0;
}
