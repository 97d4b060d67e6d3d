/*
 * Checks the text line written for each node: its name, its parent's name or NONE, nine axis
 * values and a position, relative to the parent and with the host's y and z exchanged. Most tests
 * format a single node through Line and compare the whole text. The others write a section from a
 * node list, or run a full export with the host at another frame and read the file back.
 * Transforms are expected as they are at time zero in either case.
 */
#include "qln/object_hierarchy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/sim/debug_output.h"
#include "host/sim/dialogs.h"
#include "host/sim/host_app.h"
#include "host/sim/scene.h"
#include "qln/export_qln.h"
#include "tests/qln/qln_test_support.h"

namespace {

// The text includes the closing newline, which callers have to allow for when they split or
// compare it.
std::string Line(INode* node) {
  std::string line;
  FormatHierarchyLine(line, node);
  return line;
}

// A rotation about the host's Z axis by angle radians.
Matrix3 RotationZ(float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  // The first three rows are the turned axes and the fourth is the position, so the X axis goes to
  // (cos, sin, 0).
  return Matrix3(Point3(c, s, 0), Point3(-s, c, 0), Point3(0, 0, 1), Point3(0, 0, 0));
}

TEST(ObjectHierarchy, WorkedExampleLines) {
  sim::Scene scene;
  sim::Node& box = scene.AddNode("Box01").Translate(10, 20, 30);
  scene.AddNode("Lid", &box).Translate(0, 0, 5);
  // The position (10, 20, 30) is written as 10, 30, 20. The identity axes look unchanged, because
  // exchanging both rows and columns gives the identity again.
  EXPECT_EQ(Line(&box),
            "Box01,NONE,1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,"
            "1.000000,10.000000,30.000000,20.000000\n");
  // The position is relative to the box: (0, 0, 5) becomes 0, 5, 0. A world position would have
  // given 10, 35, 20.
  EXPECT_EQ(Line(scene.FindNode("Lid")),
            "Lid,Box01,1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,"
            "1.000000,0.000000,5.000000,0.000000\n");
}

// Every value lands in its place: rows 1 and 2 exchanged, each row's y and z exchanged.
TEST(ObjectHierarchy, AxesExchangeMovesEveryValue) {
  sim::Scene scene;
  // Twelve different numbers make any misplaced value visible. The row (4, 5, 6), for example, has
  // to come out third among the axes, as 4, 6, 5.
  Matrix3 m(Point3(1, 2, 3), Point3(4, 5, 6), Point3(7, 8, 9), Point3(10, 11, 12));
  sim::Node& node = scene.AddNode("M").Transform(m);
  EXPECT_EQ(Line(&node),
            "M,NONE,1.000000,3.000000,2.000000,7.000000,9.000000,8.000000,4.000000,6.000000,"
            "5.000000,10.000000,12.000000,11.000000\n");
}

TEST(ObjectHierarchy, RotationAboutZLeavesTheMiddleRowAlone) {
  sim::Scene scene;
  sim::Node& node = scene.AddNode("Turned").Transform(RotationZ(0.5f));
  std::string line = Line(&node);
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
    fields.push_back(line.substr(start, comma - start));
  }
  // The last field has no comma after it, so it is taken outside the loop; the extra 1 drops the
  // newline.
  fields.push_back(line.substr(start, line.size() - start - 1));
  // Two names, nine axis values and three position values make 14.
  ASSERT_EQ(fields.size(), 14u);
  // Fields 6 to 8 (the host's Z axis row) are the file's second axis row.
  EXPECT_EQ(fields[5], "0.000000");
  EXPECT_EQ(fields[6], "1.000000");
  EXPECT_EQ(fields[7], "0.000000");
  // The first row (0.877583, 0.479426, 0) is written with y and z exchanged, which puts the sine
  // in field 4 and a zero in field 3.
  EXPECT_EQ(fields[2], "0.877583");  // cos 0.5
  EXPECT_EQ(fields[4], "0.479426");  // sin 0.5, written third
  EXPECT_EQ(fields[8], "-0.479426");
}

TEST(ObjectHierarchy, ParentOutsideTheExportIsNamedAndUsed) {
  sim::Scene scene;
  // If the parent's offset were counted in, the root's x would be 101; the expected line has 1.
  sim::Node& outside = scene.AddNode("Outside").Translate(100, 0, 0);
  sim::Node& root = scene.AddNode("Root", &outside).Translate(1, 2, 3);
  EXPECT_EQ(Line(&root),
            "Root,Outside,1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,"
            "1.000000,1.000000,3.000000,2.000000\n");
}

