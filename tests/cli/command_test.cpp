// The orvelle command run as a process: outputs, exit statuses and messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "check/qln_checker.h"
#include "loaders/scene_file.h"
#include "preview/preview.h"
#include "tests/cli/command_runner.h"

namespace {

// A mesh of one triangle, as JSON.
std::string Triangle(const std::string& extra = "") {
  // extra is spliced in before the closing brace, so it has to bring its own leading comma, as in
  // Triangle(R"(, "materialIds": [5])").
  return R"({"type": "mesh", "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "faces": [[0, 1, 2]])" +
         extra + "}";
}

// Box01 (a mesh with material Wood) with a helper Lid below it; a camera; a mesh without a
// material; a mesh whose face uses material ID 5 of a plain material; a geometric object that
// does not render; A and B, two meshes, B moving along x from frame 0 to 30.
std::string TestScene() {
  // Many tests rely on details of this scene: Wood has no sub-materials, A stands before B, and
  // the last key is at frame 30. In the raw string the doubled backslashes reach the JSON reader
  // as escapes, so the map's path is C:\maps\wood.bmp.
  return R"({
  "materials": [{"name": "Wood", "diffuse": [0.8, 0.6, 0.4], "maps": {"1": "C:\\maps\\wood.bmp"}}],
  "nodes": [
    {"name": "Box01", "material": "Wood", "object": )" +
         Triangle() + R"(,
     "children": [{"name": "Lid", "object": {"type": "helper"}}]},
    {"name": "Cam", "object": {"type": "camera"}},
    {"name": "Bare", "object": )" +
         Triangle() + R"(},
    {"name": "Ids", "material": "Wood", "object": )" +
         Triangle(R"(, "materialIds": [5])") + R"(},
    {"name": "Ghost", "object": {"type": "geometry", "renderable": false}},
    {"name": "A", "material": "Wood", "object": )" +
         Triangle() + R"(},
    {"name": "B", "material": "Wood", "object": )" +
         Triangle() + R"(,
     "keys": [{"frame": 0, "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 0]]},
              {"frame": 30, "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [30, 0, 0]]}]}
  ]
})";
}

// Fails on a newline without a carriage return before it, on an empty text, and on a last line
// left open: "a\r\nb\n" fails in the loop, "a\r\nb" at the return.
bool EveryLineEndsInCrLf(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
  }
  return !bytes.empty() && bytes.back() == '\n';
}

// The search resumes one character after the start of a match, so overlapping matches count: "aa"
// is found twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Calls the checker in this process, apart from the check command. An empty result means no
// problems, and comparing with "" makes a failing test print the findings.
std::string Problems(const std::string& path) {
  std::string text;
  for (const QlnProblem& p : CheckQlnFile(path)) text += FormatQlnProblem(p) + "\n";
  return text;
}

// Help is looked for on standard output, not standard error. The list of words is kept by hand, so
// a new command is covered only once it is added here.
TEST(Command, HelpListsEveryCommandAndExitsZero) {
  const CommandRun help = RunOrvelle({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* command : {"qln", "vue", "dump", "demo", "check", "info", "--verbose"}) {
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  }
  const CommandRun qlnHelp = RunOrvelle({"qln", "--help"});
  EXPECT_EQ(qlnHelp.status, 0);
  EXPECT_NE(qlnHelp.out.find("--output"), std::string::npos);
  const CommandRun vueHelp = RunOrvelle({"vue", "--help"});
  EXPECT_EQ(vueHelp.status, 0);
  EXPECT_NE(vueHelp.out.find("--step"), std::string::npos);
}

TEST_F(CommandTest, ArgumentErrorsAreUsageErrors) {
  const std::string scene = Scene("scene.json", TestScene());
  // Ranges from an empty command line and an unknown command, through a missing node or -o and a
  // second node for qln, to values that are not numbers and a thread count of 0. Each has to end
  // with status 2 and some text on standard error.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"qln", scene},
      {"qln", scene, "Box01"},
      {"qln", scene, "Box01", "Lid", "-o", Path("out.qln")},
      {"vue", scene, "-o", Path("out.vue")},
      {"vue", scene, "A", "-o", Path("out.vue"), "--start", "x"},
      {"qln", scene, "Box01", "-o", Path("out.qln"), "--threads", "0"},
      {"qln", scene, "Box01", "-o", Path("out.qln"), "--threads", "x"},
      {"dump"},
  };
  for (const auto& args : cases) {
    const CommandRun run = RunOrvelle(args);
    // Labels a failure with the arguments, since the cases share one set of expectations.
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(run.status, 2) << joined;
    EXPECT_FALSE(run.err.empty()) << joined;
  }
  // The cases share these two paths, so one look after the loop shows whether any of them wrote a
  // file.
  EXPECT_FALSE(std::filesystem::exists(Path("out.qln")));
  EXPECT_FALSE(std::filesystem::exists(Path("out.vue")));
  // A mistyped command is named, not taken for a missing one.
  EXPECT_NE(RunOrvelle({"frobnicate"}).err.find("frobnicate"), std::string::npos);
  EXPECT_NE(RunOrvelle({}).err.find("A command is required"), std::string::npos);
}

