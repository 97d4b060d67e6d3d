/*
 * Runs the QLN checker over files written to a temporary directory and compares the problems it
 * reports with exact texts, line numbers included. Most tests start from one exported scene held
 * as line-feed text, edit it as a list of lines, join it again, restore the carriage returns and
 * write it out for the checker. Since the expected texts quote fixed line numbers and counts, they
 * depend on the scene built here and on the layout the exporter gives it. The last test needs no
 * file: it compares the checker's line-end routine with a simple loop over generated texts.
 */
#include "check/qln_checker.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/byte_search.h"
#include "host/sim/scene.h"
#include "tests/qln/qln_test_support.h"

namespace {

// A sound export of two nodes with two surfaces, as LF text.
std::string SoundText() {
  // Root and Child share wood, so surface 0 holds 4 + 3 = 7 vertices and 2 + 1 = 3 faces, with
  // Root's vertices at 0 to 3 and Child's at 4 to 6. Other alone uses metal and gets surface 1.
  // The spoilt cases below quote these numbers, so a change to a mesh, a material or the order of
  // nodes changes their expected texts too.
  sim::Scene scene;
  sim::Material& wood = scene.AddMaterial("Wood").Map(ID_DI, "wood.bmp").Transparency(0.5f);
  sim::Material& metal = scene.AddMaterial("Metal").Map(ID_SP, "shine.bmp");
  sim::Node& root = scene.AddNode("Root");
  root.MeshObject()
      .Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}})
      .Faces({{0, 1, 2}, {1, 3, 2}});
  root.Material(&wood);
  sim::Node& child = scene.AddNode("Child", &root);
  qlntest::OneTriangle(child);
  child.Material(&wood);
  sim::Node& other = scene.AddNode("Other", &root);
  qlntest::OneTriangle(other);
  other.Material(&metal);
  std::string path = qlntest::TempDir() + "/sound.qln";
  qlntest::ExportAndCheck(scene, &root, path);
  std::string text;
  // Carriage returns are dropped so that whole lines can be compared and edited without a trailing
  // one; the tests put them back before writing.
  for (char c : qlntest::ReadBytes(path)) {
    if (c != '\r') text += c;
  }
  return text;
}

// A final line feed yields no extra empty line, so for text that ends in one, Join gives back
// exactly what was split here.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Finds the first line equal to the whole text, not one that merely contains it. Thus
// "NumberOfMaterials=1" skips the file's count of 2 and lands in surface 0. The index counts from
// 0, while the checker's line numbers count from 1. An absent line marks the test failed but does
// not stop it; the caller goes on with index 0.
size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == line) return i;
  }
  ADD_FAILURE() << "no line " << line;
  return 0;
}

// The baseline for the spoilt cases: the text, stripped of carriage returns and given them back,
// must pass without a problem, so what the checker reports there comes from the edit.
TEST(QlnChecker, SoundExportHasNoProblems) {
  std::string path = qlntest::TempDir() + "/again.qln";
  qlntest::WriteBytes(path, qlntest::CrLf(SoundText()));
  EXPECT_TRUE(qlntest::CheckerProblems(path).empty());
}

