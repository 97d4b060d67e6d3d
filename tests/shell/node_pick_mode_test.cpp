/*
 * Follows the pick mode that the two export buttons start, from the button press through the
 * clicks to the export. A VUE pick collects nodes and exports them together when it ends; a QLN
 * pick exports the clicked node at once and is then over. An export opens the save dialog inside
 * the host call that triggers it, so the tests queue the dialog's answer beforehand. Tests that
 * look at the mode after its end take its pointer while it runs, since the host then reports no
 * active pick. The last tests cover the filter that decides which nodes can be picked.
 */
#include <string>
#include <vector>

#include "tests/shell/module_fixture.h"

namespace {

class NodePickModeTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    for (const char* name : {"A", "B", "C"}) {
      sim::Node& node = scene.AddNode(name);
      node.MeshObject().Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).Faces({{0, 1, 2}});
    }
    // A stays at the origin, B sits at x = 2 and C at x = 3, so a transform line can be matched to
    // its node by position as well as by name.
    scene.FindNode("B")->Translate(2, 0, 0);
    scene.FindNode("C")->Translate(3, 0, 0);
    ASSERT_NE(OpenUtility(), nullptr);
  }

  INode* Node(const char* name) { return scene.FindNode(name); }

  // Ends the running pick mode as the user does, answering the VUE save dialog with path.
  void EndPickInto(const std::string& path) {
    // Comes before the right click, which runs the whole export, dialog included, before it
    // returns.
    sim::QueueSaveDialogAnswer(path);
    host->RightClickViewport();
  }

  // Builds the whole expected file for the fresh range 0 to 0, which gives a single frame. The
  // lines must be passed in pick order, as the comparison is exact.
  static std::string FrameZero(const std::vector<std::string>& lines) {
    std::string text = "FRAME 0\r\n";
    for (const std::string& line : lines) text += line;
    return text;
  }
};

struct PickConfigurationCase {
  const char* label;
  int button;
  int otherButton;
  BOOL multipleSelection;
  int collectPicks;
  // Whether a callback for single picks is set; endOfPicking says the same for the one that runs
  // when the pick ends.
  bool perPick;
  bool endOfPicking;
};

class PickConfigurationTest : public NodePickModeTest,
                              public ::testing::WithParamInterface<PickConfigurationCase> {};

// The two buttons are mirror images: QLN has a per-pick callback, no end callback and collects
// nothing, while VUE collects and has just the end callback. A mix-up would export too early or
// not at all.
TEST_P(PickConfigurationTest, ButtonConfiguresThePickModeAndShowsChecked) {
  const PickConfigurationCase& c = GetParam();
  EXPECT_FALSE(host->ButtonChecked(c.button));
  host->PressButton(c.button);
  NodePickMode* mode = RunningPick();
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->AllowMultiSelect(), c.multipleSelection);
  EXPECT_EQ(mode->collectPicks, c.collectPicks);
  EXPECT_EQ(mode->perPickCallback != nullptr, c.perPick);
  EXPECT_EQ(mode->endOfPickingCallback != nullptr, c.endOfPicking);
  EXPECT_NE(mode->GetFilter(), nullptr);
  // The filter handed to the host must be the one the mode holds, not merely some filter.
  EXPECT_EQ(mode->GetFilter(), mode->filter);
  EXPECT_EQ(mode->button, c.button == IDC_EXPORT_VUE ? utility->vueButton : utility->qlnButton);
  EXPECT_EQ(mode->pickedNodes.Count(), 0);
  EXPECT_TRUE(host->ButtonChecked(c.button));
  EXPECT_FALSE(host->ButtonChecked(c.otherButton));
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, PickConfigurationTest,
    ::testing::Values(
        PickConfigurationCase{"Qln", IDC_EXPORT_QLN, IDC_EXPORT_VUE, FALSE, 0, true, false},
        PickConfigurationCase{"Vue", IDC_EXPORT_VUE, IDC_EXPORT_QLN, TRUE, 1, false, true}),
    [](const ::testing::TestParamInfo<PickConfigurationCase>& info) { return info.param.label; });

