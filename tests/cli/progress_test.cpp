// The progress line's counts, from what the plug-in writes and sends in pieces of any size.

#include "cli/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/windows_api.h"
#include "tests/cli/command_runner.h"

namespace {

// Checks progress reporting at two levels. The first two tests feed an ExportProgress directly,
// file bytes through OnWritten and debugger messages through OnDebugText or OutputDebugStringA,
// then compare its counters with the text of Line(). The later tests run the whole command, on a
// terminal and off it, and search standard error for the carriage returns and erase sequences that
// draw and clear a progress line. They share a generated OBJ strip as input and two helpers that
// recognise a drawn line and a cleared one.
constexpr const char* kQln =
    "[Materials]\nNumberOfMaterials=0\n[Object Hierarchy]\n[LOD Information]\nNumberOfLOD=1\n"
    "[LOD 0]\nNumberOfSurfaces=3\n"
    "[LOD 0 - Surface 0]\nNumberOfVertices=0\n[LOD 0 - Surface 0 - Vertices]\n[LOD 0 - Surface 0 - "
    "Faces]\n"
    "[LOD 0 - Surface 0 - Object Pointer List]\n0,0\n"
    "[LOD 0 - Surface 1]\n[LOD 0 - Surface 1 - Vertices]\n[LOD 0 - Surface 1 - Faces]\n"
    "[LOD 0 - Surface 1 - Object Pointer List]\n0,0\n[LOD 0 - Surface 2]\n";

TEST(ExportProgress, CountsSurfacesAndNodesWhateverThePieces) {
  const std::string text = kQln;
  // Pieces of 1 byte split every marker at every position, while 1000 exceeds both texts and so
  // passes each one whole; the counts must not depend on which.
  for (size_t piece : {1u, 2u, 7u, 1000u}) {
    std::FILE* terminal = std::tmpfile();
    {
      // The inner scope destroys the object before ftell runs, so the check for an untouched file
      // covers its destructor as well.
      ExportProgress progress(terminal, 4, 0);
      for (size_t at = 0; at < text.size(); at += piece) {
        const std::string part = text.substr(at, piece);
        progress.OnWritten(part.data(), part.size());
      }
      const std::string debug =
          "Exporting out.qln\nWriting node :A\nWriting node :B\nWriting node :";
      for (size_t at = 0; at < debug.size(); at += piece) {
        const std::string part = debug.substr(at, piece);
        progress.OnDebugText(part.data(), part.size());
      }
      EXPECT_EQ(progress.surfaceCount, 3) << piece;
      // Surface 2 has only its header in the sample, without an object pointer list, so it must
      // not count as written: 2 of 3.
      EXPECT_EQ(progress.surfacesWritten, 2) << piece;
      // The last message stops right after the colon, so a node counts before its name or line end
      // arrives.
      EXPECT_EQ(progress.nodesWritten, 3) << piece;
      EXPECT_EQ(progress.Line(), "orvelle: writing 3 of 4 nodes, 2 of 3 surfaces") << piece;
    }
    // A quick export draws nothing.
    EXPECT_EQ(std::ftell(terminal), 0L);
    std::fclose(terminal);
  }
}

TEST(ExportProgress, WatchesTheDebuggerOutputAndCountsVueFrames) {
  std::FILE* terminal = std::tmpfile();
  {
    // Nothing here passes the debugger text on by hand, so the object must be alive while
    // OutputDebugStringA is called. With 5 frames given, the line reports frames in place of
    // surfaces.
    ExportProgress progress(terminal, 2, 5);
    OutputDebugStringA("Writing node :");
    OutputDebugStringA("Box01");
    OutputDebugStringA("\n");
    const std::string vue = "FRAME 0\r\ntransform \"A\" 1 2 3\r\nFRAME 1\r\n";
    progress.OnWritten(vue.data(), vue.size());
    EXPECT_EQ(progress.nodesWritten, 1);
    EXPECT_EQ(progress.framesWritten, 2);
    EXPECT_EQ(progress.Line(), "orvelle: writing 1 of 2 nodes, 2 of 5 frames");
  }
  std::fclose(terminal);
}

}  // namespace