TEST_F(CommandTest, QlnExportWritesACheckedFileWithCrLfLineEnds) {
  const std::string out = Path("box.qln");
  const CommandRun run = RunOrvelle({"qln", Scene("scene.json", TestScene()), "Box01", "-o", out});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The whole output is compared. RunOrvelle depends on this "wrote " form too, to find the files
  // it hands to the checker.
  EXPECT_EQ(run.out, "wrote " + out + "\n");
  const std::string bytes = ReadFileBytes(out);
  EXPECT_TRUE(EveryLineEndsInCrLf(bytes));
  EXPECT_EQ(Problems(out), "");
  // The leading line end ties the match to the start of a row. Box01 has no parent and shows NONE;
  // Lid, its child in the scene, names Box01.
  EXPECT_NE(bytes.find("\r\nBox01,NONE,"), std::string::npos);
  EXPECT_NE(bytes.find("\r\nLid,Box01,"), std::string::npos);
  // The material's map is C:\maps\wood.bmp; the export keeps the file name without the folder.
  EXPECT_NE(bytes.find("TextureMap=wood.bmp\r\n"), std::string::npos);
}

TEST_F(CommandTest, QlnExportIsTheSameOnOneThreadAndOnMany) {
  const std::string scene = Scene("scene.json", TestScene());
  ASSERT_EQ(RunOrvelle({"qln", scene, "Box01", "-o", Path("one.qln"), "--threads", "1"}).status, 0);
  ASSERT_EQ(RunOrvelle({"qln", scene, "Box01", "-o", Path("many.qln"), "--threads", "7"}).status,
            0);
  // A comparison of bytes: neither the order of rows nor the digits of a number may depend on how
  // the work is split among threads.
  EXPECT_EQ(ReadFileBytes(Path("one.qln")), ReadFileBytes(Path("many.qln")));
}

TEST_F(CommandTest, ExistingOutputIsReplaced) {
  const std::string out = Path("box.qln");
  // If the export overwrote the old file without truncating it, tildes beyond the new text's end
  // would remain and be found below.
  WriteFileBytes(out, std::string(100000, '~'));
  ASSERT_EQ(RunOrvelle({"qln", Scene("scene.json", TestScene()), "Box01", "-o", out}).status, 0);
  EXPECT_EQ(ReadFileBytes(out).find('~'), std::string::npos);
  EXPECT_EQ(Problems(out), "");
}

TEST_F(CommandTest, UnknownNodeIsAUsageErrorNamingIt) {
  const std::string scene = Scene("scene.json", TestScene());
  const CommandRun run = RunOrvelle({"qln", scene, "Nope", "-o", Path("out.qln")});
  EXPECT_EQ(run.status, 2);
  // The message must give the scene's path as well as the node's name, so that a user can tell
  // which of the two is mistaken.
  EXPECT_NE(run.err.find(scene), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("no node is named \"Nope\""), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(Path("out.qln")));
}

TEST_F(CommandTest, NodeThePickFilterRefusesIsAUsageErrorSayingWhy) {
  const std::string scene = Scene("scene.json", TestScene());
  // Ghost is geometry, unlike the other two, and is refused for its renderable flag alone. Both
  // export commands must apply the same filter.
  const struct {
    const char* node;
    const char* why;
  } cases[] = {{"Lid", "helper"}, {"Cam", "camera"}, {"Ghost", "does not render"}};
  for (const auto& c : cases) {
    for (const char* command : {"qln", "vue"}) {
      const std::string out = Path(std::string(c.node) + "." + command);
      const CommandRun run = RunOrvelle({command, scene, c.node, "-o", out});
      EXPECT_EQ(run.status, 2) << c.node << " " << command;
      // The message has two parts, checked separately: which node was refused, and here in c.why
      // the reason.
      EXPECT_NE(run.err.find("node \"" + std::string(c.node) + "\" cannot be picked"),
                std::string::npos)
          << run.err;
      EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
      EXPECT_FALSE(std::filesystem::exists(out)) << out;
    }
  }
}

