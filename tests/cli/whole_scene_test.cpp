// Whole scenes at the command line: nodes named by name, path or number, several nodes and
// --all in one run, and every model of the asset library exported whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/node_path.h"
#include "loaders/scene_file.h"
#include "qlnfile/qln_file.h"
#include "tests/cli/command_runner.h"

namespace fs = std::filesystem;

namespace {

std::string Mesh(const std::string& children = "") {
  return R"("material": "M", "object": {"type": "mesh", "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
            "faces": [[0, 1, 2]]})" +
         (children.empty() ? "" : ", \"children\": [" + children + "]");
}
std::string Helper(const std::string& children) {
  return R"("object": {"type": "helper"}, "children": [)" + children + "]";
}

// Names as real files have them: repeated at the top (AC3D), a helper and a mesh of one name,
// names that look like a path or a number, an empty one (FBX, STL), a part below a helper.
std::string NamingScene() {
  return R"({"materials": [{"name": "M"}], "nodes": [
    {"name": "blah", )" +
         Mesh() + R"(},
    {"name": "blah", )" +
         Mesh(R"({"name": "Piston 2", )" + Mesh() + "}") + R"(},
    {"name": "rect", )" +
         Helper(R"({"name": "a/b", )" + Mesh() + "}") + R"(},
    {"name": "rect", )" +
         Mesh() + R"(},
    {"name": "#1", )" +
         Mesh() + R"(},
    {"name": "", )" +
         Mesh() + R"(},
    {"name": "Engine", )" +
         Helper(R"({"name": "Piston 2", )" + Mesh() + R"(}, {"name": "HLeib01", )" + Mesh() + "}") +
         R"(}
  ]})";
}

// Triangles of a QLN file, read back.
size_t QlnTriangles(const std::string& path) {
  QlnFile file;
  std::vector<ReadError> errors;
  if (!ReadQlnFile(path, file, errors)) return 0;
  size_t triangles = 0;
  for (const QlnSurface& surface : file.surfaces) triangles += surface.faces.size();
  return triangles;
}

TEST_F(CommandTest, NodeArgumentsNameByNameThenPathThenNumber) {
  const std::string path = Scene("names.json", NamingScene());
  sim::Scene scene;
  std::string error;
  ASSERT_TRUE(LoadSceneFile(path, SceneLoadOptions{}, &scene, nullptr, &error)) << error;
  const std::vector<sim::Node*> numbered = NumberedNodes(scene);
  ASSERT_EQ(numbered.size(), 11u);
  const struct {
    std::string argument;
    int number;  // 0: none
  } cases[] = {
      {"blah", 1},
      {"#2", 2},
      {"blah/Piston 2", 3},  // the first "blah" has no such child: the path goes on to the next
      {"rect", 4},
      {"#6", 6},
      {"rect/a\\/b", 5},
      {"a/b", 5},  // the exact name before the path
      {"#1", 7},   // the exact name before the number
      {"", 8},
      {"Engine/Piston 2", 10},
      {"Piston 2", 3},
      {"#11", 11},
      {"#12", 0},
      {"#0", 0},
      {"#-1", 0},
      {"rect/a/b", 0},  // "a/b" is one step only as "a\/b"
      {"Engine\\x", 0},
      {"hleib01", 0},
      {"Engine/", 0},
      {"/Engine", 0},
  };
  for (const auto& c : cases) {
    sim::Node* found = NamedNode(scene, c.argument);
    sim::Node* wanted = c.number ? numbered[c.number - 1] : nullptr;
    EXPECT_EQ(found, wanted) << "\"" << c.argument << "\"";
  }
  // Every node is reached by its number and by the path info prints for it.
  for (size_t i = 0; i < numbered.size(); ++i) {
    // "#1" is the name of node #7, which comes first.
    if (i > 0) {
      EXPECT_EQ(NamedNode(scene, "#" + std::to_string(i + 1)), numbered[i]);
    }
    // A path leads to a node of the same name (the first, where names repeat).
    EXPECT_EQ(NamedNode(scene, NodePath(numbered[i]))->Name(), numbered[i]->Name());
  }
  const struct {
    std::string argument, message;
  } misses[] = {
      {"hleib01", "no node is named \"hleib01\" (did you mean \"HLeib01\"?)"},
      {"Pistn 2", "(did you mean \"Piston 2\"?)"},
      {"BLAH", "(did you mean \"blah\"?)"},
      {"#12", "(the scene has nodes #1 to #11)"},
  };
  for (const auto& m : misses) {
    const std::string text = NoSuchNode(scene, "s", m.argument);
    EXPECT_NE(text.find(m.message), std::string::npos) << text;
  }
  EXPECT_EQ(NoSuchNode(scene, "s", "Zeppelin"), "s: no node is named \"Zeppelin\"");
}