// Each fault a reader would trip over is found, with its block and line.
TEST(QlnChecker, FindsEachFaultWithItsPlace) {
  const std::string sound = SoundText();
  // One edit of the sound text and one problem it must cause. The edit works in place on a copy of
  // the lines.
  struct Case {
    const char* title;
    std::function<void(std::vector<std::string>&)> spoil;
    std::string expected;  // a problem line that must be among those found
  };
  using L = std::vector<std::string>;
  const std::vector<Case> cases = {
      {"vertex line missing",
       [](L& l) { l.erase(l.begin() + IndexOf(l, "[LOD 0 - Surface 0 - Vertices]") + 1); },
       "line 19 [LOD 0 - Surface 0]: \"NumberOfVertices\" is 7 but \"LOD 0 - Surface 0 - "
       "Vertices\" has 6 lines"},
      {"face index out of range",
       [](L& l) { l[IndexOf(l, "[LOD 0 - Surface 0 - Faces]") + 1] = "0,99,1"; },
       "line 32 [LOD 0 - Surface 0 - Faces]: vertex index 99 outside 0 to 6"},
      {"face across two nodes",
       [](L& l) { l[IndexOf(l, "[LOD 0 - Surface 0 - Faces]") + 1] = "0,6,1"; },
       "line 32 [LOD 0 - Surface 0 - Faces]: face joins vertices of different nodes"},
      {"material index naming no block",
       [](L& l) { l[IndexOf(l, "Material#0=0")] = "Material#0=5"; },
       "line 22 [LOD 0 - Surface 0]: \"Material#0\" names material 5, which does not exist"},
      {"missing material block",
       [](L& l) {
         // The block is its header and three entries. The count in "[Materials]" stays 2, so
         // material 1 is still expected.
         size_t at = IndexOf(l, "[Material - 1]");
         l.erase(l.begin() + at, l.begin() + at + 4);
       },
       "[Material - 1]: missing block"},
      {"blocks out of order",
       [](L& l) {
         size_t at = IndexOf(l, "[LOD Information]");
         std::swap(l[at], l[at + 2]);
         std::swap(l[at + 1], l[at + 3]);
       },
       "line 16 [LOD Information]: block out of order: it belongs before \"LOD 0\""},
      {"pointer runs not adding up",
       [](L& l) { l[IndexOf(l, "[LOD 0 - Surface 0 - Object Pointer List]") + 3] = "7,1"; },
       "[LOD 0 - Surface 0 - Object Pointer List]: the runs add up to 8 vertices, not 7"},
      {"pointer run not following",
       [](L& l) { l[IndexOf(l, "[LOD 0 - Surface 0 - Object Pointer List]") + 2] = "5,0"; },
       "line 37 [LOD 0 - Surface 0 - Object Pointer List]: first vertex 5 does not follow the run "
       "before (4)"},
      {"pointer list short of a node",
       [](L& l) { l.erase(l.begin() + IndexOf(l, "[LOD 0 - Surface 1]") - 1); },
       "[LOD 0 - Surface 0 - Object Pointer List]: 2 pointer lines for 3 hierarchy lines"},
      {"hierarchy line short of a field",
       [](L& l) { l[IndexOf(l, "[Object Hierarchy]") + 2] = "Child,Root,1.000000"; },
       "line 12 [Object Hierarchy]: hierarchy line with 3 fields, not 14"},
      {"hierarchy parent not above",
       [](L& l) {
         // "Child,Root" is ten characters long, so exactly the name and parent are replaced and
         // the twelve transform values stay.
         std::string& line = l[IndexOf(l, "[Object Hierarchy]") + 2];
         line.replace(0, 10, "Child,Nope");
       },
       "line 12 [Object Hierarchy]: parent \"Nope\" is no node above this line"},
      {"vertex line of 14 fields",
       [](L& l) {
         // Cutting at the last comma removes one field, leaving 14 of 15.
         std::string& line = l[IndexOf(l, "[LOD 0 - Surface 1 - Vertices]") + 1];
         line = line.substr(0, line.rfind(','));
       },
       "line 45 [LOD 0 - Surface 1 - Vertices]: vertex line with 14 fields, not 15"},
      {"number not as %f writes it",
       [](L& l) {
         std::string& line = l[IndexOf(l, "[LOD 0 - Surface 1 - Vertices]") + 1];
         line = "1.5" + line.substr(line.find(','));
       },
       "line 45 [LOD 0 - Surface 1 - Vertices]: value \"1.5\" is not a number as %f writes it"},
      {"normal that is not a finite number",
       [](L& l) {
         std::string& line = l[IndexOf(l, "[LOD 0 - Surface 1 - Vertices]") + 1];
         size_t at = 0;
         // After three rounds the position is just past the third comma, so the fourth field is
         // the one replaced.
         for (int i = 0; i < 3; ++i) at = line.find(',', at) + 1;
         line = line.substr(0, at) + "-nan" + line.substr(line.find(',', at));
       },
       "line 45 [LOD 0 - Surface 1 - Vertices]: value \"-nan\" is not a finite number"},
      {"transform value that is not a finite number",
       [](L& l) {
         std::string& line = l[IndexOf(l, "[Object Hierarchy]") + 1];
         line = line.substr(0, line.rfind(',') + 1) + "inf";
       },
       "line 11 [Object Hierarchy]: transform value \"inf\" is not a finite number"},
      {"repeated block",
       [](L& l) {
         l.insert(l.end(), {"[Materials]", "NumberOfMaterials=2"});
       },
       "line 54 [Materials]: block repeated; a reader reaches only the first"},
      {"name in other case", [](L& l) { l[IndexOf(l, "[LOD 0]")] = "[lod 0]"; },
       "line 16 [lod 0]: block name differs in letter case from \"LOD 0\""},
      {"text before the first block", [](L& l) { l.insert(l.begin(), "hello"); },
       "line 1: lines before the first block belong to no block"},
      {"unknown key", [](L& l) { l.insert(l.begin() + IndexOf(l, "NumberOfLOD=1") + 1, "Foo=1"); },
       "line 16 [LOD Information]: unexpected key \"Foo\""},
      {"count that is no number",
       [](L& l) { l[IndexOf(l, "NumberOfFaces=3")] = "NumberOfFaces=three"; },
       "line 20 [LOD 0 - Surface 0]: \"NumberOfFaces\" is \"three\", not an integer of at least 0"},
      {"file cut short", [](L& l) { l.resize(IndexOf(l, "[LOD 0 - Surface 1 - Vertices]") + 2); },
       "[LOD 0 - Surface 1 - Faces]: missing block"},
      {"LOD count not 1", [](L& l) { l[IndexOf(l, "NumberOfLOD=1")] = "NumberOfLOD=2"; },
       "line 15 [LOD Information]: \"NumberOfLOD\" is not 1"},
      // Counts no file can meet are reported, not searched for block by block or key by key.
      {"material count beyond the file",
       [](L& l) { l[IndexOf(l, "NumberOfMaterials=2")] = "NumberOfMaterials=2000000000"; },
       "line 2 [Materials]: \"NumberOfMaterials\" is 2000000000 but the file has only 14 blocks"},
      {"surface count beyond the file",
       [](L& l) { l[IndexOf(l, "NumberOfSurfaces=2")] = "NumberOfSurfaces=2147483647"; },
       "line 17 [LOD 0]: \"NumberOfSurfaces\" is 2147483647 but the file has only 14 blocks"},
      {"index count beyond the block",
       [](L& l) { l[IndexOf(l, "NumberOfMaterials=1")] = "NumberOfMaterials=2000000000"; },
       "line 21 [LOD 0 - Surface 0]: \"NumberOfMaterials\" is 2000000000 but the block has only 4 "
       "entry lines"},
  };
  std::string path = qlntest::TempDir() + "/spoilt.qln";
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so edits do not add up from one case to the next.
    std::vector<std::string> lines = Lines(sound);
    c.spoil(lines);
    qlntest::WriteBytes(path, qlntest::CrLf(Join(lines)));
    std::vector<std::string> problems = qlntest::CheckerProblems(path);
    std::string all;
    for (const std::string& p : problems) all += "  " + p + "\n";
    // Only membership is asked for, since one edit can break several rules: the run 5,0 starts at
    // the wrong vertex and also spoils the sum of the runs.
    EXPECT_NE(std::find(problems.begin(), problems.end(), c.expected), problems.end())
        << c.title << ": expected\n  " << c.expected << "\nfound\n"
        << all;
  }
}

