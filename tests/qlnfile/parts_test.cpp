#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text_parts.h"
#include "check/qln_checker.h"
#include "host/sim/work_threads.h"
#include "paramfile/number_text.h"
#include "paramfile/parameter_block.h"
#include "qlnfile/qln_file.h"

namespace {

constexpr int kVertices = 30000;  // about 3 MB of vertex lines: several parts of the text

// A sound QLN file of one node and one surface whose vertex k has position (k, 2k, 0.5) in the
// file's axes, as the export writes it (CR LF line ends).
std::string LargeQln() {
  std::string text =
      "[Materials]\nNumberOfMaterials=1\n[Material - 0]\nTextureMap=a.bmp\n[Object Hierarchy]\n"
      "Grid,NONE,1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,"
      "1.000000,0.000000,0.000000,0.000000\n[LOD Information]\nNumberOfLOD=1\n[LOD 0]\n"
      "NumberOfSurfaces=1\n[LOD 0 - Surface 0]\nNumberOfVertices=" +
      std::to_string(kVertices) + "\nNumberOfFaces=" + std::to_string(kVertices - 2) +
      "\nNumberOfMaterials=1\nMaterial#0=0\n[LOD 0 - Surface 0 - Vertices]\n";
  for (int k = 0; k < kVertices; ++k) {
    AppendFixed6(text, static_cast<float>(k));
    text += ',';
    AppendFixed6(text, static_cast<float>(2 * k));
    text +=
        ",0.500000,0.000000,0.000000,1.000000,0.250000,0.750000,0.000000,"
        "1.000000,1.000000,1.000000,0.500000,0.500000,0.500000\n";
  }
  text += "[LOD 0 - Surface 0 - Faces]\n";
  for (int k = 0; k + 2 < kVertices; ++k) {
    text += std::to_string(k) + "," + std::to_string(k + 2) + "," + std::to_string(k + 1) + "\n";
  }
  text += "[LOD 0 - Surface 0 - Object Pointer List]\n0," + std::to_string(kVertices) + "\n";
  std::string bytes;
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

// The 1-based line of the file that holds vertex k.
int64_t VertexLine(int k) { return 17 + k; }

// Replaces the first field of vertex k's line with text.
void BreakVertex(std::string& bytes, int k, const std::string& text) {
  size_t at = 0;
  for (int64_t line = 1; line < VertexLine(k); ++line) at = bytes.find('\n', at) + 1;
  bytes.replace(at, bytes.find(',', at) - at, text);
}

std::string WriteFile(const std::string& bytes) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("parts_test_" + std::to_string(::getpid()) + ".qln"))
                               .string();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return path;
}

std::vector<std::string> Formatted(const std::vector<QlnProblem>& problems) {
  std::vector<std::string> lines;
  for (const QlnProblem& problem : problems) lines.push_back(FormatQlnProblem(problem));
  return lines;
}

class PartsTest : public ::testing::Test {
 protected:
  void TearDown() override { sim::SetWorkThreads(0); }
};

TEST_F(PartsTest, SplitLinesCoversABlockOnceInOrder) {
  const std::string text = "a\nbb\nccc\ndddd\neeeee\nf";
  const TextParts parts = CutTextParts(text, 4);
  // Lines from "bb" (line 1, offset 2), five of them.
  const std::vector<LineRange> ranges = SplitLines(parts, 2, 1, 5);
  ASSERT_GT(ranges.size(), 1u);
  int64_t next = 0;
  for (const LineRange& range : ranges) {
    EXPECT_EQ(range.first, next);
    EXPECT_EQ(LineAtOffset(parts, text, range.offset), 1 + range.first);
    next += range.count;
  }
  EXPECT_EQ(next, 5);
  EXPECT_TRUE(SplitLines(parts, 2, 1, 0).empty());
}

TEST_F(PartsTest, ReadsEveryVertexAcrossParts) {
  const std::string bytes = LargeQln();
  ASSERT_GT(bytes.size(), 2 * kTextPartBytes);
  const std::string path = WriteFile(bytes);
  QlnFile file;
  std::vector<ReadError> errors;
  ASSERT_TRUE(ReadQlnFile(path, file, errors)) << (errors.empty() ? "" : errors[0].reason);
  ASSERT_EQ(file.surfaces.size(), 1u);
  const QlnSurface& surface = file.surfaces[0];
  ASSERT_EQ(surface.vertices.size(), static_cast<size_t>(kVertices));
  ASSERT_EQ(surface.faces.size(), static_cast<size_t>(kVertices - 2));
  for (int k = 0; k < kVertices; ++k) {
    ASSERT_EQ(surface.vertices[static_cast<size_t>(k)].position[0], static_cast<float>(k));
    ASSERT_EQ(surface.vertices[static_cast<size_t>(k)].position[1], static_cast<float>(2 * k));
  }
  for (int k = 0; k + 2 < kVertices; ++k) {
    ASSERT_EQ(surface.faces[static_cast<size_t>(k)].vertex[1], k + 2);
  }
  std::filesystem::remove(path);
}

