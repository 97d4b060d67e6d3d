// The command used as a hostile or unlucky user would: input that is no scene file, output paths
// that must not be written, outputs that fail, names and numbers that parsers get wrong, and
// exports that are killed or run at once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "check/qln_checker.h"
#include "tests/cli/command_runner.h"

namespace {

namespace fs = std::filesystem;

// The sanitizer build exports smaller scenes: what is checked does not depend on the size.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kGridSide = 60;
#else
constexpr int kGridSide = 150;
#endif

std::string Triangle() {
  return R"({"type": "mesh", "vertices": [[0,0,0],[1,0,0],[0,1,0]], "faces": [[0,1,2]]})";
}

// One mesh node per name, all top-level, with one material.
std::string NamedNodes(const std::vector<std::string>& names) {
  std::string text = R"({"materials": [{"name": "M"}], "nodes": [)";
  for (size_t i = 0; i < names.size(); ++i) {
    std::string quoted;
    for (char c : names[i]) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    text += (i ? "," : "") + std::string(R"({"name": ")") + quoted +
            R"(", "material": "M", "object": )" + Triangle() + "}";
  }
  return text + "]}";
}

// A grid mesh of about 2 * side * side triangles: an export that takes a while.
std::string GridScene(int side) {
  std::string verts, faces;
  for (int y = 0; y <= side; ++y) {
    for (int x = 0; x <= side; ++x) {
      verts += (verts.empty() ? "" : ",") + std::string("[") + std::to_string(x) + "," +
               std::to_string(y) + ",0]";
    }
  }
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const int a = y * (side + 1) + x, b = a + 1, c = a + side + 1, d = c + 1;
      faces += (faces.empty() ? "" : ",") + std::string("[") + std::to_string(a) + "," +
               std::to_string(b) + "," + std::to_string(c) + "],[" + std::to_string(b) + "," +
               std::to_string(d) + "," + std::to_string(c) + "]";
    }
  }
  return R"({"materials": [{"name": "M"}], "nodes": [{"name": "Grid", "material": "M",
    "object": {"type": "mesh", "vertices": [)" +
         verts + "], \"faces\": [" + faces + R"(]}},
    {"name": "Other", "material": "M", "object": )" +
         Triangle() + "}]}";
}

std::vector<std::string> TemporaryFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".orvelle-", 0) == 0) names.push_back(name);
  }
  return names;
}