// Whole lists are compared here, so a wrong line end must give a single problem: one summary with
// a count when every line lacks its carriage return, not one report per line.
TEST(QlnChecker, LineEndsMustBeCarriageReturnAndLineFeed) {
  std::string path = qlntest::TempDir() + "/lf.qln";
  std::string text = SoundText();
  qlntest::WriteBytes(path, text);
  EXPECT_EQ(qlntest::CheckerProblems(path),
            std::vector<std::string>{"line 1: " + std::to_string(Lines(text).size()) +
                                     " lines end in a line feed without a carriage return, the "
                                     "first here"});
  // Taking off the last two bytes removes just the final carriage return and line feed.
  qlntest::WriteBytes(path, qlntest::CrLf(text).substr(0, qlntest::CrLf(text).size() - 2));
  EXPECT_EQ(qlntest::CheckerProblems(path),
            std::vector<std::string>{"line " + std::to_string(Lines(text).size()) +
                                     ": the last line has no line end"});
}

TEST(QlnChecker, FileThatCannotBeOpenedIsOneProblem) {
  std::string path = qlntest::TempDir() + "/absent.qln";
  EXPECT_EQ(qlntest::CheckerProblems(path), std::vector<std::string>{"cannot open " + path});
}

// A surface header may list any number of material indices: each is looked up once, and a bad
// one far down is found on its own line.
TEST(QlnChecker, SurfaceWithManyMaterialIndicesIsCheckedWhole) {
  const int count = 8000;  // below the entry lines kept per block, so the line is exact
  std::string text =
      "[Materials]\nNumberOfMaterials=1\n[Material - 0]\nTextureMap=a.bmp\n[Object Hierarchy]\n"
      "A,NONE";
  // Name, parent and twelve numbers make the 14 fields a hierarchy line needs.
  for (int i = 0; i < 12; ++i) text += ",0.000000";
  text +=
      "\n[LOD Information]\nNumberOfLOD=1\n[LOD 0]\nNumberOfSurfaces=1\n[LOD 0 - Surface 0]\n"
      "NumberOfVertices=0\nNumberOfFaces=0\nNumberOfMaterials=" +
      std::to_string(count) + "\n";
  for (int k = 0; k < count; ++k) {
    text += "Material#" + std::to_string(k) + "=" + (k == count - 1 ? "7" : "0") + "\n";
  }
  // Empty vertex and face blocks agree with the counts of 0, and the single run 0,0 answers the
  // single hierarchy line, which leaves the bad index as the only problem.
  text +=
      "[LOD 0 - Surface 0 - Vertices]\n[LOD 0 - Surface 0 - Faces]\n"
      "[LOD 0 - Surface 0 - Object Pointer List]\n0,0\n";
  std::string path = qlntest::TempDir() + "/indices.qln";
  qlntest::WriteBytes(path, qlntest::CrLf(text));
  // Line 15 holds Material#0.
  EXPECT_EQ(qlntest::CheckerProblems(path),
            std::vector<std::string>{
                "line " + std::to_string(15 + count - 1) + " [LOD 0 - Surface 0]: \"Material#" +
                std::to_string(count - 1) + "\" names material 7, which does not exist"});
}

