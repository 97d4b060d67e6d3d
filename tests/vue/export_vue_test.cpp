/*
 * Checks ExportVue and WriteVueFrame against a simulated host by comparing the whole text of the
 * written file with an expected string. Most tests build nodes in the fixture's scene, put them in
 * a list and call Export, which queues the path for the save dialog, runs the exporter and reads
 * the file back. The dialog answers, recorded message boxes, current scene and write fault live
 * outside the fixture, so they are set before the export and reset afterwards. Failure tests call
 * ExportVue directly and also check that an existing file keeps its old bytes.
 */
#include "vue/export_vue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/sim/dialogs.h"
#include "host/sim/host_app.h"
#include "host/sim/scene.h"
#include "host/sim/streams.h"
#include "tests/test_folder.h"

namespace {

namespace fs = std::filesystem;

// The three axis rows of an unrotated, unscaled node. There is no blank at the end, so callers add
// one before the translation.
constexpr const char* kIdentityNumbers =
    "1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000";

Matrix3 Translation(float x, float y, float z) {
  Matrix3 m;
  m.SetTrans(Point3(x, y, z));
  return m;
}

// A quarter turn about Z, exact: X goes to Y, Y to -X.
Matrix3 QuarterTurnZ() {
  // The arguments are the matrix rows: the images of X, Y and Z, then the translation.
  return Matrix3(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 1), Point3(0, 0, 0));
}

std::string ReadBytes(const fs::path& path) {
  // Binary mode keeps the "\r\n" line ends visible to the comparison. A file that cannot be opened
  // reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  // Opening truncates an existing file, and the stream closes on return, so the bytes are on disk
  // before the export under test starts.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

class VueExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::ResetDialogs();
    sim::SetCurrentScene(&scene);
    dir = TestFolderPath("vue");
    // Some tests count the entries in this folder, so it must start empty.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A test may assign another path before calling Export, which uses this member both for the
    // dialog's answer and for reading back.
    path = dir / "out.vue";
  }
  void TearDown() override {
    // The scene is a member of the fixture and dies with it, so the global pointer to it is
    // cleared first.
    sim::SetCurrentScene(nullptr);
    sim::ResetDialogs();
    fs::remove_all(dir);
  }

  // Answers the save dialog with path and runs the export of nodes for ip (nullable).
  std::string Export(Tab<INode*>* nodes, int start, int end, int step, Interface* ip = nullptr) {
    // The answer must be waiting before the call, because ExportVue opens the dialog before it
    // writes anything.
    sim::QueueSaveDialogAnswer(path.string());
    ExportVue(ip, nodes, start, end, step);
    return ReadBytes(path);
  }

  static Tab<INode*> List(const std::vector<INode*>& nodes) {
    Tab<INode*> list;
    // Append takes a count and the address of the first element, here the loop's own pointer.
    // Order and duplicates are kept, which the pick order tests rely on.
    for (INode* node : nodes) list.Append(1, &node);
    return list;
  }

  // A node whose X position equals the scene frame: keys at 0 and 100.
  sim::Node& FrameCounter(const std::string& name) {
    sim::Node& node = scene.AddNode(name);
    node.MeshObject();
    // X grows by 100 over 100 frames, so between the keys the written X names the sampled frame:
    // 42.000000 means frame 42.
    node.Key(0, Translation(0, 0, 0)).Key(100, Translation(100, 0, 0));
    return node;
  }

  sim::Scene scene;
  fs::path dir;
  fs::path path;
};

// One export range and the frames it should sample. The label becomes part of the test's name, so
// it must be unique and hold no blanks or punctuation.
struct FrameRangeCase {
  const char* label;
  int start, end, step;
  std::vector<int> sceneFrames;  // written under FRAME 0, 1, ...
};

class VueFrameRangeTest : public VueExportTest,
                          public ::testing::WithParamInterface<FrameRangeCase> {};