TEST(ObjectHierarchy, NegativeNonUniformScaleIsWrittenWhole) {
  sim::Scene scene;
  sim::Node& parent = scene.AddNode("P").Translate(0, 0, 1);
  // The matrix is written as it stands, not split into rotation and scale, so the -2 keeps its
  // sign. The exchange puts the 3 in the second axis row and the 0.5 in the third.
  Matrix3 scale(Point3(-2, 0, 0), Point3(0, 0.5f, 0), Point3(0, 0, 3), Point3(4, 5, 6));
  sim::Node& child = scene.AddNode("C", &parent).Transform(scale);
  EXPECT_EQ(Line(&child),
            "C,P,-2.000000,0.000000,0.000000,0.000000,3.000000,0.000000,0.000000,0.000000,"
            "0.500000,4.000000,6.000000,5.000000\n");
}

TEST(ObjectHierarchy, NameWithCommaIsWrittenUnchanged) {
  sim::Scene scene;
  sim::Node& node = scene.AddNode("a,b");
  // The name is not quoted or escaped, so a reader that splits this line at commas gets one field
  // more than usual. Calling rfind with position 0 tests whether the line begins with the text.
  EXPECT_EQ(Line(&node).rfind("a,b,NONE,1.000000,", 0), 0u);
}

// The export runs while the host shows frame 10, where both nodes stand elsewhere.
TEST(ObjectHierarchy, TransformsAreTakenAtTimeZeroWhateverTheHostTime) {
  sim::Scene scene;
  Matrix3 at0(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(1, 2, 3));
  Matrix3 at10(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(50, 60, 70));
  sim::Node& node = scene.AddNode("Moving").Key(0, at0).Key(10, at10);
  Matrix3 lidAt10;
  // Read at frame 10, the lid would be written at 0, 9, 0 and its parent at 50, 70, 60, so a use
  // of the host's time shows in both lines.
  lidAt10.SetTrans(Point3(0, 0, 9));
  scene.AddNode("Lid", &node).Key(0, Matrix3()).Key(10, lidAt10);
  const std::vector<std::string> expected{
      "Moving,NONE,1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,"
      "1.000000,1.000000,3.000000,2.000000",
      "Lid,Moving,1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,"
      "1.000000,0.000000,0.000000,0.000000"};

  const std::string path = qlntest::TempDir() + "/frame10.qln";
  sim::ResetDialogs();
  // The answer must be queued before the export starts, because the export gets its path from the
  // save dialog.
  sim::QueueSaveDialogAnswer(path);
  sim::HostApp host(&scene);
  // The host counts time in ticks, so the frame number is multiplied by the ticks of one frame.
  host.SetTime(10 * scene.TicksPerFrame());
  ExportQln(&host, &node);
  EXPECT_EQ(qlntest::CheckerProblems(path), std::vector<std::string>());
  EXPECT_EQ(qlntest::DataLines(path, "Object Hierarchy"), expected);
  // The same line is expected without the export; only the newline is added, which the lines read
  // from the file do not have.
  EXPECT_EQ(Line(&node), expected[0] + "\n");
}

TEST(ObjectHierarchy, LongNamesAndHugeValuesAreWrittenWhole) {
  sim::Scene scene;
  std::string name(3000, 'N');
  // The values are close to the limit of float and need 39 digits before the point. The 1e-7 is
  // too small for six decimals and comes out as 0.000000, in the middle because of the exchange of
  // y and z.
  sim::Node& node = scene.AddNode(name).Translate(3e38f, -3e38f, 1e-7f);
  std::string line = Line(&node);
  std::string big = "300000000549775575777803994281145270272";  // 3e38f as "%f" writes it
  EXPECT_EQ(line, name +
                      ",NONE,1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,"
                      "0.000000,1.000000," +
                      big + ".000000,0.000000,-" + big + ".000000\n");
}

TEST(ObjectHierarchy, WritesOneLinePerNodeWithProgressMessages) {
  sim::Scene scene;
  sim::Node& a = scene.AddNode("A");
  sim::Node& b = scene.AddNode("B", &a);
  std::vector<INode*> nodes{&a, &b};
  // The message log is shared, so messages from earlier work have to go before the exact
  // comparison below.
  sim::ClearDebugMessages();
  std::string bytes =
      qlntest::WrittenBytes([&](ParameterBlock& out) { WriteObjectHierarchy(out, nodes); });
  EXPECT_EQ(bytes, qlntest::CrLf("[Object Hierarchy]\n" + Line(&a) + Line(&b)));
  // Each node gives three messages, a label, its name and a newline, in list order.
  EXPECT_EQ(sim::DebugMessages(),
            (std::vector<std::string>{"Writing node :", "A", "\n", "Writing node :", "B", "\n"}));
}

}  // namespace
