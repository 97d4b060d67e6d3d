// The export as a whole, driven through the stand-in host as the pick mode drives it.

#include "qln/export_qln.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "check/qln_checker.h"
#include "host/sim/debug_output.h"
#include "host/sim/dialogs.h"
#include "host/sim/host_app.h"
#include "host/sim/scene.h"
#include "host/sim/streams.h"
#include "tests/qln/qln_test_support.h"

namespace {

using qlntest::BlockNames;
using qlntest::DataLines;
using qlntest::EntryLines;
using qlntest::ExportAndCheck;
using qlntest::ExportTo;
using qlntest::OneTriangle;
using qlntest::ReadBytes;

// Planted at the path before a run that must leave the file alone; reading back exactly these
// bytes shows that nothing was written there.
const char kOldContent[] = "precious\r\n";

TEST(ExportQln, SaveDialogHasExactlyTheQlnSettings) {
  sim::Scene scene;
  sim::Node& box = scene.AddNode("Box");
  OneTriangle(box);
  box.Material(&scene.AddMaterial("Plain"));
  std::string path = qlntest::TempDir() + "/out.qln";
  ExportTo(scene, &box, path);
  // ASSERT rather than EXPECT, because the next line reads entry 0, which an empty list does not
  // have.
  ASSERT_EQ(sim::SaveDialogCalls().size(), 1u);
  const sim::SaveDialogCall& call = sim::SaveDialogCalls()[0];
  const OPENFILENAMEA& r = call.record;
  // This size stands for the structure without its later fields and is smaller than
  // sizeof(OPENFILENAMEA) on current headers, so filling in sizeof would fail here.
  EXPECT_EQ(r.lStructSize, static_cast<DWORD>(OPENFILENAME_SIZE_VERSION_400A));
  EXPECT_EQ(r.hwndOwner, nullptr);
  EXPECT_EQ(r.hInstance, nullptr);
  EXPECT_TRUE(call.hasFilter);
  // The length is given because the filter holds NULs, at the first of which a plain string
  // constructor would stop. It counts 10 characters and a NUL, then 5 characters and a NUL: 11 + 6
  // = 17. The terminator that the compiler adds to the literal is not among them.
  EXPECT_EQ(call.filter, std::string("QLN Files \0*.QLN\0", 17));
  EXPECT_EQ(r.lpstrCustomFilter, nullptr);
  EXPECT_EQ(r.nMaxCustFilter, 0u);
  // Filter indices count from 1, so this selects the first pair; 0 would mean the custom filter,
  // which is null here.
  EXPECT_EQ(r.nFilterIndex, 1u);
  // The size counts the terminating NUL, so a chosen path has room for 255 characters.
  EXPECT_EQ(r.nMaxFile, 256u);
  EXPECT_EQ(call.initialFile, "");
  EXPECT_EQ(r.lpstrFileTitle, nullptr);
  EXPECT_EQ(r.lpstrInitialDir, nullptr);
  EXPECT_EQ(call.title, "Save QLN File As...");
  // With no flags the dialog is not told to ask before an existing file is chosen, nor to insist
  // that the folder exists.
  EXPECT_EQ(r.Flags, 0u);
  EXPECT_EQ(call.defExt, "QLN");
  EXPECT_EQ(r.lpfnHook, nullptr);
  EXPECT_EQ(r.lpTemplateName, nullptr);
  EXPECT_TRUE(call.answered);
}

// Calls ExportQln directly instead of going through ExportTo, since the queued answer must be a
// cancel and not a path.
TEST(ExportQln, CancelledDialogTouchesNothingAndSaysNothing) {
  sim::Scene scene;
  sim::Node& box = scene.AddNode("Box");
  OneTriangle(box);
  box.Material(&scene.AddMaterial("Plain"));
  std::string path = qlntest::TempDir() + "/kept.qln";
  qlntest::WriteBytes(path, kOldContent);
  sim::ResetDialogs();
  sim::ClearDebugMessages();
  sim::QueueSaveDialogCancel();
  sim::HostApp host(&scene);
  ExportQln(&host, &box);
  // One recorded call shows that the run got as far as asking; without this check, an export that
  // returned at once would pass everything below.
  EXPECT_EQ(sim::SaveDialogCalls().size(), 1u);
  EXPECT_EQ(ReadBytes(path), kOldContent);
  EXPECT_TRUE(sim::DebugMessages().empty());
  EXPECT_TRUE(sim::MessageBoxes().empty());
}

TEST(ExportQln, ProgressMessagesNameThePathAndEveryNodeInOrder) {
  sim::Scene scene;
  sim::Node& root = scene.AddNode("Root");
  OneTriangle(root);
  root.Material(&scene.AddMaterial("Plain"));
  // Added b first, then A, while the messages below expect A first: a walk in order of creation
  // would fail.
  scene.AddNode("b", &root).Helper();
  scene.AddNode("A", &root).Helper();
  std::string path = qlntest::TempDir() + "/progress.qln";
  ExportAndCheck(scene, &root, path);
  // Text, name and line end are separate messages: three for the path and three for each of the
  // three nodes, twelve in all. Joining two of them or adding another breaks this comparison even
  // if the printed text looks the same.
  EXPECT_EQ(sim::DebugMessages(),
            (std::vector<std::string>{"Exporting ", path, "\n", "Writing node :", "Root", "\n",
                                      "Writing node :", "A", "\n", "Writing node :", "b", "\n"}));
}

TEST(ExportQln, ExistingFileIsReplacedOnSuccess) {
  sim::Scene scene;
  sim::Node& box = scene.AddNode("Box");
  OneTriangle(box);
  box.Material(&scene.AddMaterial("Plain"));
  std::string path = qlntest::TempDir() + "/replace.qln";
  // Made much longer than the export of one triangle, so that writing over the old bytes without
  // cutting the file short would leave tildes at its end.
  qlntest::WriteBytes(path, std::string(100000, '~'));
  ExportAndCheck(scene, &box, path);
  std::string bytes = ReadBytes(path);
  // With a start position of 0, rfind can match only at index 0, so this is a test for a prefix
  // and does not search the rest of the file.
  EXPECT_EQ(bytes.rfind("[Materials]\r\n", 0), 0u);
  EXPECT_EQ(bytes.find('~'), std::string::npos);
}

// A refused scene shows one box naming the first bad node in node-list order and leaves an
// existing file whole (the check runs before the file is created).
TEST(ExportQln, FailedCheckNamesFirstBadNodeAndLeavesFileWhole) {
  struct Case {
    const char* title;
    bool badIds;      // plain material, faces with IDs 0 to 5
    bool noMaterial;  // mesh without material
    const char* message;
  };
  const Case cases[] = {
      {"invalid IDs", true, false, "Object Bad has invalid Material IDS assigned to faces"},
      {"no material", false, true, "Object Bad has no material applied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    sim::Scene scene;
    sim::Material& plain = scene.AddMaterial("Plain");
    sim::Node& root = scene.AddNode("Root");
    OneTriangle(root);
    root.Material(&plain);
    // "Zed" is also bad but comes later in the node list than "Bad".
    sim::Node& zed = scene.AddNode("Zed", &root);
    // Zed has a mesh and no material in both cases, so it would be refused too. In the second case
    // the two messages differ only in the name, which is what shows which node was reached first.
    zed.MeshObject().Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).Faces({{0, 1, 2}});
    sim::Node& bad = scene.AddNode("Bad", &root);
    // Six copies of the same triangle: the shape does not matter, there only has to be one face
    // for each of the IDs 0 to 5.
    std::vector<std::vector<uint32_t>> faces(6, {0, 1, 2});
    bad.MeshObject().Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).Faces(faces);
    if (c.badIds) {
      bad.BaseObject()->MaterialIds({0, 1, 2, 3, 4, 5});
      bad.Material(&plain);
    }
    // A camera and a dummy without material pass the check.
    scene.AddNode("Camera", &root).SetObject(sim::ObjectKind::Camera);
    scene.AddNode("Dummy", &root).Helper();

    std::string path = qlntest::TempDir() + "/refused.qln";
    qlntest::WriteBytes(path, kOldContent);
    sim::ResetDialogs();
    sim::ClearDebugMessages();
    sim::QueueSaveDialogAnswer(path);
    sim::HostApp host(&scene);
    ExportQln(&host, &root);
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    const sim::MessageBoxCall& box = sim::MessageBoxes()[0];
    EXPECT_EQ(box.text, c.message);
    EXPECT_EQ(box.title, "QLN Export Error");
    EXPECT_EQ(box.flags, 0u);
    EXPECT_EQ(box.owner, host.GetMAXHWnd());
    // Keeps the line above from passing merely because both handles are null.
    EXPECT_NE(box.owner, nullptr);
    EXPECT_EQ(ReadBytes(path), kOldContent);
  }
}