TEST_F(CommandTest, RefusedSceneExitsOneWithTheMessageBoxAndWritesNothing) {
  const std::string scene = Scene("scene.json", TestScene());
  // Bare has no material; Ids asks for material ID 5 of Wood, which has no sub-materials.
  const struct {
    const char* node;
    const char* message;
  } cases[] = {
      {"Bare", "QLN Export Error: Object Bare has no material applied\n"},
      {"Ids", "QLN Export Error: Object Ids has invalid Material IDS assigned to faces\n"},
  };
  for (const auto& c : cases) {
    const std::string out = Path(std::string(c.node) + ".qln");
    const CommandRun run = RunOrvelle({"qln", scene, c.node, "-o", out});
    // Status 1 is for a scene the exporter itself refuses, as against 2 for arguments or scene
    // files that cannot be used. The message is compared whole, so no other text may stand on
    // standard error.
    EXPECT_EQ(run.status, 1) << c.node;
    EXPECT_EQ(run.err, c.message);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST_F(CommandTest, OutputInAFolderThatIsNotThereIsAUsageErrorBeforeLoading) {
  const CommandRun run = RunOrvelle(
      {"qln", Scene("scene.json", TestScene()), "Box01", "-o", Path("no/such/folder/x.qln")});
  // An export does not make the folder of its -o path, whereas demo makes the one it is given.
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("there is no folder"), std::string::npos) << run.err;
}

TEST_F(CommandTest, OutputPathLongerThanTheSaveDialogTakesIsAUsageError) {
  // The file name alone has 300 + 4 = 304 characters. The message must state the limit of 255, so
  // a bare failure to open the file would not pass.
  const CommandRun run = RunOrvelle({"qln", Scene("scene.json", TestScene()), "Box01", "-o",
                                     Path(std::string(300, 'q') + ".qln")});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("at most 255"), std::string::npos) << run.err;
}

