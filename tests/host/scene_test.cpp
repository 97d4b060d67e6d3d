/*
 * Checks the simulated scene by building it through the chained sim calls and reading it back
 * mostly through the interfaces a plug-in sees, such as INode, Object, Mesh and Texmap. Transforms
 * go from keys or a fixed matrix to a local matrix, then up the parents to a world matrix that is
 * kept per time. Keys are given in frames but queries in ticks, so the ticks per frame of the
 * scene decide which keys a query falls between. Objects are reached either as the reference a
 * node holds or as the result of evaluating it, and the two can differ. The current scene is
 * process-wide state, which the last test requires to be empty when it starts.
 */
#include "host/sim/scene.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/scene.h"

namespace {

// Only the translation is set, so the rest stays as the default matrix, which is the identity.
Matrix3 Translation(float x, float y, float z) {
  Matrix3 m;
  m.SetTrans(Point3(x, y, z));
  return m;
}

// A quarter turn about Z: X goes to Y.
Matrix3 QuarterTurnZ() {
  // The first three points are the rows that X, Y and Z are sent to, and the fourth is the
  // translation, zero here. X goes to (0, 1, 0) and Y to (-1, 0, 0).
  return Matrix3(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 1), Point3());
}

// In these products the left factor acts first, so a local matrix stands to the left of its
// parent's world matrix. Swapping the factors would move the child before turning it, or turn it
// about the wrong point.
TEST(SceneTest, WorldTransformIsLocalTimesParentWorld) {
  sim::Scene scene;
  sim::Node& parent = scene.AddNode("Parent").Transform(QuarterTurnZ() * Translation(10, 0, 0));
  sim::Node& child = scene.AddNode("Child", &parent).Translate(1, 0, 0);
  EXPECT_EQ(parent.GetNodeTM(0), QuarterTurnZ() * Translation(10, 0, 0));
  // The child's offset along X turns with the parent into +Y, then moves with it.
  const Matrix3 world = child.GetNodeTM(0);
  EXPECT_EQ(world, Translation(1, 0, 0) * (QuarterTurnZ() * Translation(10, 0, 0)));
  // The child's (1, 0, 0) is turned to (0, 1, 0) and then moved by 10 along X, which gives (10, 1,
  // 0).
  EXPECT_EQ(world.GetTrans(), Point3(10, 1, 0));
  EXPECT_EQ(scene.Root()->GetNodeTM(0), Matrix3());
}

TEST(SceneTest, ObjectTransformIsOffsetTimesNodeTransform) {
  sim::Scene scene;
  sim::Node& node = scene.AddNode("Box").Transform(QuarterTurnZ() * Translation(0, 0, 5));
  // The object offset acts before the node transform: (2, 0, 0) turns to (0, 2, 0) and rises by 5
  // to (0, 2, 5). It affects the object matrix alone, so the node matrix, and with it the
  // children, does not see it.
  node.ObjectOffset(Translation(2, 0, 0));
  EXPECT_EQ(node.GetObjectTM(0), Translation(2, 0, 0) * node.GetNodeTM(0));
  EXPECT_EQ(node.GetObjectTM(0).GetTrans(), Point3(0, 2, 5));
  EXPECT_EQ(node.GetNodeTM(0).GetTrans(), Point3(0, 0, 5));
}

TEST(SceneTest, KeyedTransformHoldsBeforeFirstAndAfterLastAndInterpolatesBetween) {
  sim::Scene scene;
  scene.SetTicksPerFrame(160);
  sim::Node& node = scene.AddNode("Lid");
  // At 160 ticks per frame the keys lie at ticks 1600, 4800 and 6400. Tick 2400 is a quarter of
  // the way through the first span, so Z is 5 + 0.25 * 4 = 6; tick 5600 is halfway through the
  // second, so X is 2.
  node.Key(10, Translation(0, 0, 5)).Key(30, Translation(0, 0, 9)).Key(40, Translation(4, 0, 9));
  const struct {
    TimeValue t;
    Point3 trans;
  } cases[] = {
      {-1000, Point3(0, 0, 5)}, {0, Point3(0, 0, 5)},    {1600, Point3(0, 0, 5)},
      {2400, Point3(0, 0, 6)},  {3200, Point3(0, 0, 7)}, {4800, Point3(0, 0, 9)},
      {5600, Point3(2, 0, 9)},  {6400, Point3(4, 0, 9)}, {100000, Point3(4, 0, 9)},
  };
  for (const auto& c : cases) EXPECT_EQ(node.GetNodeTM(c.t).GetTrans(), c.trans) << "t " << c.t;
}