// The host shows frame 50 meanwhile, outside every range: frames are sampled at their own time.
TEST_P(VueFrameRangeTest, WritesFramesFromStartInStepsNotPastEnd) {
  const FrameRangeCase& c = GetParam();
  sim::Node& mover = FrameCounter("Mover");
  Tab<INode*> nodes = List({&mover});
  sim::HostApp host(&scene);
  // The host's time is in ticks, hence the factor. An exporter that sampled the current time would
  // write 50.000000 on every line.
  host.SetTime(50 * scene.TicksPerFrame());
  std::string expected;
  // The index is the number after FRAME and the element is the X value. For 5 to 8 in steps of 1,
  // FRAME 0 holds X 5 and FRAME 3 holds X 8.
  for (size_t i = 0; i < c.sceneFrames.size(); ++i) {
    expected += "FRAME " + std::to_string(i) + "\r\n";
    expected += "transform \"Mover\" " + std::string(kIdentityNumbers) + " " +
                std::to_string(c.sceneFrames[i]) + ".000000 0.000000 0.000000\r\n";
  }
  EXPECT_EQ(Export(&nodes, c.start, c.end, c.step, &host), expected);
}

// With 0 to 10 in steps of 3 the next frame after 9 would be 12, past the end, so 10 itself is not
// written. A step of 0 is raised to 1, otherwise the loop would never advance.
INSTANTIATE_TEST_SUITE_P(
    Ranges, VueFrameRangeTest,
    ::testing::Values(FrameRangeCase{"ZeroToTenStepThree", 0, 10, 3, {0, 3, 6, 9}},
                      FrameRangeCase{"StartEqualsEnd", 7, 7, 1, {7}},
                      FrameRangeCase{"FiveToEightNumberedFromZero", 5, 8, 1, {5, 6, 7, 8}},
                      FrameRangeCase{"StepLandsOnEnd", 2, 8, 3, {2, 5, 8}},
                      FrameRangeCase{"StepPastRangeGivesStartOnly", 0, 10, 50, {0}},
                      FrameRangeCase{"StartAfterEndGivesEmptyFile", 8, 5, 1, {}},
                      FrameRangeCase{"StepBelowOneCountsAsOne", 0, 2, 0, {0, 1, 2}}),
    [](const ::testing::TestParamInfo<FrameRangeCase>& info) { return info.param.label; });

TEST_F(VueExportTest, EndAtLargestFrameDoesNotLoopForever) {
  // A step that would carry the frame past the largest int must end the run.
  Tab<INode*> nodes;
  // The frames are 2147483600 and 2147483640. The next, 2147483680, is above the largest 32-bit
  // int and ends the loop only because the exporter counts in a wider type.
  const std::string text = Export(&nodes, 2147483600, 2147483647, 40);
  EXPECT_EQ(text, "FRAME 0\r\nFRAME 1\r\n");
}

TEST_F(VueExportTest, NodesAppearInPickOrderInEveryFrame) {
  sim::Node& a = scene.AddNode("A").Translate(1, 0, 0);
  a.MeshObject();
  sim::Node& b = scene.AddNode("B").Translate(2, 0, 0);
  b.MeshObject();
  // B is listed first although A joined the scene first, so scene order would fail the comparison.
  Tab<INode*> nodes = List({&b, &a});
  const std::string lineB =
      "transform \"B\" " + std::string(kIdentityNumbers) + " 2.000000 0.000000 0.000000\r\n";
  const std::string lineA =
      "transform \"A\" " + std::string(kIdentityNumbers) + " 1.000000 0.000000 0.000000\r\n";
  EXPECT_EQ(Export(&nodes, 0, 1, 1), "FRAME 0\r\n" + lineB + lineA + "FRAME 1\r\n" + lineB + lineA);
}

TEST_F(VueExportTest, NodePickedTwiceIsWrittenTwice) {
  sim::Node& a = scene.AddNode("A");
  a.MeshObject();
  Tab<INode*> nodes = List({&a, &a});
  const std::string line =
      "transform \"A\" " + std::string(kIdentityNumbers) + " 0.000000 0.000000 0.000000\r\n";
  EXPECT_EQ(Export(&nodes, 0, 0, 1), "FRAME 0\r\n" + line + line);
}

// The twelve expected numbers are nine for the object's axes, row by row, followed by three for
// the node's position.
struct PlacementCase {
  const char* label;
  Matrix3 local;
  Matrix3 offset;
  const char* numbers;
};