TEST_F(CommandTest, FirstNodeOfARepeatedNameInDepthFirstOrderIsTaken) {
  // The first "Twin" (below A) has a material; the second (after A) has none and would be refused.
  const std::string scene = Scene("twins.json", R"({
    "materials": [{"name": "M"}],
    "nodes": [
      {"name": "A", "object": {"type": "helper"},
       "children": [{"name": "Twin", "material": "M", "object": )" +
                                                    Triangle() + R"(}]},
      {"name": "Twin", "object": )" + Triangle() + R"(}
    ]})");
  const CommandRun run = RunOrvelle({"qln", scene, "Twin", "-o", Path("twin.qln")});
  // The status tells the twins apart: taking the one without a material would end in 1, as for
  // Bare above.
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(CommandTest, VueExportWritesEveryNthFrameOfTheNodesInPickOrder) {
  const std::string out = Path("ab.vue");
  // B is named before A although A comes first in the scene, which lets the test tell pick order
  // from scene order.
  const CommandRun run = RunOrvelle({"vue", Scene("scene.json", TestScene()), "B", "A", "-o", out,
                                     "--start", "0", "--end", "30", "--step", "10"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string bytes = ReadFileBytes(out);
  EXPECT_TRUE(EveryLineEndsInCrLf(bytes));
  // From 0 to 30 in steps of 10 gives frames 0, 10, 20 and 30, both ends included. They are
  // numbered 0 to 3 in the file.
  EXPECT_EQ(Count(bytes, "FRAME "), 4u);
  EXPECT_EQ(Count(bytes, "transform \"B\""), 4u);
  // Compares the first appearance of each node, which is in the first frame.
  EXPECT_LT(bytes.find("transform \"B\""), bytes.find("transform \"A\""));
  // Frame 30 is the fourth frame; B has moved 30 along x by then.
  const std::string frame3 = bytes.substr(bytes.find("FRAME 3\r\n"));
  // Nine numbers of an unturned, unscaled matrix come first, then the position: 30, 0, 0, the
  // value of B's second key.
  EXPECT_NE(frame3.find("transform \"B\" 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 "
                        "0.000000 0.000000 1.000000 30.000000 0.000000 0.000000\r\n"),
            std::string::npos)
      << frame3;
}

// Without --start and --end: one frame where nothing has keys, else the frames of the keys.
TEST_F(CommandTest, VueFramesDefaultToTheScenesKeysElseOneFrame) {
  // The three exports below write to this same path, each replacing the one before.
  const std::string out = Path("a.vue");
  const std::string still =
      Scene("still.json", R"({"nodes": [{"name": "A", "object": )" + Triangle() + "}]}");
  ASSERT_EQ(RunOrvelle({"vue", still, "A", "-o", out}).status, 0);
  // The complete file for a scene without keys: a single frame with A at the origin.
  EXPECT_EQ(ReadFileBytes(out),
            "FRAME 0\r\ntransform \"A\" 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 "
            "0.000000 0.000000 1.000000 0.000000 0.000000 0.000000\r\n");
  const CommandRun keyed = RunOrvelle({"vue", Scene("scene.json", TestScene()), "A", "-o", out});
  ASSERT_EQ(keyed.status, 0) << keyed.err;
  // When the range comes from the keys, the command says so on standard error, yet still exits 0.
  EXPECT_NE(keyed.err.find("frames 0 to 30, the scene's animation"), std::string::npos)
      << keyed.err;
  // Frames 0 to 30 inclusive make 31, so the step left out here is 1. A has no keys itself; the
  // range comes from B's.
  EXPECT_EQ(Count(ReadFileBytes(out), "FRAME "), 31u);
  // Given frames win over the keys, and say nothing.
  const CommandRun given =
      RunOrvelle({"vue", Scene("scene.json", TestScene()), "A", "-o", out, "--end", "2"});
  EXPECT_EQ(given.err, "");
  // Giving --end alone leaves the start at 0: frames 0, 1 and 2.
  EXPECT_EQ(Count(ReadFileBytes(out), "FRAME "), 3u);
}

TEST_F(CommandTest, FrameValuesTheSpinnersCannotHoldAreUsageErrors) {
  const std::string scene = Scene("scene.json", TestScene());
  // The values lie just outside their range, or below zero, where the text also looks like an
  // option: "-1" has to be taken as the value of --start.
  const struct {
    const char* option;
    const char* value;
    const char* limits;
  } cases[] = {{"--start", "-1", "0 to 25000"},  {"--start", "25001", "0 to 25000"},
               {"--end", "25001", "0 to 25000"}, {"--end", "-5", "0 to 25000"},
               {"--step", "0", "1 to 50"},       {"--step", "51", "1 to 50"}};
  for (const auto& c : cases) {
    const CommandRun run = RunOrvelle({"vue", scene, "A", "-o", Path("a.vue"), c.option, c.value});
    EXPECT_EQ(run.status, 2) << c.option << " " << c.value;
    // Option and value must stand side by side in the message, for instance "--step 51", followed
    // or preceded by the limits checked next.
    EXPECT_NE(run.err.find(std::string(c.option) + " " + c.value), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.limits), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(Path("a.vue")));
  }
  // Refused before the scene is read: a scene that is not there is not what is reported.
  const CommandRun early =
      RunOrvelle({"vue", Path("missing.json"), "A", "-o", Path("a.vue"), "--step", "0"});
  EXPECT_EQ(early.status, 2);
  EXPECT_NE(early.err.find("--step 0"), std::string::npos) << early.err;
}

TEST_F(CommandTest, VerboseCopiesTheDebuggerOutputToStandardError) {
  const std::string out = Path("box.qln");
  // Scene also leaves scene.json in the test's folder, and the second run below reads it from
  // there.
  const CommandRun run =
      RunOrvelle({"-v", "qln", Scene("scene.json", TestScene()), "Box01", "-o", out});
  ASSERT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("Exporting " + out + "\n"), std::string::npos) << run.err;
  // Both nodes are expected although only Box01 was picked: its child Lid is exported with it.
  EXPECT_NE(run.err.find("Writing node :Box01\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Writing node :Lid\n"), std::string::npos) << run.err;
  // The flag may follow the command too.
  EXPECT_NE(RunOrvelle({"qln", Path("scene.json"), "Box01", "-o", out, "--verbose"})
                .err.find("Exporting "),
            std::string::npos);
}

TEST_F(CommandTest, SceneThatDidNotLoadWholeIsAUsageErrorAndExportsNothing) {
  // place is what must follow the scene's path in the message. Broken JSON is located by line,
  // here the third, where "name" has no value. Readable JSON with wrong content is located by its
  // path in the document: /nodes/0/object/faces/0/2 is the third corner of the first face, whose
  // index 1 is too high when the single vertex is number 0.
  const struct {
    const char* text;
    const char* place;
  } cases[] = {
      {"{\n  \"nodes\": [\n    {\"name\": }\n  ]\n}", ":3:"},
      {R"({"nodes": [{"name": "A", "material": "Nope"}]})",
       ": /nodes/0/material: no material is named \"Nope\""},
      {R"({"nodes": [{"name": "A", "object": {"type": "mesh", "vertices": [[0,0,0]], "faces": [[0, 0, 1]]}}]})",
       ": /nodes/0/object/faces/0/2: index 1 is outside the 1 vertices"},
      {R"({"nodes": [{"name": "A", "object": {"type": "mesh", "vertices": [[0,0,0]], "faces": [[0, 0, 0]],
           "tverts": [[0,0,0]], "tvFaces": [[0,0,0], [0,0,0]]}}]})",
       ": /nodes/0/object/tvFaces: tvFaces has 2 entries for 1 faces"},
  };
  for (const auto& c : cases) {
    // Each case overwrites bad.json, so the files do not pile up and the path stays the same.
    const std::string scene = Scene("bad.json", c.text);
    const CommandRun run = RunOrvelle({"qln", scene, "A", "-o", Path("a.qln")});
    EXPECT_EQ(run.status, 2) << c.text;
    EXPECT_NE(run.err.find(scene + c.place), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(Path("a.qln")));
  }
}