// ValidateNodeMaterial is called before the node gets its material, so 2 is the result for a mesh
// that has none. If the mesh under the modifier were not found, the node would count as one
// without a mesh, which may go without a material as the camera and dummy do.
TEST(ExportQln, MeshUnderModifierStackIsFoundThroughEvaluation) {
  sim::Scene scene;
  sim::Node& node = scene.AddNode("Bent");
  OneTriangle(node);
  node.AddModifier("Bend", Class_ID(0x1234, 0));
  // The derived object does not convert; its evaluation does, and gets checked.
  EXPECT_EQ(ValidateNodeMaterial(&node), 2);
  node.Material(&scene.AddMaterial("Plain"));
  std::string path = qlntest::TempDir() + "/bent.qln";
  ExportAndCheck(scene, &node, path);
  // The one face line comes from the mesh below the modifier; an export that looked only at the
  // node's own object would have no face to write.
  EXPECT_EQ(DataLines(path, "LOD 0 - Surface 0 - Faces").size(), 1u);
}

TEST(ExportQln, FileThatCannotBeCreatedIsReportedAndEndsTheRun) {
  sim::Scene scene;
  sim::Node& box = scene.AddNode("Box");
  OneTriangle(box);
  box.Material(&scene.AddMaterial("Plain"));
  // The missing folder is what makes creation fail: the export is expected to report it, not to
  // make the folder.
  std::string path = qlntest::TempDir() + "/no such folder/out.qln";
  ExportTo(scene, &box, path);
  ASSERT_EQ(sim::MessageBoxes().size(), 1u);
  EXPECT_EQ(sim::MessageBoxes()[0].text, "Unable to create file " + path);
  EXPECT_EQ(sim::MessageBoxes()[0].title, "QLN Export Error");
  EXPECT_FALSE(qlntest::FileExists(path));
  // The messages about the path may still be there; only those for nodes are ruled out, which
  // shows that the run ended before any node was written.
  for (const std::string& message : sim::DebugMessages()) {
    EXPECT_NE(message, "Writing node :");
  }
}