// Input that is not a regular file of sensible size is refused at once (exit 2, saying why),
// by every command that reads one: nothing blocks, runs for ever or runs out of memory.
TEST_F(CommandTest, InputThatIsNoRegularFileIsRefused) {
  const std::string fifo = Path("pipe.json");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string fifoQln = Path("pipe.qln");
  ASSERT_EQ(mkfifo(fifoQln.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", Path("zero.json"));
  fs::create_symlink("/dev/zero", Path("zero.qln"));
  fs::create_symlink("/dev/zero", Path("zero.vue"));
  // Just over the limit, and sparse: it takes no room on the disk.
  const std::string huge = Path("huge.qln");
  WriteFileBytes(huge, "");
  ASSERT_EQ(truncate(huge.c_str(), (off_t{1} << 30) + 1), 0);
  const std::string qln = Path("a.qln");
  ASSERT_EQ(RunOrvelle({"qln", Scene("scene.json", NamedNodes({"A"})), "A", "-o", qln}).status, 0);
  const std::string notRegular = ": is not a regular file";
  const std::string tooLong = ": is 1073741825 bytes long";
  const struct {
    std::vector<std::string> args;
    std::string named, why;
  } cases[] = {
      {{"info", "/dev/zero"}, "/dev/zero", notRegular},
      {{"info", Path("zero.json")}, Path("zero.json"), notRegular},
      {{"info", fifo}, fifo, notRegular},
      {{"qln", Path("zero.json"), "A", "-o", Path("b.qln")}, Path("zero.json"), notRegular},
      {{"dump", "/dev/zero"}, "/dev/zero", notRegular},
      {{"dump", fifo}, fifo, notRegular},
      {{"check", "/dev/zero"}, "/dev/zero", notRegular},
      {{"check", Path("zero.qln")}, Path("zero.qln"), notRegular},
      {{"gltf", Path("zero.qln"), "-o", Path("b.glb")}, Path("zero.qln"), notRegular},
      {{"gltf", huge, "-o", Path("b.glb")}, huge, tooLong},
      {{"gltf", qln, "--vue", Path("zero.vue"), "-o", Path("b.glb")}, Path("zero.vue"), notRegular},
      {{"gltf", qln, "--vue", huge, "-o", Path("b.glb")}, huge, tooLong},
      {{"preview", fifoQln, "-o", Path("b.png")}, fifoQln, notRegular},
      {{"preview", Path("zero.qln"), "-o", Path("b.png")}, Path("zero.qln"), notRegular},
      {{"preview", huge, "-o", Path("b.png")}, huge, tooLong},
      {{"preview", qln, "--vue", Path("zero.vue"), "-o", Path("b.png")},
       Path("zero.vue"),
       notRegular},
      {{"preview", qln, "--vue", huge, "-o", Path("b.png")}, huge, tooLong},
      // Last: a reader that opens a pipe no one writes waits for ever.
      {{"gltf", fifoQln, "-o", Path("b.gltf")}, fifoQln, notRegular},
      {{"gltf", qln, "--vue", fifo, "-o", Path("b.glb")}, fifo, notRegular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
    const CommandRun run = RunOrvelle(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.named + c.why), std::string::npos) << run.err;
  }
  for (const char* written : {"b.qln", "b.gltf", "b.glb", "b.png"})
    EXPECT_FALSE(fs::exists(Path(written))) << written;
}

// Running out of memory ends in a message and exit 2, never an abort (a scene whose reading
// needs more than the command may have).
TEST_F(CommandTest, RunningOutOfMemoryIsAMessageNotAnAbort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  // Some 55 MB of text, whose mesh alone outgrows the limit with the text held.
  std::string vertices;
  for (int i = 0; i < 4000000; ++i) vertices += (i ? ",[" : "[") + std::to_string(i) + ",1,2]";
  const std::string scene =
      Scene("huge.json", R"({"materials": [{"name": "M"}], "nodes": [{"name": "A",
        "material": "M", "object": {"type": "mesh", "vertices": [)" +
                             vertices + R"(], "faces": [[0, 1, 2]]}}]})");
  for (const char* command : {"info", "qln"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args{command, scene};
    if (std::string(command) == "qln") args.insert(args.end(), {"A", "-o", Path("a.qln")});
    const CommandRun run = RunOrvelleWithMemoryLimit(args, 150u << 20);
    ASSERT_NE(run.status, -1) << run.err;  // exited, not killed by a signal
    if (run.status != 0) {
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.err.find("orvelle: out of memory"), std::string::npos) << run.err;
    }
  }
}

// Memory that runs out on a work thread of the export (its surfaces and data lines are built side
// by side) ends the same way as on the calling thread, whatever the limit: the message and exit
// 2, never an abort of the process (nor of a thread that the loader starts).
TEST_F(CommandTest, RunningOutOfMemoryOnWorkThreadsIsAMessageNotAnAbort) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  const std::string scene = Scene("grid.json", GridScene(224));  // some 100,000 triangles
  for (size_t megabytes = 100; megabytes <= 600; megabytes += 25) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    const CommandRun run = RunOrvelleWithMemoryLimit(
        {"qln", scene, "Grid", "-o", Path("a.qln"), "--threads", "8"}, megabytes << 20);
    ASSERT_NE(run.status, -1) << run.err;  // exited, not killed by a signal
    if (run.status != 0) {
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.err.find("orvelle: out of memory"), std::string::npos) << run.err;
    }
  }
}