class VuePlacementTest : public VueExportTest,
                         public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(VuePlacementTest, AxesFromObjectTransformTranslationFromNodeTransform) {
  const PlacementCase& c = GetParam();
  // The node has no parent, so its local transform is also its world transform. The offset then
  // separates the object's transform from the node's.
  sim::Node& node = scene.AddNode("N").Transform(c.local).ObjectOffset(c.offset);
  node.MeshObject();
  Tab<INode*> nodes = List({&node});
  // Scene frame 3 is exported alone and still appears as FRAME 0.
  EXPECT_EQ(Export(&nodes, 3, 3, 1),
            std::string("FRAME 0\r\ntransform \"N\" ") + c.numbers + "\r\n");
}

// In PivotMovedAwayFromObject the object itself lies at X 5, that is 10 - 5, so the expected 10
// shows that the node's position was taken. The fractions used are exact in binary, so no expected
// digit depends on rounding.
INSTANTIATE_TEST_SUITE_P(
    Placements, VuePlacementTest,
    ::testing::Values(
        PlacementCase{"IdentityNode", Matrix3(), Matrix3(),
                      "1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 "
                      "1.000000 0.000000 0.000000 0.000000"},
        // The object sits 5 units from the pivot: the translation is the pivot's.
        PlacementCase{"PivotMovedAwayFromObject", Translation(10, 20, 30), Translation(-5, 0, 0),
                      "1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 "
                      "1.000000 10.000000 20.000000 30.000000"},
        // The pivot is turned against the object: the axes are the object's.
        PlacementCase{"PivotRotatedAgainstObject", Translation(1, 2, -3), QuarterTurnZ(),
                      "0.000000 1.000000 0.000000 -1.000000 0.000000 0.000000 0.000000 0.000000 "
                      "1.000000 1.000000 2.000000 -3.000000"},
        PlacementCase{"FractionsAndScale",
                      Matrix3(Point3(0.5f, 0, 0), Point3(0, -0.25f, 0), Point3(0, 0, 2),
                              Point3(-0.5f, 1234.5f, 0.125f)),
                      Matrix3(),
                      "0.500000 0.000000 0.000000 0.000000 -0.250000 0.000000 0.000000 0.000000 "
                      "2.000000 -0.500000 1234.500000 0.125000"}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.label; });

TEST_F(VueExportTest, NameWithBlanksQuotesAndPercentIsWrittenUnchanged) {
  // Quotes inside the name are not escaped, and the percent sequences would change the output or
  // crash if the name were used as a printf format.
  const std::string name = "Box \"01\" 100% %s%n%d";
  sim::Node& node = scene.AddNode(name);
  node.MeshObject();
  Tab<INode*> nodes = List({&node});
  EXPECT_EQ(Export(&nodes, 0, 0, 1), "FRAME 0\r\ntransform \"" + name + "\" " + kIdentityNumbers +
                                         " 0.000000 0.000000 0.000000\r\n");
}

TEST_F(VueExportTest, EmptyListStillAsksAndWritesOnlyFrameLines) {
  Tab<INode*> nodes;
  EXPECT_EQ(Export(&nodes, 0, 2, 1), "FRAME 0\r\nFRAME 1\r\nFRAME 2\r\n");
  EXPECT_EQ(sim::SaveDialogCalls().size(), 1u);
}

TEST_F(VueExportTest, NullListReturnsWithoutDialog) {
  // Unlike an empty list, a null one ends the call before the user is asked for a path.
  ExportVue(nullptr, nullptr, 0, 10, 1);
  EXPECT_TRUE(sim::SaveDialogCalls().empty());
}