// Names in dir other than keep: what an export left behind.
std::vector<std::string> OtherFiles(const std::string& dir, const std::string& keep) {
  std::vector<std::string> names;
  // Looks at this one folder, not at those inside it. The iterator gives names in no fixed order,
  // so callers should test the count and not positions. An empty keep equals no file name, so then
  // every entry is returned.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename() != keep) names.push_back(entry.path().filename().string());
  }
  return names;
}

// A disk that fails at the first byte, mid-file or only at the sync: each write failure is
// reported, and the file that was there stays whole with no temporary file beside it.
TEST(ExportQln, FailedWritesAreReportedAndLeaveTheOldFileWhole) {
  sim::Scene scene;
  sim::Node& box = scene.AddNode("Box");
  OneTriangle(box);
  box.Material(&scene.AddMaterial("Plain"));
  const std::string dir = qlntest::TempDir();
  const std::string path = dir + "/out.qln";
  // A first run without a fault gives both the expected bytes and the size from which the fault
  // positions below are worked out.
  ExportTo(scene, &box, path);
  const std::string whole = qlntest::ReadBytes(path);
  // Keeps the three positions apart and the middle one truly inside the file: a size of 101 would
  // give 0, 50 and 101.
  ASSERT_GT(whole.size(), 100u);
  const struct {
    const char* name;
    // How many bytes are accepted before writing fails. With the full size every byte gets
    // through, and only the step after the last write can fail.
    long long afterBytes;
  } cases[] = {{"at the first byte", 0},
               {"mid-file", static_cast<long long>(whole.size() / 2)},
               {"at the sync", static_cast<long long>(whole.size())}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Planted anew in each round, so that a file damaged in one round cannot pass for the old one
    // in the next.
    qlntest::WriteBytes(path, "old\r\n");
    sim::SetStreamWriteFault(c.afterBytes, ENOSPC);
    ExportTo(scene, &box, path);
    // Switched off before the checks, because a failing ASSERT leaves the test at once and the
    // fault would then stay on for whatever runs next.
    sim::SetStreamWriteFault(-1, 0);
    // Exactly one box in each round also relies on ExportTo starting from an empty list; otherwise
    // the second round would count two.
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_EQ(sim::MessageBoxes()[0].text, "Unable to write file " + path);
    EXPECT_EQ(sim::MessageBoxes()[0].title, "QLN Export Error");
    EXPECT_EQ(qlntest::ReadBytes(path), "old\r\n");
    EXPECT_TRUE(OtherFiles(dir, "out.qln").empty());
  }
  // With the disk sound again the same export replaces the file.
  ExportTo(scene, &box, path);
  EXPECT_EQ(qlntest::ReadBytes(path), whole);
}