TEST_F(NodePickModeTest, VuePicksOfCABReachTheExportInThatOrder) {
  host->PressButton(IDC_EXPORT_VUE);
  // C, A, B is neither the order of the names nor the order in the scene, so an export that walked
  // the scene instead of the pick list would fail.
  for (const char* name : {"C", "A", "B"}) ASSERT_TRUE(host->ClickNode(Node(name))) << name;
  EXPECT_EQ(RunningPick()->pickedNodes.Count(), 3);
  // Taken now because RunningPick gives null once the pick has ended, while the mode object itself
  // can still be inspected.
  NodePickMode* mode = RunningPick();
  const std::string path = OutPath("cab.vue");
  EndPickInto(path);
  EXPECT_EQ(ReadBytes(path), FrameZero({VueLine("C", "3.000000 0.000000 0.000000"),
                                        VueLine("A", "0.000000 0.000000 0.000000"),
                                        VueLine("B", "2.000000 0.000000 0.000000")}));
  // Emptied after the export, so the next VUE pick starts from nothing.
  EXPECT_EQ(mode->pickedNodes.Count(), 0);
  EXPECT_EQ(host->ActivePickMode(), nullptr);
  EXPECT_FALSE(host->ButtonChecked(IDC_EXPORT_VUE));

  // If C, A and B were still in the list, they would appear in this second file next to B.
  host->PressButton(IDC_EXPORT_VUE);
  ASSERT_TRUE(host->ClickNode(Node("B")));
  const std::string second = OutPath("b.vue");
  EndPickInto(second);
  EXPECT_EQ(ReadBytes(second), FrameZero({VueLine("B", "2.000000 0.000000 0.000000")}));
}

// The end callback runs even with an empty list, so the user still gets the dialog, and the file
// holds the frame header without transform lines.
TEST_F(NodePickModeTest, VuePickEndedWithoutPickStillExportsOnce) {
  host->PressButton(IDC_EXPORT_VUE);
  const std::string path = OutPath("empty.vue");
  EndPickInto(path);
  ASSERT_EQ(sim::SaveDialogCalls().size(), 1u);
  EXPECT_EQ(sim::SaveDialogCalls()[0].title, "Save VUE File As...");
  EXPECT_EQ(ReadBytes(path), "FRAME 0\r\n");
}

TEST_F(NodePickModeTest, QlnPickExportsThePickedNodeAtOnceAndCollectsNothing) {
  host->PressButton(IDC_EXPORT_QLN);
  NodePickMode* mode = RunningPick();
  ASSERT_NE(mode, nullptr);
  // The canceled dialog is enough here: that it was opened at all shows the click itself started
  // the export.
  sim::QueueSaveDialogCancel();
  ASSERT_TRUE(host->ClickNode(Node("B")));
  ASSERT_EQ(sim::SaveDialogCalls().size(), 1u);
  EXPECT_EQ(sim::SaveDialogCalls()[0].title, "Save QLN File As...");
  EXPECT_EQ(mode->pickedNodes.Count(), 0);
  // One pick ends a single-selection mode.
  EXPECT_EQ(host->ActivePickMode(), nullptr);
  EXPECT_FALSE(host->ButtonChecked(IDC_EXPORT_QLN));
}

TEST_F(NodePickModeTest, ExitWithCollectZeroLeavesListAndCallsNothing) {
  host->PressButton(IDC_EXPORT_VUE);
  NodePickMode* mode = RunningPick();
  ASSERT_TRUE(host->ClickNode(Node("A")));
  // Changed in the middle of a running VUE pick. With collecting off, the end of the pick neither
  // calls the export nor empties the list, so A is still in it, but the button is unchecked all
  // the same.
  mode->collectPicks = 0;
  host->RightClickViewport();
  EXPECT_EQ(mode->pickedNodes.Count(), 1);
  EXPECT_TRUE(sim::SaveDialogCalls().empty());
  EXPECT_FALSE(host->ButtonChecked(IDC_EXPORT_VUE));
  // The exit above left A in the list, so it is emptied by hand before the fixture closes the
  // utility.
  mode->pickedNodes.SetCount(0);
}