TEST_F(CommandTest, SceneFileThatCannotBeReadIsAUsageError) {
  // scene.txt holds a good scene, so its extension is the sole reason to refuse it. folder.json
  // has a good extension but is made a folder below, before the loop runs.
  const struct {
    std::string path;
    const char* why;
  } cases[] = {{Path("missing.json"), "cannot be opened"},
               {Path("missing.3ds"), "cannot be opened"},
               {Path("missing.gltf"), "cannot be opened"},
               {Scene("scene.txt", TestScene()), "must end in one of .json, .3ds, "},
               {dir.string() + "/folder.json", "folder"}};
  std::filesystem::create_directories(dir / "folder.json");
  for (const auto& c : cases) {
    for (const char* command : {"qln", "info"}) {
      std::vector<std::string> args{command, c.path};
      // qln needs a node and an output to get past its argument checks and reach the scene; info
      // takes the scene alone.
      if (std::string(command) == "qln") args.insert(args.end(), {"A", "-o", Path("a.qln")});
      const CommandRun run = RunOrvelle(args);
      EXPECT_EQ(run.status, 2) << c.path;
      EXPECT_NE(run.err.find(c.path), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
    }
  }
}

TEST_F(CommandTest, DumpPrintsBlocksEntriesAndTypedDataLines) {
  const std::string out = Path("box.qln");
  ASSERT_EQ(RunOrvelle({"qln", Scene("scene.json", TestScene()), "Box01", "-o", out}).status, 0);
  const CommandRun dump = RunOrvelle({"dump", out});
  EXPECT_EQ(dump.status, 0) << dump.err;
  // rfind with position 0 answers 0 only if the output begins with this text.
  EXPECT_EQ(
      dump.out.rfind(
          "[Materials]\n  NumberOfMaterials = 1\n[Material - 0]\n  TextureMap = wood.bmp\n", 0),
      0u)
      << dump.out;
  EXPECT_NE(dump.out.find("[Object Hierarchy]\n  1: \"Box01\", \"NONE\", 1.000000, 0.000000"),
            std::string::npos)
      << dump.out;
  // The scene gives this face as 0, 1, 2; the export turns the winding round, so it reads 0, 2, 1
  // here.
  EXPECT_NE(dump.out.find("[LOD 0 - Surface 0 - Faces]\n  1: 0, 2, 1\n"), std::string::npos)
      << dump.out;

  // A hand-made file for the forms an export of Box01 does not show: a quoted value, a comment,
  // and data of mixed types. In the dump the quotes round the entry's value and the comment are
  // gone, data rows are numbered from 1 within their block, 2.5 gets six decimals, and text such
  // as abc is put in quotes.
  WriteFileBytes(Path("odd.txt"),
                 "[Entries]\nkey = \"a value\"\n; a comment\n[Data]\nx=1,2\n3, 2.5 ,abc\n");
  EXPECT_EQ(RunOrvelle({"dump", Path("odd.txt")}).out,
            "[Entries]\n  key = a value\n[Data]\n  1: \"x=1\", 2\n  2: 3, 2.500000, \"abc\"\n");
  EXPECT_EQ(RunOrvelle({"dump", Path("missing.qln")}).status, 2);
}

TEST_F(CommandTest, CheckPrintsEachProblemWithItsBlockAndLine) {
  const std::string out = Path("box.qln");
  ASSERT_EQ(RunOrvelle({"qln", Scene("scene.json", TestScene()), "Box01", "-o", out}).status, 0);
  const CommandRun good = RunOrvelle({"check", out});
  EXPECT_EQ(good.status, 0);
  // A file without problems still gets a line of output, so silence is not the sign of success.
  EXPECT_EQ(good.out, out + ": no problems\n");

  // A face that names a vertex the surface does not have.
  std::string bytes = ReadFileBytes(out);
  const std::string faces = "[LOD 0 - Surface 0 - Faces]\r\n0,2,1\r\n";
  // Stops the test here if the export's face row has changed; the replace below needs a position
  // that was found.
  ASSERT_NE(bytes.find(faces), std::string::npos);
  // One triangle has no vertex 9. The replacement is as long as the original, so no other line
  // moves.
  bytes.replace(bytes.find(faces), faces.size(), "[LOD 0 - Surface 0 - Faces]\r\n0,2,9\r\n");
  WriteFileBytes(Path("bad.qln"), bytes);
  const CommandRun bad = RunOrvelle({"check", Path("bad.qln")});
  // Findings give status 1; a file that cannot be read, as at the end of this test, gives 2.
  EXPECT_EQ(bad.status, 1);
  const size_t lineOfFace =
      static_cast<size_t>(std::count(bytes.begin(), bytes.begin() + bytes.find("0,2,9"), '\n')) + 1;
  EXPECT_NE(bad.out.find(Path("bad.qln") + ":" + std::to_string(lineOfFace) +
                         ": [LOD 0 - Surface 0 - Faces] "),
            std::string::npos)
      << bad.out;

  EXPECT_EQ(RunOrvelle({"check", Path("missing.qln")}).status, 2);
}

TEST_F(CommandTest, InfoShowsTheSceneAndWhatAnExportWouldMeet) {
  // wood.bmp lies next to the scene (in other letter case); chrome.bmp does not.
  WriteFileBytes(dir / "WOOD.BMP", "bitmap");
  // The scene packs several findings together. The vertices of Flat's first face, (0,0,0), (1,0,0)
  // and (2,0,0), lie on one line, so its area is zero, while the second face is sound. Bare, its
  // child, has no material. Map 1 names a file that is present, map 9 one that is not.
  const std::string scene = Scene("info.json", R"({
    "materials": [{"name": "Wood", "maps": {"1": "C:\\maps\\wood.bmp", "9": "chrome.bmp"}},
                  {"name": "Multi", "subMaterials": ["Wood", null]}],
    "nodes": [
      {"name": "Flat", "material": "Multi", "object": {"type": "mesh",
        "vertices": [[0,0,0], [1,0,0], [2,0,0], [0,1,0]], "faces": [[0,1,2], [0,1,3]],
        "modifiers": [{"name": "Bend", "classId": [16, 0]}]},
       "children": [{"name": "Bare", "object": )" + Triangle() +
                                                   R"(}]}
    ]})");
  const CommandRun run = RunOrvelle({"info", scene});
  // Status 0 although an export would be refused: info reports such findings and does not fail on
  // them.
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string& out = run.out;
  EXPECT_EQ(out.rfind(scene + ": 2 nodes, 2 materials, 160 ticks per frame\n", 0), 0u) << out;
  EXPECT_NE(out.find("  #1 \"Flat\"  GEOMOBJECT_CLASS_ID, TRIOBJ_CLASS_ID\n"), std::string::npos)
      << out;
  // A class ID can go with more than one name, and info shows both here, as it does for "Multi"
  // below.
  EXPECT_NE(out.find("modifier \"Bend\"  OSM_CLASS_ID : Bend, BOXOBJ_CLASS_ID, BENDOSM_CLASS_ID\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("mesh: 4 vertices, 2 faces, 0 texture vertices, 0 colour vertices\n"),
            std::string::npos);
  EXPECT_NE(out.find("    #2 \"Bare\"  GEOMOBJECT_CLASS_ID"), std::string::npos) << out;
  EXPECT_NE(out.find("\"Multi\"  MULTI_CLASS_ID, CHECKER_CLASS_ID\n"), std::string::npos) << out;
  EXPECT_NE(out.find("sub-materials: \"Wood\", none\n"), std::string::npos) << out;
  EXPECT_NE(out.find("an export would be refused: Object Bare has no material applied\n"),
            std::string::npos);
  EXPECT_NE(out.find("\"Flat\": 1 of 2 faces has zero area (the first is face 0)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("material \"Wood\", map 9: no file chrome.bmp next to the scene\n"),
            std::string::npos);
  // Map 1 asks for wood.bmp and the folder has WOOD.BMP; the absence of a complaint shows that
  // letter case is ignored in the search.
  EXPECT_EQ(out.find("map 1: no file"), std::string::npos) << out;
  // Nothing is written.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                          std::filesystem::directory_iterator()),
            2);
}

// A chain of 5000 nodes indented level by level would print 25 MB of blanks.
TEST_F(CommandTest, InfoIndentsTheTreeToLevel32AndNamesTheLevelBelowThat) {
  constexpr int kDepth = 5000;
  std::string nodes;
  for (int i = 0; i < kDepth; ++i)
    nodes += R"({"name": "N)" + std::to_string(i) + R"(", "children": [)";
  // Closes what the loop before opened, innermost first, so that N0 contains N1, which contains
  // N2, and so on.
  for (int i = 0; i < kDepth; ++i) nodes += "]}";
  const CommandRun run = RunOrvelle({"info", Scene("deep.json", R"({"nodes": [)" + nodes + "]}")});
  ASSERT_EQ(run.status, 0) << run.err;
  // Levels count from 0 and node numbers from 1, so N32 is at level 32 with number 33. Its indent
  // is 2 + 2 * 32 = 66 blanks, the widest there is; N33 gets the same 66 and has its level written
  // out instead.
  EXPECT_NE(run.out.find("\n" + std::string(2 + 2 * 32, ' ') + "#33 \"N32\"  HELPER_CLASS_ID"),
            std::string::npos);
  EXPECT_NE(run.out.find("\n" + std::string(2 + 2 * 32, ' ') + "#34 (level 33) \"N33\"  HELPER"),
            std::string::npos);
  EXPECT_NE(run.out.find(std::string(2 + 2 * 32, ' ') + "#5000 (level 4999) \"N4999\""),
            std::string::npos);
  // With the indent capped, 5000 lines take at most 5000 * 66 = 330,000 blanks, which leaves ample
  // room for the names below this bound.
  EXPECT_LT(run.out.size(), 1000000u);
}

TEST_F(CommandTest, DemoWritesItsFilesIntoTheFolderItMakes) {
  // Neither out nor out/demo exists yet, so the command has to make both levels.
  const std::string folder = Path("out/demo");
  const CommandRun run = RunOrvelle({"demo", folder});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string wrote;
  for (const char* name : {"demo.qln", "demo.vue", "oak.bmp", "brass_spec.tga", "chrome.bmp",
                           "glass.tga", "glass_mask.tga", "varnish.bmp"})
    wrote += "wrote " + folder + "/" + name + "\n";
  // Compared whole, so the order of the files is fixed as well, and no other line may be printed.
  EXPECT_EQ(run.out, wrote);
  EXPECT_EQ(Problems(folder + "/demo.qln"), "");
  const std::string qln = ReadFileBytes(folder + "/demo.qln");
  EXPECT_NE(qln.find("TextureFormat=4444"), std::string::npos);       // the glass's opacity map
  EXPECT_NE(qln.find("SpecularPower=40.000000"), std::string::npos);  // the brass's specular map
  const std::string vue = ReadFileBytes(folder + "/demo.vue");
  EXPECT_EQ(Count(vue, "FRAME "), 7u);
  // The same count as the frames: Lamp is written once in each.
  EXPECT_EQ(Count(vue, "transform \"Lamp\""), 7u);

  // Without a folder it writes into the current one.
  const CommandRun here = RunOrvelle({"demo"}, dir.string());
  // This run names its files relative to the folder it ran in, and RunOrvelle joins them to that
  // folder before checking them.
  EXPECT_EQ(here.status, 0) << here.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "demo.qln"));
  EXPECT_TRUE(std::filesystem::exists(dir / "demo.vue"));
}