TEST_F(VueExportTest, SaveDialogIsTheShortRecordWithVueFilterAndTitle) {
  Tab<INode*> nodes;
  Export(&nodes, 0, 0, 1);
  ASSERT_EQ(sim::SaveDialogCalls().size(), 1u);
  const sim::SaveDialogCall& call = sim::SaveDialogCalls()[0];
  EXPECT_EQ(call.record.lStructSize, OPENFILENAME_SIZE_VERSION_400A);
  EXPECT_EQ(call.record.hwndOwner, nullptr);
  EXPECT_EQ(call.record.hInstance, nullptr);
  ASSERT_TRUE(call.hasFilter);
  // The explicit length of 6 keeps the terminator after the five visible characters; a string
  // built from the literal alone would stop before it.
  EXPECT_EQ(call.filter, std::string("*.VUE\0", 6));  // one entry, empty pattern
  EXPECT_EQ(call.record.lpstrCustomFilter, nullptr);
  EXPECT_EQ(call.record.nFilterIndex, 0u);
  EXPECT_EQ(call.record.nMaxFile, 256u);
  EXPECT_EQ(call.initialFile, "");
  EXPECT_EQ(call.record.lpstrFileTitle, nullptr);
  EXPECT_EQ(call.record.lpstrInitialDir, nullptr);
  ASSERT_TRUE(call.hasTitle);
  EXPECT_EQ(call.title, "Save VUE File As...");
  EXPECT_EQ(call.record.Flags, 0u);
  EXPECT_FALSE(call.hasDefExt);
  EXPECT_EQ(call.record.lpfnHook, nullptr);
  EXPECT_EQ(call.record.lpTemplateName, nullptr);
}

TEST_F(VueExportTest, CancelWritesNothingAndLeavesExistingFile) {
  WriteBytes(path, "keep me");
  // The Export helper is not used here, because it would queue a path instead of a cancel.
  sim::QueueSaveDialogCancel();
  Tab<INode*> nodes;
  ExportVue(nullptr, &nodes, 0, 5, 1);
  EXPECT_EQ(ReadBytes(path), "keep me");
  EXPECT_TRUE(sim::MessageBoxes().empty());
}

TEST_F(VueExportTest, ExistingFileIsReplacedWithoutQuestion) {
  // The old file is far longer than the new text, so any bytes left from it would show in the
  // comparison.
  WriteBytes(path, std::string(5000, 'x'));
  Tab<INode*> nodes;
  EXPECT_EQ(Export(&nodes, 0, 0, 1), "FRAME 0\r\n");
  EXPECT_TRUE(sim::MessageBoxes().empty());
}

TEST_F(VueExportTest, PathWithoutExtensionIsUsedAsChosen) {
  path = dir / "plain";
  Tab<INode*> nodes;
  EXPECT_EQ(Export(&nodes, 0, 0, 1), "FRAME 0\r\n");
  EXPECT_FALSE(fs::exists(dir / "plain.VUE"));
}

TEST_F(VueExportTest, UncreatableFileGivesErrorBoxAndWritesNothing) {
  sim::HostApp host(&scene);
  // The parent folder does not exist, so creating the file fails. The percent sequences in its
  // name must reach the message box unchanged.
  const std::string badPath = (dir / "missing %s%n folder" / "out.vue").string();
  sim::QueueSaveDialogAnswer(badPath);
  Tab<INode*> nodes;
  ExportVue(&host, &nodes, 0, 3, 1);
  ASSERT_EQ(sim::MessageBoxes().size(), 1u);
  const sim::MessageBoxCall& box = sim::MessageBoxes()[0];
  EXPECT_EQ(box.title, "VUE Export Error");
  EXPECT_EQ(box.text, "Unable to create file " + badPath);
  EXPECT_EQ(box.owner, host.GetMAXHWnd());
  EXPECT_EQ(box.flags, MB_OK);
  EXPECT_FALSE(fs::exists(dir / "missing %s%n folder"));
}