TEST(QlnChecker, StopsAfterTheProblemLimit) {
  std::string text = SoundText();
  std::vector<std::string> lines = Lines(text);
  // Fifty unknown blocks give far more problems than the limit of 10 passed below. The result is
  // those 10 and one closing message, hence 11.
  for (int i = 0; i < 50; ++i) lines.push_back("[Extra " + std::to_string(i) + "]");
  std::string path = qlntest::TempDir() + "/many.qln";
  qlntest::WriteBytes(path, qlntest::CrLf(Join(lines)));
  std::vector<QlnProblem> problems = CheckQlnFile(path, 10);
  ASSERT_EQ(problems.size(), 11u);
  EXPECT_EQ(problems.back().message, "too many problems; checking stopped");
}

// The checker's quick test of a part's line ends against a plain scan, over texts of carriage
// returns, line feeds and other bytes, of every length around its 16-byte steps and from every
// offset within them.
TEST(QlnChecker, LineEndPairTestAgreesWithAPlainScan) {
  // True when a line feed stands exactly where the byte before is a carriage return. A feed at the
  // very start and a carriage return at the very end both fail; empty text passes.
  auto plain = [](std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
      const bool feed = text[i] == '\n', afterReturn = i > 0 && text[i - 1] == '\r';
      if (feed != afterReturn) return false;
    }
    return text.empty() || text.back() != '\r';
  };
  // The fixed seed produces the same texts on every run, so a failure can be repeated.
  std::mt19937 random(31);
  int pairs = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text(static_cast<size_t>(random() % 70), 'a');
    for (char& c : text) {
      const unsigned pick = random() % 40;
      // The 0xFF byte brings in a value with its high bit set, neither line-end byte nor plain
      // letter.
      c = pick == 0 ? '\r' : pick == 1 ? '\n' : pick == 2 ? '\xff' : 'a';
    }
    // Mostly sound line ends, now and then one broken.
    for (size_t at = random() % 20; at + 1 < text.size(); at += 2 + random() % 30) {
      text[at] = '\r';
      text[at + 1] = '\n';
    }
    const size_t from = random() % 17;
    // The offset of 0 to 16 is capped at the length because substr throws beyond the end. A cut
    // can fall inside a pair, so the view then starts with a bare line feed.
    const std::string_view view = std::string_view(text).substr(std::min(from, text.size()));
    const bool expected = plain(view);
    pairs += expected;
    ASSERT_EQ(LineEndsArePairs(view.data(), view.data() + view.size()), expected)
        << ::testing::PrintToString(std::string(view));
  }
  // Both answers must come up in more than a tenth of the 20000 texts; otherwise a routine with
  // one constant answer could nearly pass unnoticed.
  EXPECT_GT(pairs, 2000);
  EXPECT_LT(pairs, 18000);
}

}  // namespace
