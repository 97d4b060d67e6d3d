// The scene query helpers: the two collectors fed by an enumeration of a node tree, and the
// modifier lookup.

#include "devtools/scene_queries.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/sim/scene.h"

namespace {

constexpr Class_ID kBend(0x10, 0), kTwist(0x90, 0), kTriangles(TRIOBJ_CLASS_ID, 0);

std::vector<ReferenceTarget*> Items(const Tab<ReferenceTarget*>& table) {
  std::vector<ReferenceTarget*> items;
  for (int i = 0; i < table.Count(); ++i) items.push_back(table[i]);
  return items;
}

// Root with children A (a mesh with material M, under a Bend and a Twist) and B (a helper),
// A with a child C (a mesh sharing M).
struct SmallScene {
  SmallScene() {
    m = &scene.AddMaterial("M");
    a = &scene.AddNode("A", root = &scene.AddNode("Root"));
    a->MeshObject();
    a->Material(m).AddModifier("Bend", kBend).AddModifier("Twist", kTwist);
    b = &scene.AddNode("B", root);
    c = &scene.AddNode("C", a);
    c->MeshObject();
    c->Material(m);
  }
  sim::Scene scene;
  sim::Material* m;
  sim::Node *root, *a, *b, *c;
};

TEST(SuperClassCollector, CollectsTheNodesOfAnEnumerationInOrder) {
  SmallScene s;
  SuperClassCollector collector;
  EXPECT_EQ(collector.objects.Count(), 0);
  EXPECT_EQ(EnumNodeTree(s.root, &collector), 0);
  EXPECT_EQ(Items(collector.objects), (std::vector<ReferenceTarget*>{s.root, s.a, s.c, s.b}));
}

TEST(SuperClassCollector, KeepsANodeOfferedTwiceTwiceAndAnswersZero) {
  SmallScene s;
  SuperClassCollector collector;
  EXPECT_EQ(collector.proc(s.a), 0);
  EXPECT_EQ(collector.proc(s.m), 0);
  EXPECT_EQ(collector.proc(s.a), 0);
  EXPECT_EQ(Items(collector.objects), (std::vector<ReferenceTarget*>{s.a, s.a}));
}

TEST(ClassIdCollector, CollectsWhatHasBothHalvesOfItsClassId) {
  SmallScene s;
  ClassIdCollector meshes(kTriangles);
  EnumNodeTree(s.root, &meshes);
  EXPECT_EQ(Items(meshes.objects),
            (std::vector<ReferenceTarget*>{s.a->BaseObject(), s.c->BaseObject()}));
  ClassIdCollector bends(kBend);
  EnumNodeTree(s.root, &bends);
  EXPECT_EQ(Items(bends.objects), (std::vector<ReferenceTarget*>{FindModifier(kBend, s.a)}));
  ClassIdCollector twists(Class_ID(0x90, 1));
  EnumNodeTree(s.root, &twists);
  EXPECT_EQ(twists.objects.Count(), 0);
}

TEST(EnumNodeTree, VisitsWhatEachNodeReferencesOnceAfterTheNode) {
  SmallScene s;
  struct Record : RefEnumProc {
    int proc(ReferenceTarget* t) override {
      seen.push_back(t);
      return 0;
    }
    std::vector<ReferenceTarget*> seen;
  } callback;
  EnumNodeTree(s.a, &callback);
  auto* derived = static_cast<IDerivedObject*>(s.a->GetObjectRef());
  // A, its stack, its modifiers bottom first, the object they modify, its material; then C,
  // whose material was visited already.
  EXPECT_EQ(callback.seen, (std::vector<ReferenceTarget*>{
                               s.a, derived, derived->GetModifier(0), derived->GetModifier(1),
                               s.a->BaseObject(), s.m, s.c, s.c->BaseObject()}));
}

TEST(EnumNodeTree, StopsAtTheFirstNonzeroAnswer) {
  SmallScene s;
  struct StopAtB : RefEnumProc {
    int proc(ReferenceTarget* t) override {
      seen.push_back(t);
      return t == stop ? 7 : 0;
    }
    ReferenceTarget* stop = nullptr;
    std::vector<ReferenceTarget*> seen;
  } callback;
  callback.stop = s.b;
  EXPECT_EQ(EnumNodeTree(s.root, &callback), 7);
  EXPECT_EQ(callback.seen.back(), s.b);
}

TEST(FindModifier, AnswersTheLowestMatchingModifierOrNone) {
  SmallScene s;
  s.a->AddModifier("Second Bend", kBend);
  auto* derived = static_cast<IDerivedObject*>(s.a->GetObjectRef());
  ASSERT_EQ(derived->NumModifiers(), 3);
  EXPECT_EQ(FindModifier(kBend, s.a), derived->GetModifier(0));
  EXPECT_EQ(FindModifier(kTwist, s.a), derived->GetModifier(1));
  EXPECT_EQ(FindModifier(Class_ID(0x10, 1), s.a), nullptr);
  // An object reference without a modifier stack has no modifier list to ask.
  EXPECT_EQ(s.c->GetObjectRef()->SuperClassID(), GEOMOBJECT_CLASS_ID);
  EXPECT_EQ(FindModifier(kBend, s.c), nullptr);
  EXPECT_EQ(FindModifier(kBend, s.b), nullptr);
  EXPECT_EQ(FindModifier(kBend, s.scene.Root()), nullptr);
}

}  // namespace