TEST(SceneTest, KeysInterpolateEveryElementAndFollowTicksPerFrame) {
  sim::Scene scene;
  scene.SetTicksPerFrame(10);
  sim::Node& node = scene.AddNode("Spin");
  node.Key(0, Matrix3()).Key(2, QuarterTurnZ());
  const Matrix3 half = node.LocalTM(10);  // frame 1 of 2
  // The blend is linear for each matrix element and is not a rotation by 45 degrees: the X row
  // becomes (0.5, 0.5, 0), which is shorter than one unit.
  EXPECT_EQ(half,
            Matrix3(Point3(0.5f, 0.5f, 0), Point3(-0.5f, 0.5f, 0), Point3(0, 0, 1), Point3()));
  // A key given again at the same frame replaces it; keys given out of order are sorted.
  node.Key(2, Translation(2, 0, 0)).Key(1, Translation(9, 9, 9));
  EXPECT_EQ(node.LocalTM(10), Translation(9, 9, 9));
  // Tick 15 is frame 1.5, halfway from (9, 9, 9) at frame 1 to (2, 0, 0) at frame 2, hence (5.5,
  // 4.5, 4.5). The quarter turn first given at frame 2 no longer has a part in it.
  EXPECT_EQ(node.LocalTM(15).GetTrans(), Point3(5.5f, 4.5f, 4.5f));
  // A fixed transform replaces the keys.
  node.Translate(1, 2, 3);
  EXPECT_EQ(node.LocalTM(15), Translation(1, 2, 3));
}

TEST(SceneTest, ParentKeysMoveChildrenAtEveryTime) {
  sim::Scene scene;
  sim::Node& parent = scene.AddNode("P");
  parent.Key(0, Translation(0, 0, 0)).Key(10, Translation(10, 0, 0));
  sim::Node& child = scene.AddNode("C", &parent).Translate(0, 1, 0);
  // Tick 800 is frame 5 at the default 160 ticks per frame, so the parent is halfway to X = 10 and
  // the child adds its own Y of 1.
  EXPECT_EQ(child.GetNodeTM(5 * 160).GetTrans(), Point3(5, 1, 0));
}

TEST(SceneTest, HierarchyAndLookup) {
  sim::Scene scene;
  sim::Node& a = scene.AddNode("A");
  sim::Node& b = scene.AddNode("B", &a);
  scene.AddNode("Same", &b);
  sim::Node& c = scene.AddNode("C");
  sim::Node& same2 = scene.AddNode("Same");
  INode* root = scene.Root();
  EXPECT_TRUE(root->IsRootNode());
  EXPECT_FALSE(a.IsRootNode());
  EXPECT_EQ(a.GetParentNode(), root);
  EXPECT_EQ(root->GetParentNode(), nullptr);
  // Nodes added without a parent go under the root in the order they were added: A, C and the
  // second "Same". B belongs to A and is not counted.
  ASSERT_EQ(root->NumberOfChildren(), 3);
  EXPECT_EQ(root->GetChildNode(0), &a);
  EXPECT_EQ(root->GetChildNode(1), &c);
  // An index past either end answers null, so a caller may probe without checking the count first.
  EXPECT_EQ(root->GetChildNode(3), nullptr);
  EXPECT_EQ(root->GetChildNode(-1), nullptr);
  // Depth first in child order: the "Same" under B comes before the top-level one.
  EXPECT_EQ(scene.FindNode("Same"), b.Children()[0]);
  EXPECT_NE(scene.FindNode("Same"), &same2);
  EXPECT_EQ(scene.FindNode("none"), nullptr);
  // The list has the same depth-first order as the lookup and leaves the root out: A, B, the inner
  // "Same", C, the outer "Same".
  const std::vector<sim::Node*> all = scene.AllNodes();
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0], &a);
  EXPECT_EQ(all[1], &b);
  EXPECT_EQ(all[3], &c);
}