// Asks the mode directly instead of going through the host, so the pick is still running until the
// fixture closes the utility.
TEST_F(NodePickModeTest, PickModeAnswersRightClickAndCursors) {
  host->PressButton(IDC_EXPORT_QLN);
  NodePickMode* mode = RunningPick();
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->RightClick(host.get(), nullptr), TRUE);
  EXPECT_EQ(mode->GetDefCursor(host.get()), nullptr);
  EXPECT_EQ(mode->GetHitCursor(host.get()), nullptr);
}

// Pressing a button while a pick of this utility runs: the running pick ends first, as it was
// configured, and only then the new one starts.
TEST_F(NodePickModeTest, QlnPressDuringVuePickExportsNodesPickedSoFar) {
  host->PressButton(IDC_EXPORT_VUE);
  ASSERT_TRUE(host->ClickNode(Node("C")));
  ASSERT_TRUE(host->ClickNode(Node("A")));
  const std::string path = OutPath("switch.vue");
  // The answer belongs to the VUE export, which the QLN press sets off by ending the running pick.
  sim::QueueSaveDialogAnswer(path);
  host->PressButton(IDC_EXPORT_QLN);
  EXPECT_EQ(ReadBytes(path), FrameZero({VueLine("C", "3.000000 0.000000 0.000000"),
                                        VueLine("A", "0.000000 0.000000 0.000000")}));
  NodePickMode* mode = RunningPick();
  ASSERT_NE(mode, nullptr);
  // Nothing of the VUE setup may carry over: with collectPicks or the end callback left in place,
  // the QLN pick would gather nodes or run a VUE export when it ends.
  EXPECT_EQ(mode->pickedNodes.Count(), 0);
  EXPECT_EQ(mode->collectPicks, 0);
  EXPECT_NE(mode->perPickCallback, nullptr);
  EXPECT_EQ(mode->endOfPickingCallback, nullptr);
  EXPECT_TRUE(host->ButtonChecked(IDC_EXPORT_QLN));
  EXPECT_FALSE(host->ButtonChecked(IDC_EXPORT_VUE));
}

// No dialog answer is queued because none is needed: a QLN pick has no end callback, so replacing
// it before a click exports nothing.
TEST_F(NodePickModeTest, VuePressDuringQlnPickReplacesItWithoutExport) {
  host->PressButton(IDC_EXPORT_QLN);
  host->PressButton(IDC_EXPORT_VUE);
  EXPECT_TRUE(sim::SaveDialogCalls().empty());
  NodePickMode* mode = RunningPick();
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->collectPicks, 1);
  EXPECT_EQ(mode->perPickCallback, nullptr);
  EXPECT_TRUE(host->ButtonChecked(IDC_EXPORT_VUE));
  EXPECT_FALSE(host->ButtonChecked(IDC_EXPORT_QLN));
  // The VUE pick runs as if freshly started.
  ASSERT_TRUE(host->ClickNode(Node("B")));
  // The earlier QLN pick leaves no trace, so the file holds B alone.
  const std::string path = OutPath("after.vue");
  EndPickInto(path);
  EXPECT_EQ(ReadBytes(path), FrameZero({VueLine("B", "2.000000 0.000000 0.000000")}));
}

// Pressing the same button again does not just switch the pick off: A is exported, and a new VUE
// pick begins with an empty list and its button checked.
TEST_F(NodePickModeTest, VuePressDuringVuePickExportsAndStartsAnew) {
  host->PressButton(IDC_EXPORT_VUE);
  ASSERT_TRUE(host->ClickNode(Node("A")));
  const std::string first = OutPath("first.vue");
  sim::QueueSaveDialogAnswer(first);
  host->PressButton(IDC_EXPORT_VUE);
  EXPECT_EQ(ReadBytes(first), FrameZero({VueLine("A", "0.000000 0.000000 0.000000")}));
  ASSERT_NE(RunningPick(), nullptr);
  EXPECT_EQ(RunningPick()->pickedNodes.Count(), 0);
  EXPECT_TRUE(host->ButtonChecked(IDC_EXPORT_VUE));
}