// A file that is sound but larger than the memory left is no fault of the file: the readers say
// that memory ran out (exit 2) rather than that the file cannot be opened or has problems. (A
// sparse file of zeros: it costs no disk, and its bytes are read whole before any is looked at.)
TEST_F(CommandTest, AFileLargerThanTheMemoryLeftIsOutOfMemoryNotUnreadable) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  const std::string big = Path("big.qln");
  WriteFileBytes(big, "");
  fs::resize_file(big, 600u << 20);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"check", big}, {"gltf", big, "-o", Path("big.glb")}}) {
    SCOPED_TRACE(args[0]);
    const CommandRun run = RunOrvelleWithMemoryLimit(args, 150u << 20);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "orvelle: out of memory\n");
  }
  EXPECT_FALSE(fs::exists(Path("big.glb")));
}

// Output paths that must not be written are refused before anything is (exit 2, saying why):
// the scene itself, through a link too, and what is not a regular file, through a link too. A
// loop of links would otherwise be replaced by the file. (A folder, or a link to one, is where
// the file is written: not refused.) Nothing is read first: the input of the
// rows after the first four is broken, and reading it would be refused with another message.
TEST_F(CommandTest, OutputThatMustNotBeWrittenIsRefused) {
  const std::string scene = Scene("scene.json", NamedNodes({"A"}));
  const std::string original = ReadFileBytes(scene);
  fs::create_symlink("scene.json", Path("link.json"));
  const std::string fifo = Path("pipe.qln");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(Path("folder.vue"));
  fs::create_symlink("folder.vue", Path("to_folder.png"));
  fs::create_symlink("/dev/null", Path("to_null.qln"));
  fs::create_symlink("loop.qln", Path("loop.qln"));
  fs::create_symlink("loop.vue", Path("loop.vue"));
  fs::create_symlink("loop.png", Path("loop.png"));
  fs::create_symlink("/dev/null", Path("to_null.vue"));
  fs::create_symlink("/dev/null", Path("to_null.png"));
  fs::create_symlink("loop_b.glb", Path("loop_a.glb"));
  fs::create_symlink("loop_a.glb", Path("loop_b.glb"));
  // The QLN save dialog adds ".QLN" to a name without an extension: that is the path refused.
  fs::create_symlink("bare.QLN", Path("bare.QLN"));
  const std::string notRegular = "is not a regular file";
  const std::string noFile = "is a symbolic link that leads to no file";
  const struct {
    std::string command, out, refused, why;
  } cases[] = {
      {"qln", scene, scene, "is the scene file itself"},
      {"vue", Path("link.json"), Path("link.json"), "is the scene file itself"},
      {"qln", fifo, fifo, notRegular},
      {"vue", Path("to_null.vue"), Path("to_null.vue"), notRegular},
      {"qln", Path("loop.qln"), Path("loop.qln"), noFile},
      {"qln", Path("bare"), Path("bare.QLN"), noFile},
      {"qln", Path("to_null.qln"), Path("to_null.qln"), notRegular},
      {"vue", Path("loop.vue"), Path("loop.vue"), noFile},
      {"gltf", Path("loop_a.glb"), Path("loop_a.glb"), noFile},
      {"gltf", Path("to_null.qln"), Path("to_null.qln"), "the output must end in .glb or .gltf"},
      {"preview", Path("loop.png"), Path("loop.png"), noFile},
      {"preview", Path("to_null.png"), Path("to_null.png"), notRegular},
  };
  const std::string brokenScene = Scene("broken.json", "{");
  const std::string brokenQln = Path("broken.qln");
  WriteFileBytes(brokenQln, "[Header]\r\n");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.command + " -o " + c.out);
    std::vector<std::string> args{c.command};
    if (c.command == "qln" || c.command == "vue") {
      args.insert(args.end(), {i < 4 ? scene : brokenScene, "A"});
    } else {
      args.push_back(brokenQln);
    }
    args.insert(args.end(), {"-o", c.out});
    const CommandRun run = RunOrvelle(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.refused + ": " + c.why), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes(scene), original);
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  for (const char* link : {"loop.qln", "loop_a.glb", "bare.QLN", "to_null.qln", "to_folder.png"})
    EXPECT_TRUE(fs::is_symlink(Path(link))) << link;
  EXPECT_TRUE(TemporaryFiles(dir).empty());
}