// A disk that fails at the first byte, mid-file or at the sync: the failure is reported and the
// file that was there stays whole, with nothing left beside it.
TEST_F(VueExportTest, WriteErrorGivesErrorBoxAndKeepsTheOldFile) {
  sim::HostApp host(&scene);
  sim::Node& node = scene.AddNode("N");
  node.MeshObject();
  Tab<INode*> nodes = List({&node});
  const std::string out = path.string();
  auto contents = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  sim::QueueSaveDialogAnswer(out);
  ExportVue(&host, &nodes, 0, 299, 1);
  // The size of a successful export sets the fault positions: at 0 the first byte fails, at half
  // the size the middle, and at the full size every byte fits and only the final sync fails.
  const long long size = static_cast<long long>(contents().size());
  ASSERT_GT(size, 1000);
  for (long long afterBytes : {0ll, size / 2, size}) {
    SCOPED_TRACE(afterBytes);
    std::ofstream(path, std::ios::binary) << "old";
    // Clears the boxes of the previous pass, so that exactly one is expected in each.
    sim::ResetDialogs();
    sim::QueueSaveDialogAnswer(out);
    sim::SetStreamWriteFault(afterBytes, ENOSPC);
    ExportVue(&host, &nodes, 0, 299, 1);
    // The fault is lifted before the checks, since a failing ASSERT leaves the test at once and
    // would keep it set for later tests.
    sim::SetStreamWriteFault(-1, 0);
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    const sim::MessageBoxCall& box = sim::MessageBoxes()[0];
    EXPECT_EQ(box.title, "VUE Export Error");
    EXPECT_EQ(box.text, "Unable to write file " + out);
    EXPECT_EQ(box.owner, host.GetMAXHWnd());
    EXPECT_EQ(contents(), "old");
    // A single entry means that no partial file remains beside the old one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  }
}

// A node placed beyond what a float holds refuses the export, naming the node and the frame;
// the old file stays.
TEST_F(VueExportTest, NonFiniteTransformRefusesTheExportNamingNodeAndFrame) {
  sim::HostApp host(&scene);
  sim::Node& parent = scene.AddNode("Big");
  Matrix3 big;
  // The largest float is about 3.4e38, so this scale is finite alone but overflows when multiplied
  // by the child's. At frame 0 the parent is still the identity and the child is valid; at frame 5
  // the parent is partway to this key and the product is infinite.
  big.rows[0] = Point3(3e38f, 0, 0);
  parent.Key(0, Matrix3()).Key(10, big);
  sim::Node& child = scene.AddNode("Child", &parent);
  Matrix3 scaled;
  scaled.rows[0] = Point3(3e38f, 0, 0);
  child.Transform(scaled).MeshObject();
  Tab<INode*> nodes = List({&child});
  {
    std::ofstream old(path, std::ios::binary);
    old << "old";
  }
  sim::QueueSaveDialogAnswer(path.string());
  ExportVue(&host, &nodes, 0, 10, 5);
  ASSERT_EQ(sim::MessageBoxes().size(), 1u);
  // The message gives the scene frame, 5, not the running number 1 that the FRAME line would
  // carry.
  EXPECT_EQ(sim::MessageBoxes()[0].text,
            "Object Child has a transform that a float cannot hold (not a finite number) at "
            "frame 5");
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(VueExportTest, WriteVueFrameWritesTransformLinesOnlyAtFrameTimes) {
  sim::Node& mover = FrameCounter("Mover");
  sim::Node& still = scene.AddNode("Still").Translate(0, 0, 7);
  still.MeshObject();
  Tab<INode*> nodes = List({&mover, &still});
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  WriteVueFrame(&nodes, file, 42);
  // C requires a repositioning call between writing and reading the same stream.
  std::rewind(file);
  char buffer[512] = {};
  const size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, file);
  std::fclose(file);
  // The lines end in a plain "\n" here, since WriteVueFrame writes to whatever stream it is given;
  // the "\r\n" of an export comes from the stream that ExportVue opens.
  EXPECT_EQ(std::string(buffer, n), "transform \"Mover\" " + std::string(kIdentityNumbers) +
                                        " 42.000000 0.000000 0.000000\n"
                                        "transform \"Still\" " +
                                        kIdentityNumbers + " 0.000000 0.000000 7.000000\n");
}

TEST_F(VueExportTest, NumbersUseDecimalPointInCommaLocale) {
  const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"};
  // Copied into a string, because later setlocale calls may overwrite the text returned here.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  const char* found = nullptr;
  for (const char* name : locales) {
    if (std::setlocale(LC_ALL, name)) {
      found = name;
      break;
    }
  }
  // A failed setlocale changes nothing, so there is no locale to restore before skipping.
  if (!found) GTEST_SKIP() << "no locale with a decimal comma on this machine";
  sim::Node& node = scene.AddNode("N").Translate(0.5f, 0, 0);
  node.MeshObject();
  Tab<INode*> nodes = List({&node});
  const std::string text = Export(&nodes, 0, 0, 1);
  // The locale belongs to the whole process, so it is restored before the check. Text formatted by
  // the locale's rules would read 0,500000.
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(text, "FRAME 0\r\ntransform \"N\" " + std::string(kIdentityNumbers) +
                      " 0.500000 0.000000 0.000000\r\n");
}

}  // namespace