TEST_F(CommandTest, SeveralNodesAndAllGoIntoAFolderInOneRun) {
  const std::string scene = Scene("names.json", NamingScene());
  // An empty name is an argument like any other; the mesh named like a helper, by number.
  CommandRun run = RunOrvelle({"qln", scene, "", "-o", Path("empty.qln")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(QlnTriangles(Path("empty.qln")), 1u);
  run = RunOrvelle({"qln", scene, "hleib01", "-o", Path("x.qln")});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("did you mean \"HLeib01\"?"), std::string::npos) << run.err;

  run = RunOrvelle({"qln", scene, "#6", "Engine/Piston 2", "blah", "-o", Path("some")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "wrote " + Path("some/rect.QLN") + "\nwrote " + Path("some/Piston 2.QLN") +
                         "\nwrote " + Path("some/blah.QLN") + "\nwrote " +
                         Path("some/placement.vue") + "\n");

  // --all: the top-most pickable nodes, repeated names numbered, names made safe.
  run = RunOrvelle({"qln", scene, "--all", "-o", Path("all")});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> files;
  size_t triangles = 0;
  for (const auto& entry : fs::directory_iterator(Path("all"))) {
    files.push_back(entry.path().filename().string());
    triangles += QlnTriangles(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files,
            (std::vector<std::string>{"#1.QLN", "HLeib01.QLN", "Piston 2.QLN", "_.QLN", "a_b.QLN",
                                      "blah.QLN", "blah_2.QLN", "placement.vue", "rect.QLN"}));
  EXPECT_EQ(triangles, 9u);  // every mesh once: blah_2 holds its Piston 2

  // What cannot be done writes nothing.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } refused[] = {
      {{"qln", scene, "blah", "rect", "-o", Path("none")}, "cannot be picked"},
      {{"qln", scene, "blah", "--all", "-o", Path("none")}, "give no NODE with it"},
      {{"qln", scene, "blah", "#2", "-o", Path("none.qln")}, "into a folder"},
      {{"qln", scene, "--all", "-o", Path("no/such/none")}, "into a folder"},
      {{"qln", scene, "blah", "Zeppelin", "-o", Path("none")}, "no node is named \"Zeppelin\""},
  };
  for (const auto& r : refused) {
    run = RunOrvelle(r.args);
    EXPECT_EQ(run.status, 2) << r.message;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(Path("none")));
  EXPECT_FALSE(fs::exists(Path("none.qln")));
}

TEST_F(CommandTest, VueAllTakesEveryNodeThatMovesOverTheKeys) {
  const std::string scene = Scene("moving.json", R"({"materials": [{"name": "M"}], "nodes": [
    {"name": "Still", )" + Mesh() + R"(},
    {"name": "Up", )" + Mesh() + R"(, "keys": [
      {"frame": 2, "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 0]]},
      {"frame": 6, "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 4]]}]},
    {"name": "Cam", "object": {"type": "camera"}, "keys": [
      {"frame": 4, "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [1, 0, 0]]}],
     "children": [{"name": "Carried", )" + Mesh() + R"(}]}
  ]})");
  const CommandRun run = RunOrvelle({"vue", scene, "--all", "-o", Path(".")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("frames 2 to 6"), std::string::npos) << run.err;
  const std::string bytes = ReadFileBytes(Path("scene.vue"));
  size_t frames = 0;  // numbered from 0 in the file: frames 2 to 6 are five
  for (size_t at = bytes.find("FRAME "); at != std::string::npos; at = bytes.find("FRAME ", at + 1))
    ++frames;
  EXPECT_EQ(frames, 5u);
  EXPECT_EQ(bytes.find("\"Still\""), std::string::npos);
  EXPECT_NE(bytes.find("\"Up\""), std::string::npos);
  EXPECT_NE(bytes.find("\"Carried\""), std::string::npos);  // moved by the camera above it
  EXPECT_EQ(bytes.find("\"Cam\""), std::string::npos);      // cannot be picked
}

// A 2x2 picture as a 24-bit BMP file.
std::string TinyBmp() {
  std::string bmp = "BM";
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  auto put16 = [&](uint16_t v) {
    bmp += static_cast<char>(v & 0xff);
    bmp += static_cast<char>(v >> 8);
  };
  put32(70), put32(0), put32(54), put32(40), put32(2), put32(2), put16(1), put16(24), put32(0),
      put32(16), put32(2835), put32(2835), put32(0), put32(0);
  for (int row = 0; row < 2; ++row) bmp += std::string("\xff\x00\x00\x00\xff\x00\x00\x00", 8);
  return bmp;
}

// A texture where the scene says it is (a folder below the scene's, in other letter case): info,
// qln --copy-textures, gltf and preview agree on where it is and when it is missing.
TEST_F(CommandTest, TexturesAreFoundByOneRuleAndTravelWithTheExport) {
  const std::string scene = Scene("tex.json", R"({
    "materials": [{"name": "Wood", "maps": {"1": "textures/wood.bmp"}}],
    "nodes": [{"name": "Box", "material": "Wood", "object": {"type": "mesh",
      "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "faces": [[0, 1, 2]],
      "tverts": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "tvFaces": [[0, 1, 2]]}}]})");
  fs::create_directories(Path("textures"));
  WriteFileBytes(Path("textures/Wood.BMP"), TinyBmp());
  CommandRun info = RunOrvelle({"info", "--json", scene});
  ASSERT_EQ(info.status, 0) << info.err;
  const nlohmann::json json = nlohmann::json::parse(info.out);
  EXPECT_EQ(json["materials"][0]["maps"][0]["foundAt"], Path("textures/Wood.BMP"));
  EXPECT_TRUE(json["problems"].empty()) << json["problems"];

  fs::create_directories(Path("plain"));
  ASSERT_EQ(RunOrvelle({"qln", scene, "Box", "-o", Path("plain/box.qln")}).status, 0);
  CommandRun gltf = RunOrvelle({"gltf", Path("plain/box.qln"), "-o", Path("plain.glb")});
  EXPECT_NE(gltf.err.find("texture \"wood.bmp\" is not next to the QLN file"), std::string::npos)
      << gltf.err;
  gltf = RunOrvelle(
      {"gltf", Path("plain/box.qln"), "--textures", dir.string(), "-o", Path("found.glb")});
  EXPECT_EQ(gltf.status, 0);
  EXPECT_EQ(gltf.err, "");
  EXPECT_GT(fs::file_size(Path("found.glb")), fs::file_size(Path("plain.glb")));

  fs::create_directories(Path("out"));
  CommandRun qln = RunOrvelle({"qln", scene, "Box", "-o", Path("out/box.qln"), "--copy-textures"});
  ASSERT_EQ(qln.status, 0) << qln.err;
  EXPECT_NE(qln.out.find("copied " + Path("out/wood.bmp")), std::string::npos) << qln.out;
  EXPECT_EQ(ReadFileBytes(Path("out/wood.bmp")), TinyBmp());
  gltf = RunOrvelle({"gltf", Path("out/box.qln"), "-o", Path("copied.glb")});
  EXPECT_EQ(gltf.err, "");

  // A name with blanks reads back from the QLN file without them: the copy takes that name.
  const std::string blanks = Scene("blanks.json", R"({
    "materials": [{"name": "Wood", "maps": {"1": "textures/my wood.bmp"}}],
    "nodes": [{"name": "Box", "material": "Wood", "object": {"type": "mesh",
      "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "faces": [[0, 1, 2]],
      "tverts": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "tvFaces": [[0, 1, 2]]}}]})");
  WriteFileBytes(Path("textures/my wood.bmp"), TinyBmp());
  qln = RunOrvelle({"qln", blanks, "Box", "-o", Path("out/blanks.qln"), "--copy-textures"});
  ASSERT_EQ(qln.status, 0) << qln.err;
  EXPECT_EQ(qln.err, "");
  EXPECT_EQ(ReadFileBytes(Path("out/mywood.bmp")), TinyBmp());
  gltf = RunOrvelle({"gltf", Path("out/blanks.qln"), "-o", Path("blanks.glb")});
  EXPECT_EQ(gltf.err, "");

  // Gone: info's problem is the warning of the copy.
  fs::remove(Path("textures/Wood.BMP"));
  fs::remove(Path("out/wood.bmp"));  // below the scene's folder: it would be found there
  info = RunOrvelle({"info", scene});
  EXPECT_NE(info.out.find("no file wood.bmp"), std::string::npos) << info.out;
  qln = RunOrvelle({"qln", scene, "Box", "-o", Path("gone.qln"), "--copy-textures"});
  EXPECT_EQ(qln.status, 0);
  EXPECT_NE(qln.err.find("texture \"wood.bmp\" is not where the scene says"), std::string::npos)
      << qln.err;
}

// The asset library's models, every second one: --all exports every face once.
std::vector<fs::path> SampledModels() {
  const std::vector<fs::path> files = SceneFilesUnder(ORVELLE_ASSIMP_MODELS, false);
  std::vector<fs::path> share;
#ifdef ORVELLE_SANITIZED
  const size_t step = 9;
#else
  const size_t step = 2;
#endif
  for (size_t i = 0; i < files.size(); i += step) share.push_back(files[i]);
  return share;
}

class WholeModel : public CommandTest, public ::testing::WithParamInterface<fs::path> {};

TEST_P(WholeModel, AllExportsEveryTriangleOnce) {
  const std::string file = GetParam().string();
  const CommandRun info = RunOrvelle({"info", "--json", file});
  if (info.status != 0) GTEST_SKIP() << "not loaded: " << info.err;
  const size_t triangles = nlohmann::json::parse(info.out)["totals"]["triangles"];
  const CommandRun run = RunOrvelle({"qln", file, "--all", "-o", Path("parts")});
  if (run.err.find("no node can be picked") != std::string::npos) {
    EXPECT_EQ(triangles, 0u);
    return;
  }
  ASSERT_EQ(run.status, 0) << run.err;
  size_t exported = 0;
  for (const auto& entry : fs::directory_iterator(Path("parts")))
    exported += QlnTriangles(entry.path().string());
  EXPECT_EQ(exported, triangles);
}

std::string ModelName(const ::testing::TestParamInfo<fs::path>& info) {
  std::string name;
  for (char c : fs::relative(info.param, ORVELLE_ASSIMP_MODELS).string())
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(AssimpTestModels, WholeModel, ::testing::ValuesIn(SampledModels()),
                         ModelName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(WholeModel);

}  // namespace