// What a command prints must reach standard output: a full disk or a closed stream is exit 2.
TEST_F(CommandTest, FailedWritesToStandardOutputAreUsageErrors) {
  const std::string scene = Scene("scene.json", NamedNodes({"A"}));
  const std::string qln = Path("a.qln");
  ASSERT_EQ(RunOrvelle({"qln", scene, "A", "-o", qln}).status, 0);
  const bool full = fs::exists("/dev/full");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"info", scene}, {"dump", qln}, {"check", qln}}) {
    SCOPED_TRACE(args[0]);
    if (full) {
      EXPECT_EQ(RunOrvelleWithStdout(args, "/dev/full"), 2);
    }
    EXPECT_EQ(RunOrvelleWithStdout(args, ""), 2);
  }
}

// Names are taken as written: brackets and commas (which a command-line parser may read as a
// list), "=", quotes, and a leading dash after "--".
TEST_F(CommandTest, NodeNamesAreTakenAsWritten) {
  const std::vector<std::string> names = {"[x]", "a,b", "k=v", "[]", "\"q\"", "-dash"};
  const std::string scene = Scene("scene.json", NamedNodes(names));
  const std::string vue = Path("a.vue");
  const CommandRun run =
      RunOrvelle({"vue", scene, "[x]", "a,b", "k=v", "[]", "-o", vue, "--", "\"q\"", "-dash"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = ReadFileBytes(vue);
  size_t at = 0;
  for (const std::string& name : names) {
    at = text.find("transform \"" + name + "\" ", at);
    EXPECT_NE(at, std::string::npos) << name;
  }
  // QLN for names that its hierarchy lines hold as they are (a leading "[" would read as a block
  // header, a comma as another field).
  for (const std::string& name : {std::string("k=v"), std::string("-dash")}) {
    std::vector<std::string> args{"qln", scene, "-o", Path("a.qln")};
    if (name[0] == '-') args.push_back("--");
    args.push_back(name);
    const CommandRun qln = RunOrvelle(args);
    ASSERT_EQ(qln.status, 0) << qln.err;
    EXPECT_NE(ReadFileBytes(Path("a.qln")).find("\r\n" + name + ",NONE,"), std::string::npos);
  }
  // Before "--" a leading dash is an option.
  const CommandRun unknown = RunOrvelle({"vue", scene, "-dash", "-o", vue});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("-dash"), std::string::npos) << unknown.err;
}

// JSON text of name as a string's contents: quotes, backslashes and control characters escaped.
std::string JsonText(const std::string& name) {
  std::string text;
  for (char c : name) {
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      text += escaped;
    } else {
      text += c;
    }
  }
  return text;
}