// Something other than a regular file at the path is never replaced by a rename.
TEST(ExportQln, OnlyARegularFileIsReplaced) {
  sim::Scene scene;
  sim::Node& box = scene.AddNode("Box");
  OneTriangle(box);
  box.Material(&scene.AddMaterial("Plain"));
  const std::string dir = qlntest::TempDir();
  const std::string folder = dir + "/folder.qln";
  std::filesystem::create_directory(folder);
  const std::string fifo = dir + "/pipe.qln";
  // The owner may read and write the pipe, so its permissions are not what gets it refused.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The pipe has no reader, and a plain open for writing would wait for one: an export that opens
  // the path before looking at its type hangs here instead of failing.
  for (const std::string& path : {folder, fifo}) {
    ExportTo(scene, &box, path);
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_EQ(sim::MessageBoxes()[0].text, "Unable to create file " + path);
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  // Exactly the folder and the pipe: a third name would be a file that a refused run left behind.
  EXPECT_EQ(OtherFiles(dir, "").size(), 2u);
}

// A symbolic link at the path is followed: the file it names is replaced, the link stays.
TEST(ExportQln, SymbolicLinkAtThePathIsFollowed) {
  sim::Scene scene;
  sim::Node& box = scene.AddNode("Box");
  OneTriangle(box);
  box.Material(&scene.AddMaterial("Plain"));
  const std::string dir = qlntest::TempDir();
  std::filesystem::create_directory(dir + "/real");
  qlntest::WriteBytes(dir + "/real/target.qln", "old\r\n");
  // A relative target is resolved from the folder that holds the link, not from the working
  // directory, so it must not start with dir.
  std::filesystem::create_symlink("real/target.qln", dir + "/link.qln");
  ExportTo(scene, &box, dir + "/link.qln");
  EXPECT_TRUE(sim::MessageBoxes().empty());
  // A rename onto the link's own path would put a regular file in the link's place, and this would
  // be false.
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.qln"));
  EXPECT_NE(qlntest::ReadBytes(dir + "/real/target.qln"), "old\r\n");
  EXPECT_TRUE(CheckQlnFile(dir + "/real/target.qln").empty());
  EXPECT_EQ(OtherFiles(dir + "/real", "target.qln").size(), 0u);
}

TEST(ExportQln, LongNodeNameIsWholeInTheMessage) {
  sim::Scene scene;
  // Longer than a message buffer of a few hundred characters, so a name cut to fit would show in
  // the comparison below.
  std::string name(1000, 'n');
  name += "%s%n";  // outside text is never a format
  sim::Node& node = scene.AddNode(name);
  OneTriangle(node);
  std::string path = qlntest::TempDir() + "/long.qln";
  sim::ResetDialogs();
  sim::QueueSaveDialogAnswer(path);
  ExportQln(nullptr, &node);  // no host: a box without owner
  ASSERT_EQ(sim::MessageBoxes().size(), 1u);
  EXPECT_EQ(sim::MessageBoxes()[0].text, "Object " + name + " has no material applied");
  EXPECT_EQ(sim::MessageBoxes()[0].owner, nullptr);
}

// A scene with a bit of everything: the file reads back with every section in order.
TEST(ExportQln, WholeFileHasEverySectionInOrder) {
  sim::Scene scene;
  sim::Material& wood =
      scene.AddMaterial("Wood").Diffuse(0.5f, 0.25f, 1).Map(ID_DI, "C:\\m\\wood.bmp");
  // Materials are written by map here: Wood with one map gives number 0, Metal with two gives 1
  // and 2, and Multi adds none of its own. That makes the three material blocks expected below,
  // and the two materials of surface 1.
  sim::Material& metal = scene.AddMaterial("Metal").Map(ID_SP, "shine.tga").Map(ID_RL, "env.bmp");
  sim::Material& multi = scene.AddMaterial("Multi").SubMaterialCount(2);
  multi.SubMaterial(0, &wood).SubMaterial(1, &metal);
  sim::Node& root = scene.AddNode("Root");
  root.Translate(1, 2, 3);
  root.MeshObject()
      .Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}})
      .Faces({{0, 1, 2}, {1, 3, 2}})
      .MaterialIds({0, 1});
  root.Material(&multi);
  sim::Node& child = scene.AddNode("Child", &root);
  OneTriangle(child);
  // Child uses Wood directly while Root reaches it through Multi; both must still land in the same
  // surface.
  child.Material(&wood);
  scene.AddNode("Cam", &root).SetObject(sim::ObjectKind::Camera);

  std::string path = qlntest::TempDir() + "/whole.qln";
  ExportAndCheck(scene, &root, path);
  EXPECT_EQ(BlockNames(path),
            (std::vector<std::string>{
                "Materials", "Material - 0", "Material - 1", "Material - 2", "Object Hierarchy",
                "LOD Information", "LOD 0", "LOD 0 - Surface 0", "LOD 0 - Surface 0 - Vertices",
                "LOD 0 - Surface 0 - Faces", "LOD 0 - Surface 0 - Object Pointer List",
                "LOD 0 - Surface 1", "LOD 0 - Surface 1 - Vertices", "LOD 0 - Surface 1 - Faces",
                "LOD 0 - Surface 1 - Object Pointer List"}));
  // Root's first face and Child's only face are of Wood. Each face brings three vertices of its
  // own, hence 2 faces and 6 vertices, although Root's mesh has four vertices and its two faces
  // share an edge.
  EXPECT_EQ(EntryLines(path, "LOD 0 - Surface 0"),
            (std::vector<std::string>{"NumberOfVertices=6", "NumberOfFaces=2",
                                      "NumberOfMaterials=1", "Material#0=0"}));
  EXPECT_EQ(EntryLines(path, "LOD 0 - Surface 1"),
            (std::vector<std::string>{"NumberOfVertices=3", "NumberOfFaces=1",
                                      "NumberOfMaterials=2", "Material#0=1", "Material#1=2"}));
  // Node list Root, Cam, Child: the wood faces of Root and of Child.
  EXPECT_EQ(DataLines(path, "LOD 0 - Surface 0 - Object Pointer List"),
            (std::vector<std::string>{"0,3", "3,0", "3,3"}));
  // Each line is a node's first vertex and its vertex count. Root's one Metal face takes 0 to 2;
  // Cam and Child have none, so they get a count of 0 and a start of 3, where Root's run ends.
  EXPECT_EQ(DataLines(path, "LOD 0 - Surface 1 - Object Pointer List"),
            (std::vector<std::string>{"0,3", "3,0", "3,0"}));
}