TEST(SceneTest, DeepHierarchyEvaluatesWithoutRecursion) {
  sim::Scene scene;
  sim::Node* node = nullptr;
  // The first pass hands over a null parent, which means the root; each later node hangs under the
  // one before. With 100000 levels, one call per level could exhaust the stack. The sum stays
  // exact because a float holds whole numbers of this size without rounding.
  for (int i = 0; i < 100000; ++i) node = &scene.AddNode("n", node).Translate(1, 0, 0);
  EXPECT_EQ(node->GetNodeTM(0).GetTrans(), Point3(100000, 0, 0));
  EXPECT_EQ(scene.AllNodes().size(), 100000u);
}

// The host keeps world transforms per time: asking every node of a chain, top down, evaluates
// each local transform once, not once per node above it; a changed transform or another time
// is worked out again, with the same bits as the product of the chain.
TEST(SceneTest, WorldTransformsOfAChainAreWorkedOutOncePerTime) {
  constexpr int kDepth = 2000;
  sim::Scene scene;
  std::vector<sim::Node*> chain;
  sim::Node* parent = nullptr;
  for (int i = 0; i < kDepth; ++i) {
    sim::Node& node = scene.AddNode("n", parent);
    // The values depend on the depth, so a world matrix that used the wrong link or the wrong
    // order would not match the product.
    node.Key(0, Translation(0.1f * i, 1, 0)).Key(10, Translation(0.3f, 0.7f * i, 2));
    chain.push_back(parent = &node);
  }
  // Works out the expected world matrix without the cache, starting at the top and putting each
  // local matrix on the left. The order of the multiplications matters too, since the results are
  // compared exactly and float rounding depends on it.
  auto product = [&](int depth, TimeValue t) {
    Matrix3 world;
    for (int i = 0; i <= depth; ++i) world = chain[i]->LocalTM(t) * world;
    return world;
  };
  const uint64_t before = scene.LocalEvaluations();
  // Going top down, each node finds its parent's world matrix already kept, so 2000 nodes cost
  // 2000 evaluations. Walking to the root each time would cost 2000 * 2001 / 2 = 2001000.
  for (sim::Node* node : chain) node->GetNodeTM(800);
  EXPECT_EQ(scene.LocalEvaluations() - before, static_cast<uint64_t>(kDepth));
  // The deepest node again, and asked from the bottom at another time: once more each.
  chain.back()->GetNodeTM(800);
  EXPECT_EQ(scene.LocalEvaluations() - before, static_cast<uint64_t>(kDepth));
  EXPECT_EQ(chain.back()->GetNodeTM(1600), product(kDepth - 1, 1600));
  EXPECT_EQ(chain[kDepth / 2]->GetNodeTM(1600), product(kDepth / 2, 1600));
  // A change anywhere makes every cached world stale.
  chain[3]->Transform(Translation(5, 5, 5));
  EXPECT_EQ(chain.back()->GetNodeTM(1600), product(kDepth - 1, 1600));
  scene.SetTicksPerFrame(80);
  EXPECT_EQ(chain.back()->GetNodeTM(1600), product(kDepth - 1, 1600));
}

TEST(SceneTest, OnlyAMeshConvertsToATriangleMeshAndItConvertsToItselfAtAnyTime) {
  const Class_ID tri(TRIOBJ_CLASS_ID, 0);
  sim::Scene scene;
  sim::Node& box = scene.AddNode("Box");
  sim::SceneObject& mesh =
      box.MeshObject().Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).Faces({{0, 1, 2}});
  for (TimeValue t : {0, 160, -5, 1000000}) {
    // The same pointer comes back, so the conversion makes no new object and the caller has no
    // second one to delete.
    EXPECT_EQ(mesh.ConvertToType(t, tri), &mesh) << t;
  }
  EXPECT_EQ(mesh.ConvertToType(0, Class_ID(0x1234, 0)), nullptr);
  // The cast to TriObject relies on the conversion having answered for the triangle class; a null
  // answer would have to be caught before the cast.
  EXPECT_EQ(
      static_cast<TriObject*>(box.GetObjectRef()->ConvertToType(0, tri))->GetMesh().getNumFaces(),
      1);

  // Geometry is renderable but still does not convert, so being renderable or having the geometry
  // super class does not show that a mesh can be had. The conversion itself has to be asked.
  const struct {
    sim::ObjectKind kind;
    SClass_ID superClass;
    int renderable;
  } others[] = {
      {sim::ObjectKind::Geometry, GEOMOBJECT_CLASS_ID, 1},
      {sim::ObjectKind::Camera, CAMERA_CLASS_ID, 0},
      {sim::ObjectKind::Light, LIGHT_CLASS_ID, 0},
      {sim::ObjectKind::Helper, HELPER_CLASS_ID, 0},
      {sim::ObjectKind::Shape, SHAPE_CLASS_ID, 0},
  };
  for (const auto& c : others) {
    sim::SceneObject& obj = scene.AddNode("x").SetObject(c.kind);
    EXPECT_EQ(obj.SuperClassID(), c.superClass);
    EXPECT_EQ(obj.IsRenderable(), c.renderable);
    EXPECT_EQ(obj.CanConvertToType(tri), 0);
    EXPECT_EQ(obj.ConvertToType(0, tri), nullptr);
  }
  EXPECT_EQ(mesh.SuperClassID(), GEOMOBJECT_CLASS_ID);
  EXPECT_EQ(mesh.ClassID(), tri);
  EXPECT_EQ(mesh.IsRenderable(), 1);
  EXPECT_EQ(mesh.Renderable(false).IsRenderable(), 0);
}