// Names that a QLN or VUE file cannot hold as written (a line end, a Ctrl-Z, a "[" that would
// begin a header line) refuse the export with the plug-in's message box naming the node or
// texture and the character, before any file is touched: an existing output stays as it was.
// Node "Child" has a parent of the name too, written on its hierarchy line after its own.
TEST_F(CommandTest, NamesThatAFileCannotHoldRefuseTheExport) {
  const struct {
    std::string name;
    const char* character;
    bool anywhere;  // refused wherever the name stands, not only at the start of a data line
  } cases[] = {
      {"a\nb", "a line feed", true},
      {"a\rb", "a carriage return", true},
      {"a\x1a"
       "b",
       "a Ctrl-Z (0x1A)", true},
      {"[x", "a \"[\" at its start", false},
      {" \t[x]", "a \"[\" at its start", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(JsonText(c.name));
    for (const std::string role : {"node", "parent", "texture"}) {
      SCOPED_TRACE(role);
      const std::string name = JsonText(c.name);
      const std::string texture = role == "texture" ? name + ".bmp" : "t.bmp";
      const std::string parent = role == "parent" ? name : "Parent";
      const std::string node = role == "node" ? name : "Plain";
      const std::string scene =
          Scene("scene.json",
                R"({"materials": [{"name": "M", "maps": {"1": "C:\\maps\\)" + texture +
                    R"("}}], "nodes": [{"name": ")" + parent + R"(", "material": "M", "object": )" +
                    Triangle() + R"(, "children": [{"name": "Child", "material": "M", "object": )" +
                    Triangle() + R"(}]}, {"name": ")" + node + R"(", "material": "M", "object": )" +
                    Triangle() + "}]}");
      const std::string picked = role == "node" ? c.name : "Child";
      for (const std::string command : {"qln", "vue"}) {
        SCOPED_TRACE(command);
        const bool qln = command == "qln";
        // A node's name begins a QLN hierarchy line; VUE files hold neither parents nor textures.
        const bool refused = role == "node" ? qln || c.anywhere : qln && c.anywhere;
        const std::string out = Path(qln ? "out.qln" : "out.vue");
        WriteFileBytes(out, "old");
        const CommandRun run = RunOrvelle({command, scene, "-o", out, "--", picked});
        if (!refused) {
          EXPECT_EQ(run.status, 0) << run.err;
          continue;
        }
        const std::string what = role == "texture" ? "Object Child has a texture file name"
                                                   : "Object " + c.name + " has a name";
        std::string message = std::string(qln ? "QLN" : "VUE") + " Export Error: " + what +
                              " that a " + (qln ? "QLN" : "VUE") + " file cannot hold (" +
                              c.character + ")";
        if (role == "texture") message += ": " + c.name + ".bmp";
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, message + "\n");
        EXPECT_EQ(ReadFileBytes(out), "old");
        EXPECT_TRUE(TemporaryFiles(dir).empty());
      }
    }
  }
}

// A name with commas is exported as the format has it, and reads back: the checker passes the
// file and the glTF converter takes it with its VUE file; so does a "[" after the start.
TEST_F(CommandTest, NamesWithCommasAreExportedAndReadBack) {
  const std::string scene = Scene("scene.json", NamedNodes({"a,b", "x,[y]"}));
  for (const std::string& name : {std::string("a,b"), std::string("x,[y]")}) {
    SCOPED_TRACE(name);
    const CommandRun qln = RunOrvelle({"qln", scene, name, "-o", Path("a.qln")});
    ASSERT_EQ(qln.status, 0) << qln.err;
    const CommandRun vue = RunOrvelle({"vue", scene, name, "-o", Path("a.vue")});
    ASSERT_EQ(vue.status, 0) << vue.err;
    const CommandRun gltf =
        RunOrvelle({"gltf", Path("a.qln"), "--vue", Path("a.vue"), "-o", Path("a.glb")});
    EXPECT_EQ(gltf.status, 0) << gltf.err;
  }
}