// A name with a comma splits its hierarchy line into more fields, and the checker allows that.
TEST(ExportQln, NodeNamesWithCommasAndOfAnyLengthPassTheChecker) {
  sim::Scene scene;
  sim::Material& plain = scene.AddMaterial("Plain");
  sim::Node& root = scene.AddNode("a,b");
  OneTriangle(root);
  root.Material(&plain);
  sim::Node& child = scene.AddNode(std::string(2000, 'c'), &root);
  OneTriangle(child);
  child.Material(&plain);
  std::string path = qlntest::TempDir() + "/names.qln";
  ExportAndCheck(scene, &root, path);
  std::vector<std::string> lines = DataLines(path, "Object Hierarchy");
  ASSERT_EQ(lines.size(), 2u);
  // A line starts with the node's name and then its parent's, NONE for the root. The comma in the
  // name is written as it is, without quotes or escapes.
  EXPECT_EQ(lines[0].rfind("a,b,NONE,", 0), 0u);
  EXPECT_EQ(lines[1].rfind(std::string(2000, 'c') + ",a,b,", 0), 0u);
}

TEST(ExportQln, NodeWithoutMeshOrMaterialGivesEmptyRunsAndNoSurface) {
  sim::Scene scene;
  sim::Node& root = scene.AddNode("Dummy");
  root.Helper();
  std::string path = qlntest::TempDir() + "/dummy.qln";
  ExportAndCheck(scene, &root, path);
  EXPECT_EQ(EntryLines(path, "LOD 0"), std::vector<std::string>{"NumberOfSurfaces=0"});
  EXPECT_EQ(EntryLines(path, "Materials"), std::vector<std::string>{"NumberOfMaterials=0"});
  // The node still has its hierarchy line, even though it adds nothing to materials or surfaces.
  EXPECT_EQ(DataLines(path, "Object Hierarchy").size(), 1u);
}

