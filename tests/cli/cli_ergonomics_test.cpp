// What users and scripts meet at the command line: mistyped words, output names, the JSON forms
// of info and check against their text, node paths, and texture vertices welded on loading.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/info.h"
#include "cli/node_path.h"
#include "loaders/scene_file.h"
#include "tests/cli/command_runner.h"

namespace fs = std::filesystem;

namespace {

// Runs the orvelle command line on small files in a test folder and compares its exit status,
// messages, JSON and written files with what is expected. Other tests call the node path, scene
// loading and info functions in-process. The command tests that need files to read make them
// first, from this scene, by the demo verb or by hand, so those steps must succeed before the
// cases run. The JSON checks read the text and JSON forms of the same input side by side, so a
// change to one form has to be carried to the other.
constexpr const char* kScene = R"({
  "materials": [{"name": "Wood", "diffuse": [0.8, 0.6, 0.4], "maps": {"1": "wood.bmp"}}],
  "nodes": [
    {"name": "Box01", "material": "Wood", "object": {"type": "mesh",
      "vertices": [[0, 0, 0], [2, 0, 0], [0, 3, 1]], "faces": [[0, 1, 2]]},
     "children": [{"name": "Lid/Top", "object": {"type": "helper"}}]},
    {"name": "Cam", "object": {"type": "camera"}},
    {"name": "B", "material": "Wood", "object": {"type": "mesh",
      "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "faces": [[0, 1, 2]]},
     "keys": [{"frame": 5, "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 0]]},
              {"frame": 30, "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [30, 0, 0]]}]}
  ]
})";

// Command lines that new users and scripts got wrong: the status and a part of the message.
TEST_F(CommandTest, MistakesAtTheCommandLineAreUsageErrorsThatSayWhatWasMeant) {
  const std::string scene = Scene("scene.json", kScene);
  ASSERT_EQ(RunOrvelle({"demo", Path("d")}).status, 0);
  // Later cases read these two files, which the demo run above has to have written; the ASSERT
  // stops the test early if it failed.
  const std::string qln = Path("d/demo.qln"), vue = Path("d/demo.vue");
  fs::create_directory(Path("sp"));
  const struct {
    std::vector<std::string> args;
    int status;
    // Matched as a substring, so a case quotes just the part of the message that matters and other
    // wording may change freely.
    std::string message;  // in standard error
  } cases[] = {
      {{"prevew", qln}, 2, "unknown command prevew (did you mean preview?)"},
      {{"qln", scene, "Box01", "--ouput", Path("x.qln")},
       2,
       "qln: unknown option --ouput (did you mean --output?); --output is required"},
      {{"qln", scene, "Box01", "-o", Path("x.qln"), "--thread", "2"},
       2,
       "unknown option --thread (did you mean --threads?)"},
      {{"qln", scene, "Box01", "-o", "-"}, 2, "-o - is not taken"},
      {{"qln", scene, "Box01", "-o", Path("out.gltf")}, 2, "qln does not write .gltf files"},
      {{"qln", scene, "Box01", "-o", Path("missing/folder/x.qln")}, 2, "there is no folder"},
      {{"vue", scene, "Box01", "-o", Path("x.qln")}, 2, "vue does not write .qln files"},
      {{"gltf", qln, "--fps", "24", "-o", Path("x.glb")}, 2, "--fps needs --vue"},
      {{"gltf", qln, "-o", "-"}, 2, "-o - is not taken"},
      {{"preview", qln, "-o", Path("x.gif")}, 2, "preview does not write .gif files"},
      {{"preview", qln, "--frame", "1", "-o", Path("x.png")}, 2, "--frame needs --vue"},
      {{"check", Path("d")}, 2, ""},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const CommandRun run = RunOrvelle(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // Looked at after the whole loop because several refused cases name the same x.qln: a refusal
  // must leave no output behind.
  EXPECT_FALSE(fs::exists(Path("x.qln")));
  EXPECT_FALSE(fs::exists(Path("-.QLN")));
}

TEST_F(CommandTest, OutputThatNamesAFolderIsWrittenIntoItUnderTheVerbsName) {
  const std::string scene = Scene("scene.json", kScene);
  ASSERT_EQ(RunOrvelle({"demo", Path("d")}).status, 0);
  fs::create_directory(Path("sp"));
  const struct {
    std::vector<std::string> args;
    // The name comes from the first node given or, for gltf, from the input file: B and Box01
    // together give B.vue, and demo.qln gives demo.glb.
    std::string written;
  } cases[] = {
      {{"qln", scene, "-o", Path("sp"), "--", "Lid/Top"}, ""},  // a helper: refused, not written
      {{"qln", scene, "Box01", "-o", Path("sp")}, Path("sp/Box01.QLN")},
      {{"vue", scene, "B", "Box01", "-o", Path("sp")}, Path("sp/B.vue")},
      {{"gltf", Path("d/demo.qln"), "-o", Path("sp")}, Path("sp/demo.glb")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const CommandRun run = RunOrvelle(c.args);
    // An empty name marks a command that must be refused with status 2; the output checks below do
    // not apply to it.
    if (c.written.empty()) {
      EXPECT_EQ(run.status, 2) << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.err;
    // Compared whole, so an extra line on standard output fails the test too.
    EXPECT_EQ(run.out, "wrote " + c.written + "\n");
    EXPECT_TRUE(fs::is_regular_file(c.written));
  }
  // Every verb that writes says what it wrote.
  EXPECT_EQ(RunOrvelle({"check", Path("sp/Box01.QLN")}).status, 0);
  // Reads what the loop above wrote, so the two-node VUE file must pass the checker as well as
  // exist.
  EXPECT_EQ(RunOrvelle({"check", Path("sp/B.vue")}).status, 0);
}

TEST(NodePath, StepsAreJoinedBySlashesWithSlashesAndBackslashesInNamesEscaped) {
  sim::Scene scene;
  sim::Node& top = scene.AddNode("a/b");
  sim::Node& middle = scene.AddNode("c\\d", &top);
  sim::Node& leaf = scene.AddNode("e", &middle);
  // The C++ literal doubles each backslash: the path is the four characters a, backslash, slash,
  // b. Escaping keeps a slash inside a name apart from the slash that joins two steps.
  EXPECT_EQ(NodePath(&top), "a\\/b");
  EXPECT_EQ(NodePath(&middle), "a\\/b/c\\\\d");
  EXPECT_EQ(NodePath(&leaf), "a\\/b/c\\\\d/e");
  // Both characters of the name are escaped separately, so two characters become four.
  EXPECT_EQ(NodePathStep("\\/"), "\\\\\\/");
}

TEST_F(CommandTest, InfoJsonHoldsWhatTheTextShows) {
  // The scene asks for wood.bmp. Writing the file in capitals before info runs shows that the
  // lookup ignores case, and foundAt below must give the spelling on disk.
  WriteFileBytes(dir / "WOOD.BMP", "bitmap");
  const std::string scene = Scene("scene.json", kScene);
  const CommandRun text = RunOrvelle({"info", scene});
  const CommandRun json = RunOrvelle({"info", "--json", scene});
  ASSERT_EQ(text.status, 0) << text.err;
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json doc = nlohmann::json::parse(json.out);
  // Box01, Lid/Top, Cam and B make four nodes; the two meshes have one triangle and three vertices
  // each, hence 2 and 6.
  EXPECT_EQ(doc["totals"]["nodes"], 4);
  EXPECT_EQ(doc["totals"]["triangles"], 2);
  EXPECT_NE(text.out.find("  totals: 4 nodes, 2 triangles, 6 vertices, 1 materials\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("animation: keys from frame 5 to 30 on 1 node\n"), std::string::npos)
      << text.out;
  EXPECT_EQ(doc["animation"]["firstFrame"], 5);
  EXPECT_EQ(doc["animation"]["lastFrame"], 30);
  // Box01 sets this corner. B's key at frame 30 moves it to x = 30, yet the maximum stays 2, so
  // that later key does not stretch the box.
  EXPECT_EQ(doc["boundingBox"]["max"], nlohmann::json::array({2.0, 3.0, 1.0}));
  // A parent is listed before its children, so index 1 is Lid/Top. Numbers count from one: it is
  // number 2 and its parent, Box01, number 1.
  const nlohmann::json& lid = doc["nodes"][1];
  EXPECT_EQ(lid["number"], 2);
  EXPECT_EQ(lid["path"], "Box01/Lid\\/Top");
  EXPECT_EQ(lid["parent"], 1);
  EXPECT_EQ(lid["pickable"], false);
  EXPECT_EQ(lid["notPickableBecause"], "it is a helper (dummy)");
  // The text shows the bare name, while the JSON path above escapes its slash.
  EXPECT_NE(text.out.find("    #2 \"Lid/Top\"  HELPER_CLASS_ID"), std::string::npos) << text.out;
  EXPECT_EQ(doc["nodes"][3]["boundingBox"]["max"], nlohmann::json::array({1.0, 1.0, 0.0}));
  const nlohmann::json& map = doc["materials"][0]["maps"][0];
  EXPECT_EQ(map["file"], "wood.bmp");
  EXPECT_EQ(fs::path(map["foundAt"].get<std::string>()).filename(), "WOOD.BMP");
}

TEST_F(CommandTest, CheckJsonHoldsEachProblemAsTheTextShowsIt) {
  // The second line breaks two rules at once: three numbers instead of twelve, and a line feed
  // with no carriage return before it.
  WriteFileBytes(Path("bad.vue"), "FRAME 0\r\ntransform \"a\" 1 2 3\n");
  ASSERT_EQ(RunOrvelle({"demo", Path("d")}).status, 0);
  for (const std::string& file : {Path("bad.vue"), Path("d/demo.qln"), Path("d/demo.vue")}) {
    SCOPED_TRACE(file);
    const CommandRun text = RunOrvelle({"check", file});
    const CommandRun json = RunOrvelle({"check", "--json", file});
    EXPECT_EQ(text.status, json.status);
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    // Rebuilds the text output from the JSON, one message a line, or the single "no problems" line
    // when the summary says sound.
    std::string lines;
    for (const nlohmann::json& p : doc["problems"]) lines += p["message"].get<std::string>() + "\n";
    if (doc["summary"]["sound"]) lines = file + ": no problems\n";
    EXPECT_EQ(lines, text.out);
  }
  const CommandRun bad = RunOrvelle({"check", Path("bad.vue")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find(Path("bad.vue") + ":2: fewer than twelve numbers"), std::string::npos)
      << bad.out;
  EXPECT_NE(bad.out.find("line feed without a carriage return"), std::string::npos) << bad.out;
  // dump knows a VUE file by what it holds, whatever its name.
  fs::copy_file(Path("d/demo.vue"), Path("frames.txt"));
  const CommandRun dump = RunOrvelle({"dump", Path("frames.txt")});
  EXPECT_EQ(dump.status, 0);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(dump.out.rfind("VUE file: ", 0), 0u) << dump.out;
}

// The info JSON of every asset library model that loads agrees with its text.
TEST(InfoJson, AgreesWithTheTextOnTheAssetLibrarysModels) {
  std::vector<fs::path> files = SceneFilesUnder(ORVELLE_ASSIMP_MODELS, true);
  if (files.empty()) GTEST_SKIP() << "no models in " << ORVELLE_ASSIMP_MODELS;
  int compared = 0;
  // Takes files 0, 3, 6 and so on, a third of the library.
  for (size_t i = 0; i < files.size(); i += 3) {
    const std::string file = files[i].string();
    SCOPED_TRACE(file);
    sim::Scene scene;
    SceneNotes notes;
    std::string error;
    // A model that does not load is passed over rather than failed; the count at the end guards
    // against too many of these.
    if (!LoadSceneFile(file, SceneLoadOptions{}, &scene, &notes, &error)) continue;
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    PrintSceneInfo(scene, file, out, &notes);
    // After printing, the file position is the length of the text, so it must be read before the
    // rewind.
    std::string text(static_cast<size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    ASSERT_EQ(std::fread(text.data(), 1, text.size(), out), text.size());
    std::fclose(out);
    const nlohmann::json doc = nlohmann::json::parse(SceneInfoJson(scene, file, &notes));
    const std::vector<sim::Node*> nodes = scene.AllNodes();
    // An ASSERT, since the loop below indexes the JSON array by the scene's node count.
    ASSERT_EQ(doc["nodes"].size(), nodes.size());
    int64_t triangles = 0;
    for (size_t n = 0; n < nodes.size(); ++n) {
      const nlohmann::json& node = doc["nodes"][n];
      EXPECT_EQ(node["number"], n + 1);
      EXPECT_EQ(node["name"], nodes[n]->Name());
      EXPECT_EQ(node["path"], NodePath(nodes[n]));
      if (n < 200) {
        // The trailing space keeps #1 from matching #12. Nodes past the first 200 are compared in
        // the JSON alone.
        EXPECT_NE(text.find("#" + std::to_string(n + 1) + " "), std::string::npos);
      }
      if (!node["mesh"].is_null()) triangles += node["mesh"]["triangles"].get<int64_t>();
    }
    EXPECT_EQ(doc["totals"]["triangles"], triangles);
    // Built from the JSON's own counts, so finding this line proves that both forms agree on the
    // totals.
    const std::string totals =
        "  totals: " + std::to_string(nodes.size()) + " nodes, " + std::to_string(triangles) +
        " triangles, " + std::to_string(doc["totals"]["vertices"].get<int64_t>()) + " vertices, " +
        std::to_string(doc["materials"].size()) + " materials\n";
    EXPECT_NE(text.find(totals), std::string::npos) << totals;
    if (text.find("\nProblems\n  none\n") != std::string::npos) {
      EXPECT_TRUE(doc["problems"].empty());
    }
    // With the check above, this covers both directions: no problems in the text means none in the
    // JSON, and each one in the JSON has its line in the text.
    for (const nlohmann::json& problem : doc["problems"])
      EXPECT_NE(text.find("  " + problem.get<std::string>() + "\n"), std::string::npos);
    ++compared;
  }
  // Keeps the test from passing when nearly all models were skipped.
  EXPECT_GT(compared, 50);
}

// Texture vertices that a file shares are one vertex after loading, as positions are; values
// that differ only in the sign of zero stay apart, so every corner keeps its very value.
TEST_F(CommandTest, TextureVerticesAreWeldedBitForBit) {
  // Three triangles have nine corners but use five texture vertices. The fifth, -0 0, equals the
  // first in an ordinary comparison and differs in its sign bit.
  WriteFileBytes(Path("quad.obj"),
                 "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                 "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt -0 0\n"
                 "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\nf 1/5 2/2 4/4\n");
  sim::Scene scene;
  std::string error;
  ASSERT_TRUE(LoadSceneFile(Path("quad.obj"), SceneLoadOptions{}, &scene, nullptr, &error))
      << error;
  const Mesh* mesh = nullptr;
  // The mesh pointer points into the scene, which must outlive it. A node may have no object,
  // hence the null test before GetMesh.
  for (sim::Node* node : scene.AllNodes()) {
    if (node->BaseObject() && !node->BaseObject()->GetMesh().faces.empty())
      mesh = &node->BaseObject()->GetMesh();
  }
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->tVerts.size(), 5u);
  EXPECT_EQ(mesh->verts.size(), 4u);
  ASSERT_EQ(mesh->tvFace.size(), 3u);
  EXPECT_EQ(mesh->tvFace[0].t[0], mesh->tvFace[1].t[0]);
  // Corner 0 of the third face names vt 5 where the first two faces name vt 1, so welding by plain
  // equality would merge them and fail here.
  EXPECT_NE(mesh->tvFace[0].t[0], mesh->tvFace[2].t[0]);
  // Comparing with zero could not tell -0 from 0; signbit does.
  EXPECT_TRUE(std::signbit(mesh->tVerts[mesh->tvFace[2].t[0]].x));
}

}  // namespace