// Frame numbers are decimal only; a start after the end is allowed, as the panel allows it,
// with a warning: the file then has no frames.
TEST_F(CommandTest, FrameNumbersAreDecimal) {
  const std::string scene = Scene("scene.json", NamedNodes({"A"}));
  const std::string vue = Path("a.vue");
  auto frames = [&] {
    const std::string text = ReadFileBytes(vue);
    size_t n = 0;
    for (size_t at = text.find("FRAME "); at != std::string::npos; at = text.find("FRAME ", at + 1))
      ++n;
    return n;
  };
  const CommandRun octal = RunOrvelle({"vue", scene, "A", "-o", vue, "--end", "010"});
  ASSERT_EQ(octal.status, 0) << octal.err;
  EXPECT_EQ(frames(), 11u);
  for (const char* value : {"0x10", "1e2", "10.0", "+-1", "", "ten"}) {
    const CommandRun bad = RunOrvelle({"vue", scene, "A", "-o", Path("b.vue"), "--end", value});
    EXPECT_EQ(bad.status, 2) << value;
    EXPECT_NE(bad.err.find("is not a whole number in decimal"), std::string::npos) << bad.err;
  }
  EXPECT_FALSE(fs::exists(Path("b.vue")));
  const CommandRun backwards = RunOrvelle({"vue", scene, "A", "-o", vue, "--start", "5"});
  ASSERT_EQ(backwards.status, 0) << backwards.err;
  EXPECT_NE(backwards.err.find("warning: --start 5 is after --end 0"), std::string::npos)
      << backwards.err;
  EXPECT_EQ(frames(), 0u);
}