// Faults in several parts: found in file order, the same with one thread as with many, and the
// read names the first of them.
TEST_F(PartsTest, FindingsAreInFileOrderWhateverTheThreads) {
  std::string bytes = LargeQln();
  const std::vector<int> broken = {25000, 3, 14000, 29999};
  for (int k : broken) BreakVertex(bytes, k, "x");
  const std::string path = WriteFile(bytes);

  sim::SetWorkThreads(1);
  const std::vector<std::string> alone = Formatted(CheckQlnText(bytes));
  sim::SetWorkThreads(8);
  const std::vector<std::string> many = Formatted(CheckQlnText(bytes));
  EXPECT_EQ(many, alone);
  ASSERT_EQ(many.size(), broken.size());
  for (size_t i = 0; i < many.size(); ++i) {
    const int k = std::vector<int>{3, 14000, 25000, 29999}[i];
    EXPECT_EQ(many[i].rfind("line " + std::to_string(VertexLine(k)) + " [", 0), 0u) << many[i];
  }
  // The limit counts across parts: the first two, then the note that checking stopped.
  const std::vector<std::string> limited = Formatted(CheckQlnText(bytes, 2));
  ASSERT_EQ(limited.size(), 3u);
  EXPECT_EQ(limited[1], many[1]);
  EXPECT_EQ(limited[2], "too many problems; checking stopped");

  QlnFile file;
  std::vector<ReadError> errors;
  EXPECT_FALSE(ReadQlnFile(path, file, errors));
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].line, VertexLine(3));
  std::filesystem::remove(path);
}

// A sound QLN file of many small surfaces (one triangle each, CR LF line ends), but for faults
// spread over the surfaces: checked in runs on work items.
std::string ManySurfacesQln(int surfaces) {
  std::string text =
      "[Materials]\nNumberOfMaterials=1\n[Material - 0]\nTextureMap=a.bmp\n[Object Hierarchy]\n"
      "Grid,NONE,1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,"
      "1.000000,0.000000,0.000000,0.000000\n[LOD Information]\nNumberOfLOD=1\n[LOD 0]\n"
      "NumberOfSurfaces=" +
      std::to_string(surfaces) + "\n";
  const std::string vertex =
      "0.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,"
      "1.000000,1.000000,1.000000,0.500000,0.500000,0.500000\n";
  for (int s = 0; s < surfaces; ++s) {
    const std::string name = "[LOD 0 - Surface " + std::to_string(s);
    text += name + "]\nNumberOfVertices=3\nNumberOfFaces=" + (s % 89 == 7 ? "2" : "1") +
            "\nNumberOfMaterials=1\nMaterial#0=" + (s % 211 == 9 ? "4" : "0") + "\n";
    if (s % 101 == 3) text += "Odd=1\n";
    text +=
        name + " - Vertices]\n" + vertex + (s % 97 == 5 ? "x" + vertex.substr(8) : vertex) + vertex;
    text += name + " - Faces]\n" + (s % 103 == 11 ? "0,3,1\n" : "0,2,1\n");
    text += name + " - Object Pointer List]\n0,3\n";
  }
  std::string bytes;
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

// Many surfaces in runs side by side: the problems those of one checker going through them in
// order, the same with one thread as with many, and the limit counts across runs.
TEST_F(PartsTest, SurfacesInRunsFindWhatOneCheckerFindsInOrder) {
  const std::string bytes = ManySurfacesQln(12000);
  sim::SetWorkThreads(1);
  const std::vector<std::string> alone = Formatted(CheckQlnText(bytes, 100000));
  sim::SetWorkThreads(8);
  const std::vector<std::string> many = Formatted(CheckQlnText(bytes, 100000));
  EXPECT_EQ(many, alone);
  // With the index a reader made already, the same.
  ParameterBlock index;
  index.OpenForInput(TextOfBytes(bytes), 0);
  EXPECT_EQ(Formatted(CheckQlnText(bytes, index, 100000)), many);
  // Faults of five kinds, each every hundred or so surfaces.
  ASSERT_GT(many.size(), 500u);
  // The last of them lies in the last run of surfaces (the file has about 156,000 lines).
  EXPECT_GT(std::stoll(many.back().substr(5)), 150000) << many.back();
  for (size_t limit : {size_t{1}, size_t{7}, size_t{300}}) {
    std::vector<std::string> expected(many.begin(), many.begin() + static_cast<long>(limit));
    expected.push_back("too many problems; checking stopped");
    EXPECT_EQ(Formatted(CheckQlnText(bytes, limit)), expected) << limit;
  }
}

}  // namespace