TEST_F(NodePickModeTest, ClosingUtilityDuringVuePickExportsAndLeavesNoPick) {
  host->PressButton(IDC_EXPORT_VUE);
  // Needed after CloseUtility, when there is no active pick to ask and the fixture's utility
  // pointer is null.
  NodePickMode* mode = RunningPick();
  ASSERT_TRUE(host->ClickNode(Node("B")));
  const std::string path = OutPath("closing.vue");
  // Closing the utility ends the pick and thereby exports, so the answer has to be waiting.
  sim::QueueSaveDialogAnswer(path);
  CloseUtility();
  EXPECT_EQ(ReadBytes(path), FrameZero({VueLine("B", "2.000000 0.000000 0.000000")}));
  EXPECT_EQ(host->ActivePickMode(), nullptr);
  // The page's buttons are gone; the pick mode no longer points at one.
  EXPECT_EQ(mode->button, nullptr);
  EXPECT_EQ(mode->pickedNodes.Count(), 0);
}

struct FilterCase {
  const char* label;
  sim::ObjectKind kind;
  bool renderable;
  bool hidden;
  bool accepted;
};

class GeomNodeFilterTest : public NodePickModeTest,
                           public ::testing::WithParamInterface<FilterCase> {};

// Asks the filter directly and then clicks through the host, so the rule and its effect on the
// pick list are both covered. A refused node must leave the count at 0.
TEST_P(GeomNodeFilterTest, AcceptsOnlyRenderableGeometricObjects) {
  const FilterCase& c = GetParam();
  sim::Node& node = scene.AddNode("Candidate").Hidden(c.hidden);
  node.SetObject(c.kind).Renderable(c.renderable);
  host->PressButton(IDC_EXPORT_VUE);
  PickNodeCallback* filter = RunningPick()->GetFilter();
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->Filter(&node), c.accepted ? TRUE : FALSE);
  EXPECT_EQ(host->ClickNode(&node), c.accepted);
  EXPECT_EQ(RunningPick()->pickedNodes.Count(), c.accepted ? 1 : 0);
  // The right click opens the save dialog even when the node was refused and the list is empty, so
  // an answer is queued for both outcomes.
  sim::QueueSaveDialogCancel();
  host->RightClickViewport();
}

// Being hidden does not keep a mesh from being picked. Camera, light, helper and shape are refused
// although they are marked renderable, and geometry is refused when it is not, so both conditions
// count.
INSTANTIATE_TEST_SUITE_P(
    Objects, GeomNodeFilterTest,
    ::testing::Values(FilterCase{"Mesh", sim::ObjectKind::Mesh, true, false, true},
                      FilterCase{"OtherGeometry", sim::ObjectKind::Geometry, true, false, true},
                      FilterCase{"HiddenMesh", sim::ObjectKind::Mesh, true, true, true},
                      FilterCase{"NonRenderableMesh", sim::ObjectKind::Mesh, false, false, false},
                      FilterCase{"NonRenderableGeometry", sim::ObjectKind::Geometry, false, false,
                                 false},
                      FilterCase{"Camera", sim::ObjectKind::Camera, true, false, false},
                      FilterCase{"Light", sim::ObjectKind::Light, true, false, false},
                      FilterCase{"Helper", sim::ObjectKind::Helper, true, false, false},
                      FilterCase{"Shape", sim::ObjectKind::Shape, true, false, false}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return info.param.label; });

