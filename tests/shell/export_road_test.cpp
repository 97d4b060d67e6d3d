// The whole road: the host loads the module, the user opens the utility, sets the spinners,
// presses a button, picks, and a file is written.

#include "check/qln_checker.h"
#include "tests/shell/module_fixture.h"

namespace {

class ExportRoadTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // Lid is a child of Box01 and moves 10 units up between frames 0 and 10, while Box01 stands
    // still. This lets the tests tell parent motion, own motion and hierarchy apart in the written
    // files.
    sim::Material& wood = scene.AddMaterial("Wood").Diffuse(0.8f, 0.6f, 0.4f);
    sim::Node& box = scene.AddNode("Box01").Translate(10, 20, 30).Material(&wood);
    box.MeshObject()
        .Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}})
        .Faces({{0, 1, 2}, {1, 3, 2}})
        .Smoothing({1, 1});
    sim::Node& lid = scene.AddNode("Lid", &box).Material(&wood);
    lid.Key(0, Matrix3())
        .Key(10, Matrix3(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(0, 0, 10)));
    lid.MeshObject().Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).Faces({{0, 1, 2}});
    ASSERT_NE(OpenUtility(), nullptr);
  }
};

TEST_F(ExportRoadTest, QlnButtonAndPickWriteTheFile) {
  const std::string path = OutPath("box.qln");
  host->PressButton(IDC_EXPORT_QLN);
  // Queued before the click, because a QLN pick exports at once and the save dialog opens inside
  // ClickNode.
  sim::QueueSaveDialogAnswer(path);
  ASSERT_TRUE(host->ClickNode(scene.FindNode("Box01")));

  ASSERT_EQ(sim::SaveDialogCalls().size(), 1u);
  EXPECT_EQ(sim::SaveDialogCalls()[0].title, "Save QLN File As...");
  EXPECT_TRUE(sim::MessageBoxes().empty());
  const std::string text = ReadBytes(path);
  // rfind with position 0 can match just at the start, so this is a test for the file's first
  // bytes.
  EXPECT_EQ(text.rfind("[Materials]\r\n", 0), 0u) << text.substr(0, 200);
  for (const char* part : {"[Object Hierarchy]\r\n", "Box01", "Lid", "[LOD Information]\r\n",
                           "[LOD 0]\r\n", "[LOD 0 - Surface 0 - Object Pointer List]\r\n"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  // With CRLF line ends a blank line reads "\r\n\r\n", so "\n\n" would mean a line feed written
  // without its carriage return.
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
  // Turns each problem the checker reports into a failure of its own, so one run lists them all.
  for (const QlnProblem& problem : CheckQlnFile(path)) ADD_FAILURE() << FormatQlnProblem(problem);
  EXPECT_NE(sim::DebugText().find("Exporting " + path + "\n"), std::string::npos);
  EXPECT_FALSE(host->ButtonChecked(IDC_EXPORT_QLN));
}

TEST_F(ExportRoadTest, QlnErrorBoxIsOwnedByTheHostWindow) {
  // The material is taken from the child, not from the node that is clicked, so the error shows
  // that the export looks at the children of the picked node too.
  scene.FindNode("Lid")->Material(nullptr);
  const std::string path = OutPath("refused.qln");
  host->PressButton(IDC_EXPORT_QLN);
  sim::QueueSaveDialogAnswer(path);
  ASSERT_TRUE(host->ClickNode(scene.FindNode("Box01")));
  ASSERT_EQ(sim::MessageBoxes().size(), 1u);
  EXPECT_EQ(sim::MessageBoxes()[0].title, "QLN Export Error");
  EXPECT_EQ(sim::MessageBoxes()[0].text, "Object Lid has no material applied");
  EXPECT_EQ(sim::MessageBoxes()[0].owner, host->GetMAXHWnd());
}

// Frames 0 to 10 in steps of 5 sample frames 0, 5 and 10, which the file numbers 0, 1 and 2.
TEST_F(ExportRoadTest, VueSpinnersButtonAndPicksWriteTheFile) {
  EXPECT_EQ(host->SetSpinner(IDC_START_SPIN, 0), 0);
  EXPECT_EQ(host->SetSpinner(IDC_END_SPIN, 10), 10);
  EXPECT_EQ(host->SetSpinner(IDC_NTH_SPIN, 5), 5);
  host->PressButton(IDC_EXPORT_VUE);
  ASSERT_TRUE(host->ClickNode(scene.FindNode("Lid")));
  ASSERT_TRUE(host->ClickNode(scene.FindNode("Box01")));
  const std::string path = OutPath("road.vue");
  sim::QueueSaveDialogAnswer(path);
  // Ends the pick and runs the export, so the dialog answer must be queued by now.
  host->RightClickViewport();

  // Positions are in world space: Lid's height is Box01's 30 plus its own 0, 5 and 10, giving 30,
  // 35 and 40. Lid comes first in each frame because it was picked first.
  EXPECT_EQ(ReadBytes(path), "FRAME 0\r\n" + VueLine("Lid", "10.000000 20.000000 30.000000") +
                                 VueLine("Box01", "10.000000 20.000000 30.000000") + "FRAME 1\r\n" +
                                 VueLine("Lid", "10.000000 20.000000 35.000000") +
                                 VueLine("Box01", "10.000000 20.000000 30.000000") + "FRAME 2\r\n" +
                                 VueLine("Lid", "10.000000 20.000000 40.000000") +
                                 VueLine("Box01", "10.000000 20.000000 30.000000"));
  EXPECT_FALSE(host->ButtonChecked(IDC_EXPORT_VUE));
  EXPECT_EQ(host->ActivePickMode(), nullptr);
}

TEST_F(ExportRoadTest, VueUncreatableFileShowsErrorAndWritesNothing) {
  host->PressButton(IDC_EXPORT_VUE);
  ASSERT_TRUE(host->ClickNode(scene.FindNode("Box01")));
  // The fixture creates the output folder alone, so this subfolder does not exist and the file
  // cannot be opened.
  const std::string path = OutPath("no such folder/out.vue");
  sim::QueueSaveDialogAnswer(path);
  host->RightClickViewport();
  ASSERT_EQ(sim::MessageBoxes().size(), 1u);
  EXPECT_EQ(sim::MessageBoxes()[0].title, "VUE Export Error");
  EXPECT_EQ(sim::MessageBoxes()[0].text, "Unable to create file " + path);
  EXPECT_EQ(sim::MessageBoxes()[0].owner, host->GetMAXHWnd());
}

}  // namespace