// The save dialog adds the default extension to a name typed without one, as the platform's
// does (the QLN dialog's is "QLN"; the VUE dialog has none); the path written is printed.
TEST_F(CommandTest, SaveDialogAddsTheDefaultExtensionAndThePathIsPrinted) {
  const std::string scene = Scene("scene.json", NamedNodes({"A"}));
  const struct {
    const char* command;
    const char* typed;
    const char* written;
  } cases[] = {{"qln", "out", "out.QLN"},
               {"qln", "out.qln", "out.qln"},
               {"qln", "dotted.dir/out", "dotted.dir/out.QLN"},
               {"vue", "plain", "plain"}};
  fs::create_directory(Path("dotted.dir"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const CommandRun run = RunOrvelle({c.command, scene, "A", "-o", Path(c.typed)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote " + Path(c.written) + "\n");
    EXPECT_TRUE(fs::exists(Path(c.written)));
  }
  EXPECT_FALSE(fs::exists(Path("out")));
  EXPECT_FALSE(fs::exists(Path("dotted.dir/out")));
}

// dump tells entry blocks from data blocks as a QLN reader does, whatever a name holds, and says
// where and why the text ends early.
TEST_F(CommandTest, DumpShowsBlocksAsTheReaderReadsThem) {
  const std::string scene = Scene("scene.json", NamedNodes({"k=v"}));
  const std::string qln = Path("a.qln");
  ASSERT_EQ(RunOrvelle({"qln", scene, "k=v", "-o", qln}).status, 0);
  const CommandRun dump = RunOrvelle({"dump", qln});
  ASSERT_EQ(dump.status, 0);
  EXPECT_NE(dump.out.find("[Object Hierarchy]\n  1: \"k=v\", \"NONE\", 1.000000"),
            std::string::npos)
      << dump.out;
  EXPECT_EQ(dump.out.find("("), std::string::npos) << dump.out;
  WriteFileBytes(Path("cut.txt"), std::string("[A]\r\nx=1\r\n\x1A[B]\r\ny=2\r\n"));
  const CommandRun cut = RunOrvelle({"dump", Path("cut.txt")});
  EXPECT_EQ(cut.out,
            "[A]\n  x = 1\n(the text ends at offset 10, line 3: a Ctrl-Z (0x1A) ends text read in "
            "text mode; the 10 bytes after it are not read)\n");
  WriteFileBytes(Path("nul.txt"), std::string("[A]\r\nx=1\0z\r\n", 11));
  const CommandRun nul = RunOrvelle({"dump", Path("nul.txt")});
  EXPECT_NE(nul.out.find("(line 2 holds a NUL byte at offset 8"), std::string::npos) << nul.out;
}

// An export killed while it writes leaves the file it replaces whole; the next export is not
// disturbed by what the killed one left behind.
TEST_F(CommandTest, KilledExportLeavesTheOldFileWhole) {
  const std::string scene = Scene("grid.json", GridScene(kGridSide));
  const std::string out = Path("out.qln");
  ASSERT_EQ(RunOrvelle({"qln", scene, "Other", "-o", out}).status, 0);
  const std::string old = ReadFileBytes(out);
  const int pid = StartOrvelle({"qln", scene, "Grid", "-o", out});
  // Killed once its temporary file is there (or not at all, when it ends first).
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (!TemporaryFiles(dir).empty()) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
  }
  const std::string after = ReadFileBytes(out);
  if (after != old) {
    EXPECT_TRUE(CheckQlnFile(out).empty());
  }
  ASSERT_EQ(RunOrvelle({"qln", scene, "Grid", "-o", out}).status, 0);
  EXPECT_TRUE(CheckQlnFile(out).empty());
  // What the killed export left, the next one beside it removed.
  EXPECT_TRUE(TemporaryFiles(dir).empty());
}

// Temporaries that killed runs left beside an output are removed by the next run that writes
// there, by every writer (the plug-in's exports, the picture, both glTF forms); one that a live
// run holds (locked, as every writer locks its own) stays.
TEST_F(CommandTest, StaleTemporariesAreRemovedAndOnesInUseKept) {
  const std::string scene = Scene("scene.json", NamedNodes({"A"}));
  const std::string qln = Path("a.qln");
  ASSERT_EQ(RunOrvelle({"qln", scene, "A", "-o", qln}).status, 0);
  const struct {
    std::vector<std::string> args;
    std::string stale, held;  // a temporary left by a kill, and one in use
  } cases[] = {
      {{"qln", scene, "A", "-o", Path("b.qln")}, ".orvelle-0000dead.tmp", ".orvelle-0000beef.tmp"},
      {{"vue", scene, "A", "-o", Path("b.vue")}, ".orvelle-0000dead.tmp", ".orvelle-0000beef.tmp"},
      {{"preview", qln, "--size", "8x8", "-o", Path("b.png")},
       ".orvelle-0000dead.tmp",
       ".orvelle-0000beef.tmp"},
      {{"gltf", qln, "-o", Path("b.glb")}, ".orvelle-0000dead.tmp", ".orvelle-0000beef.tmp"},
      {{"gltf", qln, "-o", Path("b.gltf")}, ".orvelle-0000dead.tmp", ".orvelle-0000beef.tmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " -o " + c.args.back());
    const std::string stale = Path(c.stale), held = Path(c.held);
    for (const std::string& path : {stale, held}) WriteFileBytes(path, "half written");
    const int hold = open(held.c_str(), O_RDONLY);
    ASSERT_GE(hold, 0);
    ASSERT_EQ(flock(hold, LOCK_EX | LOCK_NB), 0);
    const CommandRun run = RunOrvelle(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(held));
    close(hold);
    fs::remove_all(held);
  }
  EXPECT_TRUE(TemporaryFiles(dir).empty());
}

// Two exports to one path at once: each writes its own file and the last rename wins, so the
// file is one of the two, whole.
TEST_F(CommandTest, ExportsToOnePathAtOnceLeaveOneWholeFile) {
  const std::string scene = Scene("grid.json", GridScene(60));
  const std::string out = Path("out.qln");
  ASSERT_EQ(RunOrvelle({"qln", scene, "Grid", "-o", Path("grid.qln")}).status, 0);
  ASSERT_EQ(RunOrvelle({"qln", scene, "Other", "-o", Path("other.qln")}).status, 0);
  const int first = StartOrvelle({"qln", scene, "Grid", "-o", out});
  const int second = StartOrvelle({"qln", scene, "Other", "-o", out});
  EXPECT_EQ(WaitForOrvelle(first), 0);
  EXPECT_EQ(WaitForOrvelle(second), 0);
  const std::string bytes = ReadFileBytes(out);
  EXPECT_TRUE(bytes == ReadFileBytes(Path("grid.qln")) ||
              bytes == ReadFileBytes(Path("other.qln")));
  EXPECT_TRUE(TemporaryFiles(dir).empty());
}

}  // namespace