// The demo's pictures of its maps stand where the readers look for them: the glTF and the preview
// of the demo find every texture and warn about nothing, and each picture (a checker with an
// "F") reads the right way up through the textures' decoder.
TEST_F(CommandTest, DemoTexturesAreFoundByGltfAndPreview) {
  // The maps and demo.qln land in the same folder, which is where the two readers below have to
  // find the textures.
  ASSERT_EQ(RunOrvelle({"demo", dir.string()}).status, 0);
  const CommandRun gltf =
      RunOrvelle({"gltf", Path("demo.qln"), "--vue", Path("demo.vue"), "-o", Path("demo.glb")});
  EXPECT_EQ(gltf.status, 0) << gltf.err;
  // The exit status alone is not taken as proof; a complaint about a texture would show up as a
  // warning in the text.
  EXPECT_EQ(gltf.err.find("warning"), std::string::npos) << gltf.err;
  const CommandRun preview =
      RunOrvelle({"preview", Path("demo.qln"), "-o", Path("demo.png"), "--size", "64x48"});
  EXPECT_EQ(preview.status, 0) << preview.err;
  EXPECT_EQ(preview.err.find("warning"), std::string::npos) << preview.err;
  for (const char* name :
       {"oak.bmp", "brass_spec.tga", "chrome.bmp", "glass.tga", "glass_mask.tga", "varnish.bmp"}) {
    Image image;
    std::string error;
    ASSERT_TRUE(LoadImageFile(Path(name), &image, &error)) << name << ": " << error;
    // The width is asserted, not just expected, because luma below uses 128 as the row length;
    // another size would make it read the wrong pixels or past the end.
    ASSERT_EQ(image.width, 128) << name;
    ASSERT_EQ(image.height, 128) << name;
    auto luma = [&](int x, int y) {
      // Four bytes per pixel, row after row: (88, 28) is pixel 28 * 128 + 88 = 3672 and starts at
      // byte 14688. The sum leaves out the fourth byte and runs from 0 to 765.
      const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * 128 + x) * 4];
      return p[0] + p[1] + p[2];
    };
    // The F's top bar reaches right, its stem down on the left; nothing at the bottom right.
    const int background = luma(120, 120);
    // The F is darker than what surrounds it. Upside down, the picture would have its bar at the
    // bottom and plain ground at (88, 28); mirrored left to right, the stem would leave (40, 100)
    // for about (87, 100), which the last comparison would notice.
    EXPECT_LT(luma(88, 28), background) << name;
    EXPECT_LT(luma(40, 100), background) << name;
    EXPECT_LT(luma(40, 100), luma(88, 100)) << name;
  }
}