TEST(ExportQln, TwoRunsInARowAreIndependent) {
  sim::Scene scene;
  sim::Node& box = scene.AddNode("Box");
  OneTriangle(box);
  box.Material(&scene.AddMaterial("Wood").Map(ID_DI, "wood.bmp"));
  std::string dir = qlntest::TempDir();
  ExportAndCheck(scene, &box, dir + "/one.qln");
  ExportAndCheck(scene, &box, dir + "/two.qln");
  // Anything carried over from the first run, such as a material list that keeps growing, would
  // make the second file differ. The paths differ too, so equality also shows that the path is not
  // written into the file.
  EXPECT_EQ(ReadBytes(dir + "/one.qln"), ReadBytes(dir + "/two.qln"));
}

// Numbers are written as the C locale writes them, whatever locale the process runs in.
TEST(ExportQln, OutputDoesNotDependOnTheProcessLocale) {
  sim::Scene scene;
  sim::Node& box = scene.AddNode("Box");
  // Fractions show a decimal comma, 1.5 becoming 1,5, and the large value would show grouped
  // digits.
  box.Translate(1.5f, -2.25f, 1e7f);
  box.MeshObject().Verts({{0.5f, 0, 0}, {1, 0.125f, 0}, {0, 1, -3.75f}}).Faces({{0, 1, 2}});
  box.Material(&scene.AddMaterial("Wood").Transparency(0.25f).Map(ID_DI, "wood.bmp"));
  std::string dir = qlntest::TempDir();
  // Written before the locale is changed: a C++ program starts in the C locale, so this file is
  // the reference.
  ExportAndCheck(scene, &box, dir + "/c.qln");
  // Several spellings, because systems install the same locale under different names; the first
  // one accepted is used. A refused setlocale returns null and leaves the current locale as it
  // was.
  const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"};
  const char* chosen = nullptr;
  for (const char* name : locales) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      chosen = name;
      break;
    }
  }
  if (chosen == nullptr) GTEST_SKIP() << "no comma-decimal locale installed";
  // Only exported here, not checked: its bytes are compared with c.qln, which has already passed
  // the checker.
  ExportTo(scene, &box, dir + "/de.qln");
  // Put back before the comparison, since the locale belongs to the whole process and would reach
  // the tests that follow.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(ReadBytes(dir + "/de.qln"), ReadBytes(dir + "/c.qln")) << chosen;
}

}  // namespace