// A node whose evaluated object changes with time: a mesh only at time 0 (meshAtZero) or only
// at other times, a camera otherwise. Written out here so that it records the times asked for.
class TimeVaryingNode : public INode {
 public:
  explicit TimeVaryingNode(bool meshAtZero)
      : meshAtZero_(meshAtZero), mesh_(sim::ObjectKind::Mesh), camera_(sim::ObjectKind::Camera) {}
  SClass_ID SuperClassID() override { return BASENODE_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x1, 0); }
  const char* GetName() override { return "Morph"; }
  INode* GetParentNode() override { return nullptr; }
  int IsRootNode() override { return 0; }
  int NumberOfChildren() override { return 0; }
  INode* GetChildNode(int) override { return nullptr; }
  Matrix3 GetNodeTM(TimeValue) override { return Matrix3(); }
  Matrix3 GetObjectTM(TimeValue) override { return Matrix3(); }
  // Returns the camera at all times, so a filter that looked at the referenced object instead of
  // the evaluated one would refuse both kinds of node.
  Object* GetObjectRef() override { return &camera_; }
  ObjectState EvalWorldState(TimeValue t, BOOL) override {
    evaluatedTimes.push_back(t);
    ObjectState state;
    // With meshAtZero_ true, time 0 compares true with true and gives the mesh, while time 160
    // gives the camera. With it false, the two results swap.
    state.obj = (t == 0) == meshAtZero_ ? static_cast<Object*>(&mesh_) : &camera_;
    return state;
  }
  Mtl* GetMtl() override { return nullptr; }

  std::vector<TimeValue> evaluatedTimes;

 private:
  bool meshAtZero_;
  sim::SceneObject mesh_;
  sim::SceneObject camera_;
};

TEST_F(NodePickModeTest, FilterEvaluatesAtTimeZeroWhateverTheHostTime) {
  // A time other than 0 is needed here: a filter that used the host's time would give the opposite
  // answer for both nodes below.
  host->SetTime(4800);
  host->PressButton(IDC_EXPORT_QLN);
  PickNodeCallback* filter = RunningPick()->GetFilter();
  TimeVaryingNode geometricOnlyLater(false);
  TimeVaryingNode geometricOnlyAtZero(true);
  EXPECT_EQ(filter->Filter(&geometricOnlyLater), FALSE);
  EXPECT_EQ(filter->Filter(&geometricOnlyAtZero), TRUE);
  // Comparing the whole list shows that the node was evaluated exactly once, and at time 0.
  EXPECT_EQ(geometricOnlyLater.evaluatedTimes, std::vector<TimeValue>{0});
  EXPECT_EQ(filter->Filter(nullptr), FALSE);
}

TEST_F(NodePickModeTest, NodeGeometricOnlyFromALaterFrameIsRefusedAtThatFrame) {
  // Times are in ticks, so frame numbers are multiplied by this before they are handed to the node
  // or the host.
  const TimeValue frame = scene.TicksPerFrame();
  sim::Node& grows = scene.AddNode("Grows");  // a helper until frame 10
  grows.SetObjectFrom(10 * frame, sim::ObjectKind::Mesh)
      .Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})
      .Faces({{0, 1, 2}});
  host->SetTime(20 * frame);
  // At the host's time the node is a renderable mesh; the filter looks at time 0 all the same.
  Object* shown = grows.EvalWorldState(host->GetTime()).obj;
  // Makes sure the node really is pickable geometry at frame 20; otherwise the refusal below would
  // prove nothing about time 0.
  ASSERT_EQ(shown->SuperClassID(), GEOMOBJECT_CLASS_ID);
  ASSERT_TRUE(shown->IsRenderable());

  host->PressButton(IDC_EXPORT_VUE);
  PickNodeCallback* filter = RunningPick()->GetFilter();
  EXPECT_EQ(filter->Filter(&grows), FALSE);
  EXPECT_EQ(filter->Filter(Node("A")), TRUE);
  // The host's click obeys the filter too, so of the two clicked nodes just A reaches the file.
  EXPECT_FALSE(host->ClickNode(&grows));
  EXPECT_TRUE(host->ClickNode(Node("A")));
  const std::string path = OutPath("later.vue");
  EndPickInto(path);
  EXPECT_EQ(ReadBytes(path), FrameZero({VueLine("A", "0.000000 0.000000 0.000000")}));
}

}  // namespace