// The .3ds files of Debian's assimp test models, when they are installed.
std::vector<std::filesystem::path> Studio3dsModels() {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With ec given, a folder that is not there yields an empty list instead of an exception. That
  // matters because GoogleTest calls this while it sets up the cases, before a test could report
  // it.
  for (const auto& entry : std::filesystem::directory_iterator(ORVELLE_3DS_MODELS, ec)) {
    if (SceneFileKindOf(entry.path().string()) == SceneFileKind::Studio3ds)
      files.push_back(entry.path());
  }
  // Keeps the order of the cases steady, and with it the file that the test of a cut .3ds takes as
  // its first.
  std::sort(files.begin(), files.end());
  return files;
}

// One case per file, so that each stays short.
class Real3dsFile : public CommandTest,
                    public ::testing::WithParamInterface<std::filesystem::path> {};

TEST_P(Real3dsFile, ExportsEveryMeshAndPassesTheCheck) {
  const std::string file = GetParam().string();
  EXPECT_EQ(RunOrvelle({"info", file}).status, 0);
  // The scene is also loaded in this process, to learn which node names to hand to the command.
  sim::Scene scene;
  std::string error;
  ASSERT_TRUE(LoadSceneFile(file, &scene, &error)) << error;
  std::vector<std::string> meshes;
  for (sim::Node* node : scene.AllNodes()) {
    // A node may have no object, so the pointer is tested before its kind is asked for.
    if (node->BaseObject() && node->BaseObject()->Kind() == sim::ObjectKind::Mesh)
      meshes.push_back(node->Name());
  }
  // Without a mesh the loop below would pass without having exported anything.
  ASSERT_FALSE(meshes.empty());
  for (const std::string& node : meshes) {
    // One path for all the meshes: each export replaces the last and is checked before the next
    // one starts.
    const std::string out = Path("model.qln");
    const CommandRun run = RunOrvelle({"qln", file, node, "-o", out});
    EXPECT_EQ(run.status, 0) << node << ": " << run.err;
    EXPECT_EQ(Problems(out), "") << node;
  }
  std::vector<std::string> args{"vue", file};
  // The meshes go into a single vue run, in scene order, unlike qln, which takes one node at a
  // time.
  args.insert(args.end(), meshes.begin(), meshes.end());
  args.insert(args.end(), {"-o", Path("model.vue"), "--end", "100", "--step", "10"});
  const CommandRun vue = RunOrvelle(args);
  EXPECT_EQ(vue.status, 0) << vue.err;
  const std::string bytes = ReadFileBytes(Path("model.vue"));
  // 0 to 100 in steps of 10, both ends included, makes 11 frames.
  EXPECT_EQ(Count(bytes, "FRAME "), 11u);
  // The closing quote belongs to the search text, so that a name such as Box does not also count
  // Box01.
  EXPECT_EQ(Count(bytes, "transform \"" + meshes.front() + "\""), 11u);
}