namespace {

// Values near or past the float limits: a file never holds nan or inf. Normals that overflow in
// float are worked out again; a value that no float holds refuses the export, naming the node,
// before the file is touched.
TEST(ExportQln, NoFileHoldsNanOrInf) {
  const float inf = std::numeric_limits<float>::infinity();
  Matrix3 huge;
  // 3e38 is finite, just below the float limit of about 3.4e38, so each row can be held by itself.
  // Two such values together cannot: their sum is 6e38 and their product 9e76.
  huge.rows[0] = Point3(3e38f, 0, 0);
  huge.rows[3] = Point3(3e38f, 0, 0);
  const struct {
    const char* name;
    // A std::function and not a plain function pointer, because some of the cases capture inf or
    // huge.
    std::function<void(sim::Scene&, sim::Node&)> build;
    const char* refusal;  // null: exported
  } cases[] = {
      {"vertices near the limits",
       [](sim::Scene&, sim::Node& box) {
         // Each coordinate fits, but the edge from -3e38 to 3e38 is 6e38 long and becomes infinite
         // in float; a normal computed from such edges would turn into nan.
         box.MeshObject()
             .Verts({{-3e38f, -3e38f, 0}, {3e38f, -3e38f, 0}, {-3e38f, 3e38f, 0}})
             .Faces({{0, 1, 2}});
       },
       nullptr},
      {"a transform of that size",
       [&](sim::Scene&, sim::Node& box) {
         OneTriangle(box);
         box.Transform(huge);
       },
       nullptr},
      {"a child scaled 3e38 under a parent scaled 3e38",
       [&](sim::Scene& scene, sim::Node& box) {
         OneTriangle(box);
         box.Transform(huge);
         // Parent and child scales multiply to 9e76. The message must name Child, since Box's own
         // transform can still be held.
         sim::Node& child = scene.AddNode("Child", &box).Transform(huge);
         OneTriangle(child);
         child.Material(box.GetMtl());
       },
       "Object Child has a transform that a float cannot hold (not a finite number)"},
      {"an infinite vertex",
       [&](sim::Scene&, sim::Node& box) {
         box.MeshObject().Verts({{0, 0, 0}, {inf, 0, 0}, {0, 1, 0}}).Faces({{0, 1, 2}});
       },
       "Object Box has vertex positions that a float cannot hold (not a finite number)"},
      // Only what a face names is written: values past the limits that none names are no
      // obstacle.
      {"an infinite vertex and texture vertex that no face names",
       [&](sim::Scene&, sim::Node& box) {
         // The infinity sits at index 3 of both lists, while the face uses only 0, 1 and 2.
         box.MeshObject()
             .Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {inf, 0, 0}})
             .Faces({{0, 1, 2}})
             .TVerts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -inf, 0}}, {{0, 1, 2}});
       },
       nullptr},
      {"an infinite texture vertex that a face names",
       [&](sim::Scene&, sim::Node& box) {
         // Here the infinity is at index 2, which the face does use, so the same kind of value now
         // refuses the export.
         box.MeshObject()
             .Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})
             .Faces({{0, 1, 2}})
             .TVerts({{0, 0, 0}, {1, 0, 0}, {0, -inf, 0}}, {{0, 1, 2}});
       },
       "Object Box has texture coordinates that a float cannot hold (not a finite number)"},
      {"an infinite material colour",
       [&](sim::Scene&, sim::Node& box) {
         OneTriangle(box);
         // The cast holds because the loop below gives the box a material made by AddMaterial,
         // which is a sim::Material.
         static_cast<sim::Material*>(box.GetMtl())->Diffuse(inf, 0, 0);
       },
       "Object Box has a material colour or value that a float cannot hold (not a finite "
       "number)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Scene scene;
    sim::Node& box = scene.AddNode("Box");
    // Set before build runs, because two of the cases read the box's material there.
    box.Material(&scene.AddMaterial("Plain"));
    c.build(scene, box);
    const std::string path = qlntest::TempDir() + "/out.qln";
    qlntest::WriteBytes(path, kOldContent);
    ExportTo(scene, &box, path);
    const std::string bytes = ReadBytes(path);
    if (c.refusal) {
      ASSERT_EQ(sim::MessageBoxes().size(), 1u);
      EXPECT_EQ(sim::MessageBoxes()[0].text, c.refusal);
      EXPECT_EQ(bytes, kOldContent);
    } else {
      EXPECT_TRUE(sim::MessageBoxes().empty());
      // This searches the whole file, names included, so a node or material in these cases must
      // not have nan or inf in its name.
      EXPECT_EQ(bytes.find("nan"), std::string::npos);
      EXPECT_EQ(bytes.find("inf"), std::string::npos);
      EXPECT_TRUE(CheckQlnFile(path).empty());
    }
  }
}

}  // namespace