TEST(SceneTest, NewNodeIsAHelperAndTheRootHasNoObject) {
  sim::Scene scene;
  sim::Node& node = scene.AddNode("Dummy");
  ASSERT_NE(node.GetObjectRef(), nullptr);
  EXPECT_EQ(node.GetObjectRef()->SuperClassID(), HELPER_CLASS_ID);
  EXPECT_EQ(node.GetObjectRef()->ClassID(), Class_ID(DUMMY_CLASS_ID, 0));
  EXPECT_EQ(scene.Root()->GetObjectRef(), nullptr);
  // Evaluating the root gives a state with a null object, so code that walks the tree from the
  // root must check the object before using it.
  EXPECT_EQ(scene.Root()->EvalWorldState(0).obj, nullptr);
}

TEST(SceneTest, ModifierStackIsNotConvertibleButEvaluationGivesTheBase) {
  const Class_ID tri(TRIOBJ_CLASS_ID, 0);
  sim::Scene scene;
  sim::Node& node = scene.AddNode("Bent");
  sim::SceneObject& mesh = node.MeshObject().Verts({{0, 0, 0}}).Faces({});
  node.AddModifier("Bend", Class_ID(0x10, 0)).AddModifier("Taper", Class_ID(0x20, 0));
  Object* ref = node.GetObjectRef();
  // Adding a modifier changes what the node refers to: a derived object now wraps the base. The
  // super class check has to come before the cast to IDerivedObject below, as a node without
  // modifiers refers to its base object directly.
  ASSERT_EQ(ref->SuperClassID(), GEN_DERIVOB_CLASS_ID);
  EXPECT_EQ(ref->ConvertToType(0, tri), nullptr);
  auto* derived = static_cast<IDerivedObject*>(ref);
  ASSERT_EQ(derived->NumModifiers(), 2);
  // Modifiers are numbered in the order they were added, so "Bend" is 0 and "Taper" is 1, and the
  // index equal to the count answers null.
  EXPECT_STREQ(derived->GetModifier(0)->GetName(), "Bend");
  EXPECT_EQ(derived->GetModifier(1)->ClassID(), Class_ID(0x20, 0));
  EXPECT_EQ(derived->GetModifier(1)->SuperClassID(), OSM_CLASS_ID);
  EXPECT_EQ(derived->GetModifier(2), nullptr);
  EXPECT_EQ(derived->GetObjRef(), &mesh);
  const ObjectState state = node.EvalWorldState(0);
  EXPECT_EQ(state.obj, &mesh);
  EXPECT_EQ(state.obj->ConvertToType(0, tri), &mesh);
  // A new base object goes under the same stack; the old one stays valid.
  sim::SceneObject& camera = node.SetObject(sim::ObjectKind::Camera);
  // The derived object fetched before the change is still the one in use; only the base under it
  // was replaced.
  EXPECT_EQ(derived->GetObjRef(), &camera);
  EXPECT_EQ(node.EvalWorldState(0).obj, &camera);
  EXPECT_EQ(mesh.GetMesh().getNumVerts(), 1);
}