// GoogleTest accepts only letters, digits and underscores in a case's name, so a stem like "cube-2
// a" becomes "cube_2_a". Names must also be unique: two stems that differ only in replaced
// characters would clash.
std::string FileNameOf(const ::testing::TestParamInfo<std::filesystem::path>& info) {
  std::string name;
  for (char c : info.param.stem().string())
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(AssimpTestModels, Real3dsFile, ::testing::ValuesIn(Studio3dsModels()),
                         FileNameOf);
// Where the models are not installed the list is empty and no case arises, which GoogleTest would
// otherwise report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Real3dsFile);

TEST_F(CommandTest, Corrupt3dsFileIsAUsageErrorNamingTheChunkAndOffset) {
  const auto files = Studio3dsModels();
  if (files.empty()) GTEST_SKIP() << "no .3ds files in " << ORVELLE_3DS_MODELS;
  const std::string bytes = ReadFileBytes(files.front());
  // Half the file is enough for the headers to be read, while the outermost chunk still claims the
  // full length and so runs past the end.
  WriteFileBytes(Path("cut.3ds"), bytes.substr(0, bytes.size() / 2));
  // Box01 need not be a node of this model: loading fails before a name is looked up.
  const CommandRun run = RunOrvelle({"qln", Path("cut.3ds"), "Box01", "-o", Path("cut.qln")});
  EXPECT_EQ(run.status, 2);
  // The chunk's number varies with the model, so the test asks for the "0x" form and an offset,
  // not for particular values.
  EXPECT_NE(run.err.find(Path("cut.3ds") + ": chunk 0x"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" at offset "), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(Path("cut.qln")));
}

}  // namespace