// The command's progress lines and warnings as a person at a terminal meets them.
namespace {

class ProgressCommandTest : public CommandTest {};

// A strip of 199 quads, node "grid".
std::string StripObj() {
  std::string obj = "o grid\n";
  for (int i = 0; i < 200; ++i) {
    obj += "v " + std::to_string(i) + " 0 0\nv " + std::to_string(i) + " 1 0\n";
    if (i > 0) {
      // OBJ vertices are numbered from 1 and each column adds two, so the previous column holds a
      // and b, the current one c and d. For i = 1 they are 1, 2, 3, 4, and the face "1 3 4 2"
      // walks round the quad's edge instead of crossing it.
      const int a = 2 * i - 1, b = a + 1, c = a + 2, d = a + 3;
      obj += "f " + std::to_string(a) + " " + std::to_string(c) + " " + std::to_string(d) + " " +
             std::to_string(b) + "\n";
    }
  }
  return obj;
}

bool HasLine(const std::string& err, const std::string& start) {
  return err.find("\r" + start) != std::string::npos;
}

// What a progress line leaves behind: the terminal's line cleared, after the last one drawn.
bool EndsCleared(const std::string& err, const std::string& start) {
  const size_t drawn = err.rfind("\r" + start);
  // Searching from drawn + 1 skips the carriage return that began the last drawn line, so only a
  // later erase counts.
  return drawn != std::string::npos && err.find("\r\033[K", drawn + 1) != std::string::npos;
}

TEST_F(ProgressCommandTest, EveryLongStepShowsAndClearsOnATerminalOnly) {
  // The demo has to run first: it makes the d/demo.qln that the gltf and preview cases read.
  ASSERT_EQ(RunOrvelle({"demo", Path("d")}).status, 0);
  Scene("grid.obj", StripObj());
  const std::string qln = Path("d/demo.qln");
  struct Case {
    std::vector<std::string> args;
    std::string line;  // how the step's progress line begins
    bool percent;      // whether it counts
  };
  const std::vector<Case> cases = {
      {{"info", "grid.obj"}, "orvelle: loading grid.obj", true},
      {{"qln", "grid.obj", "grid", "-o", "g.qln"}, "orvelle: loading grid.obj", true},
      {{"gltf", qln, "-o", "d.glb"}, "orvelle: converting to d.glb", false},
      {{"preview", qln, "-o", "d.png", "--size", "64x48"}, "orvelle: rendering d.png", false},
  };
  for (const Case& c : cases) {
    const std::string what = c.args[0];
    const CommandRun terminal = RunOrvelleOnTerminal(c.args, dir.string());
    EXPECT_EQ(terminal.status, 0) << what << terminal.err;
    EXPECT_TRUE(HasLine(terminal.err, c.line)) << what << terminal.err;
    // Only a true value is checked; a step marked false may show a percentage without failing.
    if (c.percent) {
      EXPECT_NE(terminal.err.find("%\033[K"), std::string::npos) << terminal.err;
    }
    EXPECT_TRUE(EndsCleared(terminal.err, c.line)) << what << terminal.err;
    // Quiet, or not a terminal: no progress at all.
    std::vector<std::string> quiet = c.args;
    quiet.insert(quiet.begin(), "-q");
    const CommandRun silenced = RunOrvelleOnTerminal(quiet, dir.string());
    EXPECT_EQ(silenced.status, 0) << what;
    EXPECT_EQ(silenced.err, "") << what;
    const CommandRun piped = RunOrvelle(c.args, dir.string());
    EXPECT_EQ(piped.status, 0) << what;
    // Looser than the quiet check: other text on standard error would pass here, but nothing with
    // the command's prefix.
    EXPECT_EQ(piped.err.find("orvelle: "), std::string::npos) << what << piped.err;
  }
}

TEST_F(ProgressCommandTest, QuietSilencesWarningsButNotErrors) {
  Scene("grid.obj", StripObj());
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // what standard error holds a part of; empty: nothing at all
  };
  const std::vector<Case> cases = {
      {{"vue", "grid.obj", "grid", "-o", "a.vue", "--start", "5", "--end", "2"}, 0, ""},
      {{"vue", "grid.obj", "grid", "-q", "-o", "b.vue", "--start", "5", "--end", "2"}, 0, ""},
      {{"-q", "vue", "grid.obj", "Nobody", "-o", "c.vue"}, 2, "no node is named \"Nobody\""},
      {{"-q", "info", "missing.obj"}, 2, "missing.obj"},
  };
  // Without -q the first warns.
  const CommandRun loud = RunOrvelle(cases[0].args, dir.string());
  EXPECT_EQ(loud.status, 0) << loud.err;
  EXPECT_NE(loud.err.find("orvelle: warning: --start 5 is after --end 2"), std::string::npos)
      << loud.err;
  // Starts at 1 because case 0 has no -q and was run above, where it must warn.
  for (size_t i = 1; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const CommandRun run = RunOrvelle(c.args, dir.string());
    EXPECT_EQ(run.status, c.status) << i << run.err;
    // Empty needs its own branch, since find("") succeeds on any string and would let a stray
    // warning through.
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "") << i;
    } else {
      EXPECT_NE(run.err.find("orvelle: "), std::string::npos) << i << run.err;
      EXPECT_NE(run.err.find(c.err), std::string::npos) << i << run.err;
    }
  }
}

}  // namespace