TEST(SceneTest, HiddenNodeEvaluatesOnlyWhenHiddenNodesAreAskedFor) {
  sim::Scene scene;
  sim::Node& node = scene.AddNode("Hidden").Hidden(true);
  sim::SceneObject& mesh = node.MeshObject();
  EXPECT_EQ(node.EvalWorldState(0, TRUE).obj, &mesh);
  EXPECT_EQ(node.EvalWorldState(0, FALSE).obj, nullptr);
  // Left out, the second argument acts as TRUE, so a caller who wants hidden nodes skipped has to
  // pass FALSE.
  EXPECT_EQ(node.EvalWorldState(0).obj, &mesh);
}

TEST(SceneTest, ObjectFromALaterTimeReplacesTheEvaluatedObjectOnlyFromThatTime) {
  sim::Scene scene;
  sim::Node& node = scene.AddNode("Grows");
  sim::SceneObject& helper = *node.BaseObject();
  sim::SceneObject& mesh = node.SetObjectFrom(1600, sim::ObjectKind::Mesh);
  EXPECT_EQ(mesh.Kind(), sim::ObjectKind::Mesh);
  // The start time is inclusive: 1599 still gives the helper and 1600 already gives the mesh.
  for (TimeValue t : {-160, 0, 1599}) EXPECT_EQ(node.EvalWorldState(t).obj, &helper) << t;
  for (TimeValue t : {1600, 1601, 48000}) EXPECT_EQ(node.EvalWorldState(t).obj, &mesh) << t;
  // The reference is what the node holds, not what it evaluates to.
  EXPECT_EQ(node.GetObjectRef(), &helper);
  // Hiding is decided apart from the time: even past the start time of the later object, a hidden
  // node gives nothing unless hidden nodes are asked for.
  EXPECT_EQ(node.Hidden(true).EvalWorldState(3200, FALSE).obj, nullptr);
  EXPECT_EQ(node.EvalWorldState(3200, TRUE).obj, &mesh);

  // A modifier stack and a new base object leave the later object in place.
  node.AddModifier("Bend", Class_ID(0x10, 0));
  sim::SceneObject& camera = node.SetObject(sim::ObjectKind::Camera);
  EXPECT_EQ(static_cast<IDerivedObject*>(node.GetObjectRef())->GetObjRef(), &camera);
  EXPECT_EQ(node.EvalWorldState(0).obj, &camera);
  EXPECT_EQ(node.EvalWorldState(1600).obj, &mesh);

  // A second call replaces the first, time and object; the first object stays valid.
  sim::SceneObject& light = node.SetObjectFrom(3200, sim::ObjectKind::Light);
  // Tick 1600 lies before the new start of 3200, so it falls back to the base object, which is the
  // camera by now and not the helper.
  EXPECT_EQ(node.EvalWorldState(1600).obj, &camera);
  EXPECT_EQ(node.EvalWorldState(3200).obj, &light);
  EXPECT_EQ(mesh.SuperClassID(), GEOMOBJECT_CLASS_ID);
}

TEST(SceneTest, MeshDataAsGiven) {
  sim::Scene scene;
  sim::SceneObject& obj = scene.AddNode("M").MeshObject();
  // Two triangles share the edge between vertices 1 and 2. The smoothing group with only the top
  // bit set and the material id 65535 are there to show that neither is cut short or turned
  // negative.
  obj.Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}})
      .Faces({{0, 1, 2}, {2, 1, 3}})
      .Smoothing({1, 0x80000000u})
      .MaterialIds({0, 65535})
      .TVerts({{0, 0, 0}, {1, 1, 0}}, {{0, 1, 0}, {1, 1, 1}})
      .CVerts({{1, 0, 0}}, {{0, 0, 0}, {0, 0, 0}});
  const Mesh& m = obj.GetMesh();
  ASSERT_EQ(m.getNumFaces(), 2);
  EXPECT_EQ(m.faces[1].v[0], 2u);
  EXPECT_EQ(m.faces[1].v[2], 3u);
  EXPECT_EQ(m.faces[1].smGroup, 0x80000000u);
  EXPECT_EQ(m.faces[0].getMatID(), 0);
  EXPECT_EQ(m.faces[1].getMatID(), 65535);
  EXPECT_EQ(m.getNumTVerts(), 2);
  // Texture faces run parallel to the mesh faces but index their own vertex list, so face 1 may
  // use (1, 1, 1) there while its mesh corners are 2, 1 and 3. Colour faces work the same way,
  // both pointing at the single colour.
  EXPECT_EQ(m.tvFace[1].t[2], 1u);
  EXPECT_EQ(m.getNumVertCol(), 1);
  EXPECT_EQ(m.vcFace.size(), 2u);
}

TEST(SceneTest, MaterialsMapsAndSubMaterials) {
  sim::Scene scene;
  sim::Material& wood =
      scene.AddMaterial("Wood").Diffuse(0.8f, 0.6f, 0.4f).Transparency(0.25f).SpecularPower(12.5f);
  wood.Map(ID_DI, "C:\\maps\\wood.bmp").ProceduralMap(ID_RL, "Noise");
  sim::Material& multi = scene.AddMaterial("Multi").SubMaterialCount(3).SubMaterial(0, &wood);
  EXPECT_EQ(wood.ClassID(), Class_ID(DMTL_CLASS_ID, 0));
  EXPECT_EQ(wood.SuperClassID(), MATERIAL_CLASS_ID);
  EXPECT_EQ(wood.NumSubMtls(), 0);
  EXPECT_FLOAT_EQ(wood.GetDiffuse().g, 0.6f);
  EXPECT_FLOAT_EQ(wood.GetXParency(), 0.25f);
  EXPECT_FLOAT_EQ(wood.GetSpecularPower(), 12.5f);
  Texmap* diffuse = wood.GetSubTexmap(ID_DI);
  ASSERT_NE(diffuse, nullptr);
  EXPECT_EQ(diffuse->ClassID(), Class_ID(BMTEX_CLASS_ID, 0));
  EXPECT_EQ(diffuse->SuperClassID(), TEXMAP_CLASS_ID);
  EXPECT_STREQ(static_cast<BitmapTex*>(diffuse)->GetMapName(), "C:\\maps\\wood.bmp");
  Texmap* reflection = wood.GetSubTexmap(ID_RL);
  ASSERT_NE(reflection, nullptr);
  // A bitmap map and a procedural one come back through the same Texmap pointer, and the class id
  // is what tells them apart.
  EXPECT_NE(reflection->ClassID(), Class_ID(BMTEX_CLASS_ID, 0));
  EXPECT_STREQ(static_cast<BitmapTex*>(reflection)->GetMapName(), "");
  // A slot with no map and the indexes 12 and -1 all answer null, so a null does not tell a caller
  // which of these it was.
  EXPECT_EQ(wood.GetSubTexmap(ID_SP), nullptr);
  EXPECT_EQ(wood.GetSubTexmap(12), nullptr);
  EXPECT_EQ(wood.GetSubTexmap(-1), nullptr);

  EXPECT_EQ(multi.ClassID(), Class_ID(MULTI_CLASS_ID, 0));
  EXPECT_EQ(multi.NumSubMtls(), 3);
  EXPECT_EQ(multi.GetSubMtl(0), &wood);
  EXPECT_EQ(multi.GetSubMtl(1), nullptr);
  EXPECT_EQ(multi.GetSubMtl(3), nullptr);
  // Setting a slot beyond the count grows the list to reach it: index 4 makes the count 5.
  multi.SubMaterial(4, &wood);
  EXPECT_EQ(multi.NumSubMtls(), 5);
  EXPECT_EQ(scene.FindMaterial("Multi"), &multi);
  EXPECT_EQ(scene.FindMaterial("Steel"), nullptr);
}

TEST(SceneTest, TicksPerFrameComesFromTheCurrentScene) {
  // Scenes register themselves process-wide, so this holds only if every scene of an earlier test
  // is gone. Without a current scene the tick rate is 160.
  ASSERT_EQ(sim::CurrentScene(), nullptr);
  EXPECT_EQ(GetTicksPerFrame(), 160);
  {
    sim::Scene scene;  // becomes current: none was
    EXPECT_EQ(sim::CurrentScene(), &scene);
    scene.SetTicksPerFrame(4800);
    EXPECT_EQ(GetTicksPerFrame(), 4800);
    sim::Scene other;  // one is current already
    EXPECT_EQ(sim::CurrentScene(), &scene);
    sim::SetCurrentScene(&other);
    EXPECT_EQ(GetTicksPerFrame(), 160);
    // The scene is made current again so that its own destruction is what clears the pointer.
    // Locals go in reverse order, so the other scene is destroyed first, while it is not current.
    sim::SetCurrentScene(&scene);
  }
  EXPECT_EQ(sim::CurrentScene(), nullptr);  // the destroyed scene is not current any more
  EXPECT_EQ(GetTicksPerFrame(), 160);
}

}  // namespace
