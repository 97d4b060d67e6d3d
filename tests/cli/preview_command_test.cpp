// `orvelle preview` on the whole road: JSON scene -> `orvelle qln` (and `orvelle vue`) -> PNG,
// with no display. Pixels are compared with tolerances, not golden bytes: the software renderer
// may round differently from machine to machine.

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "preview/draw_scene.h"
#include "preview/preview.h"
#include "qlnfile/qln_file.h"
#include "tests/cli/command_runner.h"

namespace {

using Rgb = std::array<int, 3>;

// A cube of side 2 around (x, y, z), 12 triangles counter-clockwise from outside, two per side;
// smoothing gives the word of each side (one word for all: one group).
std::string Cube(float x, float y, float z, const std::vector<unsigned>& sideSmoothing,
                 float side = 2) {
  std::string vertices, smoothing;
  for (int i = 0; i < 8; ++i) {
    const float h = side / 2;
    vertices += (i ? ", [" : "[") + std::to_string(x + ((i & 1) ? h : -h)) + ", " +
                std::to_string(y + ((i & 2) ? h : -h)) + ", " +
                std::to_string(z + ((i & 4) ? h : -h)) + "]";
  }
  for (int s = 0; s < 6; ++s) {
    const unsigned word = sideSmoothing[sideSmoothing.size() == 1 ? 0 : s];
    smoothing += (s ? ", " : "") + std::to_string(word) + ", " + std::to_string(word);
  }
  return R"({"type": "mesh", "vertices": [)" + vertices + R"(],
    "faces": [[0, 2, 3], [0, 3, 1], [4, 5, 7], [4, 7, 6], [0, 1, 5], [0, 5, 4],
              [2, 6, 7], [2, 7, 3], [0, 4, 6], [0, 6, 2], [1, 3, 7], [1, 7, 5]],
    "smoothing": [)" +
         smoothing + "]}";
}

std::string BoxScene(const std::vector<unsigned>& sideSmoothing) {
  return R"({"materials": [{"name": "Grey", "diffuse": [0.8, 0.8, 0.8]}],
  "nodes": [{"name": "Box", "material": "Grey", "object": )" +
         Cube(0, 0, 0, sideSmoothing) + "}]}";
}

Image ReadPng(const std::string& path) {
  Image image;
  std::string error;
  EXPECT_TRUE(LoadImageFile(path, &image, &error)) << path << ": " << error;
  return image;
}

Rgb Pixel(const Image& image, int x, int y) {
  const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
  return {p[0], p[1], p[2]};
}

bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  }
  return true;
}

const Rgb BACKGROUND = {64, 64, 72};  // the default

class PreviewCommand : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // Headless means headless: nothing may lean on a display.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }

  // The scene exported from its node `node` to name.qln.
  std::string Export(const std::string& name, const std::string& scene,
                     const std::string& node = "Box") {
    const std::string qln = Path(name + ".qln");
    const CommandRun run = RunOrvelle({"qln", Scene(name + ".json", scene), node, "-o", qln});
    EXPECT_EQ(run.status, 0) << run.err;
    return qln;
  }

  Image Preview(const std::vector<std::string>& args, std::string* err = nullptr) {
    std::vector<std::string> all = {"preview"};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"-o", Path("out.png")});
    const CommandRun run = RunOrvelle(all);
    EXPECT_EQ(run.status, 0) << run.err;
    if (err) *err = run.err;
    return ReadPng(Path("out.png"));
  }
};

// Whether the pixel is one of a side's own, not one that edges blend: its four neighbours agree.
bool Inside(const Image& image, int x, int y) {
  if (x == 0 || y == 0 || x + 1 == image.width || y + 1 == image.height) return false;
  const Rgb p = Pixel(image, x, y);
  return Near(Pixel(image, x - 1, y), p, 2) && Near(Pixel(image, x + 1, y), p, 2) &&
         Near(Pixel(image, x, y - 1), p, 2) && Near(Pixel(image, x, y + 1), p, 2);
}

// Distinct shades inside the sides (not background, not where edges blend), in steps of 6.
int Shades(const Image& image, int yLimit) {
  std::vector<bool> seen(256 / 6 + 1);
  int distinct = 0;
  for (int y = 0; y < yLimit; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgb p = Pixel(image, x, y);
      if (Near(p, BACKGROUND, 2) || p[0] != p[1] || !Inside(image, x, y)) continue;
      distinct += !seen[p[0] / 6];
      seen[p[0] / 6] = true;
    }
  }
  return distinct;
}

int CountNear(const Image& image, const Rgb& color, int yLimit) {
  int n = 0;
  for (int y = 0; y < yLimit; ++y)
    for (int x = 0; x < image.width; ++x) n += Near(Pixel(image, x, y), color, 40);
  return n;
}

TEST_F(PreviewCommand, SixSmoothingGroupsAreFlatSidesWithSeamsOneGroupIsSmoothWithout) {
  const std::string six = Export("six", BoxScene({1, 2, 4, 8, 16, 32}));
  const std::string one = Export("one", BoxScene({1}));
  const Rgb yellow = [] {
    const auto c = SeamColor(SeamCause::SMOOTHING);
    return Rgb{c[0], c[1], c[2]};
  }();
  // The legend takes the bottom-left corner; the box is judged above it.
  const int above = 240 - 60;

  const Image sixPlain = Preview({six, "--size", "320x240"});
  const Image onePlain = Preview({one, "--size", "320x240"});
  EXPECT_LE(Shades(sixPlain, 240), 6);  // three visible sides, each one shade (maybe split)
  EXPECT_GE(Shades(onePlain, 240), 15);

  const Image sixSeams = Preview({six, "--size", "320x240", "--seams"});
  const Image oneSeams = Preview({one, "--size", "320x240", "--seams"});
  EXPECT_GT(CountNear(sixSeams, yellow, above), 9 * 40);  // nine visible edges, 2 pixels wide
  EXPECT_EQ(CountNear(oneSeams, yellow, above), 0);
  EXPECT_EQ(CountNear(sixPlain, yellow, above), 0);

  // The seams themselves: all 12 edges of the six-group box, by smoothing; none on the other.
  for (const auto& [path, expected] : {std::pair{six, 12}, {one, 0}}) {
    QlnFile file;
    std::vector<ReadError> errors;
    ASSERT_TRUE(ReadQlnFile(path, file, errors));
    std::vector<std::string> warnings;
    const std::vector<SeamEdge> seams = FindSeams(BuildDrawScene(file, path, &warnings));
    EXPECT_EQ(seams.size(), static_cast<size_t>(expected)) << path;
    for (const SeamEdge& s : seams) EXPECT_EQ(s.cause, SeamCause::SMOOTHING);
  }
}

// Base cube at the origin; red, green and blue markers on the host's +X, +Y and +Z.
std::string AxesScene() {
  return R"({"materials": [{"name": "Grey", "diffuse": [0.5, 0.5, 0.5]},
    {"name": "Red", "diffuse": [1, 0, 0]}, {"name": "Green", "diffuse": [0, 1, 0]},
    {"name": "Blue", "diffuse": [0, 0, 1]}],
  "nodes": [{"name": "Box", "material": "Grey", "object": )" +
         Cube(0, 0, 0, {1, 2, 4, 8, 16, 32}) + R"(, "children": [
    {"name": "X", "material": "Red", "object": )" +
         Cube(3, 0, 0, {1, 2, 4, 8, 16, 32}, 1) + R"(},
    {"name": "Y", "material": "Green", "object": )" +
         Cube(0, 3, 0, {1, 2, 4, 8, 16, 32}, 1) + R"(},
    {"name": "Z", "material": "Blue", "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 3]],
     "object": )" +
         Cube(0, 0, 0, {1, 2, 4, 8, 16, 32}, 1) + "}]}]}";
}

// Where pixels mostly of one channel lie, against the grey base at the origin: +x right, +y up.
bool Centroid(const Image& image, int channel, float* dx, float* dy) {
  double sum[2][2] = {}, n[2] = {};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgb p = Pixel(image, x, y);
      const bool grey = p[0] == p[1] && p[1] == p[2] && p[0] > 20;
      const bool marker = p[channel] >= 60 && p[(channel + 1) % 3] * 2 <= p[channel] &&
                          p[(channel + 2) % 3] * 2 <= p[channel];
      if (!grey && !marker) continue;
      sum[marker][0] += x;
      sum[marker][1] += y;
      ++n[marker];
    }
  }
  if (n[0] == 0 || n[1] == 0) return false;
  *dx = static_cast<float>(sum[1][0] / n[1] - sum[0][0] / n[0]);
  *dy = static_cast<float>(sum[0][1] / n[0] - sum[1][1] / n[1]);
  return true;
}

TEST_F(PreviewCommand, ViewsShowTheHostsAxesWhereADraughtsmanPutsThem) {
  // The Z marker sits 3 above the origin by its node's transform, so the hierarchy is in the test.
  const std::string qln = Export("axes", AxesScene());
  struct Case {
    const char* view;
    int rightChannel, rightSign;  // the marker seen on the right (sign +1) or left (-1)
    int upChannel, upSign;        // the marker seen above (+1) or below (-1)
  };
  const Case cases[] = {
      {"front", 0, +1, 2, +1}, {"back", 0, -1, 2, +1}, {"right", 1, +1, 2, +1},
      {"left", 1, -1, 2, +1},  {"top", 0, +1, 1, +1},  {"bottom", 0, +1, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    const Image image = Preview({qln, "--view", c.view, "--size", "96x96"});
    float dx = 0, dy = 0;
    ASSERT_TRUE(Centroid(image, c.rightChannel, &dx, &dy));
    EXPECT_GT(dx * c.rightSign, 15);
    EXPECT_LT(std::abs(dy), 6);
    ASSERT_TRUE(Centroid(image, c.upChannel, &dx, &dy));
    EXPECT_GT(dy * c.upSign, 15);
    EXPECT_LT(std::abs(dx), 6);
  }
  // The perspective view looks from the front right and above: +X to the right, +Z up, and the
  // top of the base seen (the Z marker stands above it).
  const Image persp = Preview({qln, "--size", "96x96"});
  float dx = 0, dy = 0;
  ASSERT_TRUE(Centroid(persp, 0, &dx, &dy));
  EXPECT_GT(dx, 10);
  ASSERT_TRUE(Centroid(persp, 2, &dx, &dy));
  EXPECT_GT(dy, 10);
}

}  // namespace

namespace {

// A green box whose material maps a texture by the name Checker.bmp, with v rising with the
// host's z: v = 1 along the top of every side, 0 along its bottom.
std::string TexturedScene() {
  std::string cube = Cube(0, 0, 0, {1, 2, 4, 8, 16, 32});
  cube.pop_back();
  std::string tverts;
  for (int i = 0; i < 8; ++i)
    tverts += std::string(i ? ", " : "") + "[" + ((i & 1) ? "1" : "0") + ", " +
              ((i & 4) ? "1" : "0") + ", 0]";
  const size_t faces = cube.find("\"faces\": ");
  const size_t end = cube.find("]],", faces);
  cube += ", \"tverts\": [" + tverts +
          "], \"tvFaces\": " + cube.substr(faces + 9, end + 2 - faces - 9) + "}";
  return R"({"materials": [{"name": "Green", "diffuse": [0, 1, 0],
    "maps": {"1": "C:\\maps\\Checker.bmp"}}],
  "nodes": [{"name": "Box", "material": "Green", "object": )" +
         cube + "}]}";
}

TEST_F(PreviewCommand, DiffuseTextureIsFoundBesideTheFileIgnoringCaseOrLeftOutWithAWarning) {
  const std::string qln = Export("tex", TexturedScene());
  const std::vector<std::string> args = {qln, "--view", "front", "--size", "48x48"};
  std::string err;
  Image image = Preview(args, &err);
  EXPECT_TRUE(Near(Pixel(image, 24, 24), {0, 255, 0}, 6));
  EXPECT_NE(err.find("warning: texture \"Checker.bmp\" is not next to the QLN file"),
            std::string::npos)
      << err;

  // Not an image: named, with the decoder's reason, and left out.
  WriteFileBytes(dir / "checker.bmp", "this is no bitmap");
  image = Preview(args, &err);
  EXPECT_TRUE(Near(Pixel(image, 24, 24), {0, 255, 0}, 6));
  EXPECT_NE(err.find("checker.bmp cannot be read"), std::string::npos) << err;
  std::filesystem::remove(dir / "checker.bmp");

  // Under another letter case, an image red in its top row and blue in its bottom one: the side
  // turned to the light shows it the right way up, unchanged by the light.
  const uint8_t redOverBlue[2 * 3] = {255, 0, 0, 0, 0, 255};
  ASSERT_TRUE(stbi_write_bmp(Path("CHECKER.BMP").c_str(), 1, 2, 3, redOverBlue));
  image = Preview(args, &err);
  EXPECT_TRUE(Near(Pixel(image, 24, 13), {255, 0, 0}, 8));
  EXPECT_TRUE(Near(Pixel(image, 24, 35), {0, 0, 255}, 8));
  EXPECT_EQ(err.find("warning"), std::string::npos) << err;
}

// Box from x = 0 at frame 0 to x = 20 at frame 2.
std::string MovingScene() {
  return R"({"materials": [{"name": "Grey", "diffuse": [0.5, 0.5, 0.5]}],
  "nodes": [{"name": "Box", "material": "Grey", "object": )" +
         Cube(0, 0, 0, {1}) + R"(,
    "keys": [{"frame": 0, "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 0]]},
             {"frame": 2, "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [20, 0, 0]]}]}]})";
}

TEST_F(PreviewCommand, SheetShowsEveryVueFrameFramedAlikeAndNumbered) {
  const std::string scene = Scene("moving.json", MovingScene());
  const std::string qln = Path("moving.qln"), vue = Path("moving.vue");
  ASSERT_EQ(RunOrvelle({"qln", scene, "Box", "-o", qln}).status, 0);
  ASSERT_EQ(RunOrvelle({"vue", scene, "Box", "-o", vue, "--end", "2"}).status, 0);

  const Image sheet =
      Preview({qln, "--vue", vue, "--sheet", "--view", "front", "--size", "240x80"});
  int columns = 0, rows = 0;
  ChooseSheetGrid(3, 240, 80, &columns, &rows);
  ASSERT_GE(columns * rows, 3);
  const int cw = 240 / columns, ch = 80 / rows;
  double previous = -1;
  for (int cell = 0; cell < 3; ++cell) {
    const int x0 = cell % columns * cw, y0 = cell / columns * ch;
    double sum = 0;
    int lit = 0, white = 0;
    for (int y = y0; y < y0 + ch; ++y) {
      for (int x = x0; x < x0 + cw; ++x) {
        const Rgb p = Pixel(sheet, x, y);
        if (Near(p, {255, 255, 255}, 10)) {
          white += y < y0 + 12 && x < x0 + 12;  // the frame number, top left
        } else if (!Near(p, BACKGROUND, 8) && p[0] > 90) {
          sum += x - x0;
          ++lit;
        }
      }
    }
    ASSERT_GT(lit, 0) << cell;
    EXPECT_GT(white, 0) << cell;
    EXPECT_GT(sum / lit, previous + 5) << cell;
    previous = sum / lit;
  }

  // One frame of it: the box at frame 2 stands right of the box at rest.
  const Image rest = Preview({qln, "--view", "front", "--size", "96x32"});
  const Image last =
      Preview({qln, "--vue", vue, "--frame", "2", "--view", "front", "--size", "96x32"});
  // Framed alone each fills its picture alike; placed by the VUE file it is the same box.
  EXPECT_TRUE(Near(Pixel(rest, 48, 16), Pixel(last, 48, 16), 6));
}

TEST_F(PreviewCommand, VueNodeThatTheFileLacksIsLeftOutWithAWarning) {
  const std::string qln = Export("box", BoxScene({1}));
  const std::string vue = Path("ghost.vue");
  WriteFileBytes(vue,
                 "FRAME 0\r\n"
                 "transform \"Ghost\" 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 "
                 "0.000000 0.000000 1.000000 5.000000 0.000000 0.000000\r\n"
                 "transform \"Box\" 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 "
                 "0.000000 0.000000 1.000000 0.000000 0.000000 0.000000\r\n");
  std::string err;
  const Image image = Preview({qln, "--vue", vue, "--size", "32x24"}, &err);
  EXPECT_EQ(image.width, 32);
  EXPECT_NE(err.find("warning: " + vue + ": node \"Ghost\" is not in the QLN file; left out"),
            std::string::npos)
      << err;
}

TEST_F(PreviewCommand, BackgroundTakesEveryColourForm) {
  const std::string qln = Export("box", BoxScene({1}));
  const std::pair<const char*, Rgb> cases[] = {
      {"#FF8000", {255, 128, 0}}, {"0080ff", {0, 128, 255}}, {"10,20,30", {10, 20, 30}},
      {"white", {255, 255, 255}}, {"grey", {128, 128, 128}},
  };
  for (const auto& [text, rgb] : cases) {
    SCOPED_TRACE(text);
    const Image image = Preview({qln, "--background", text, "--size", "16x12"});
    EXPECT_TRUE(Near(Pixel(image, 0, 0), rgb, 0));
  }
}

TEST_F(PreviewCommand, WhatCannotBeDrawnExitsTwoAndLeavesAnExistingPictureAsItWas) {
  const std::string qln = Export("box", BoxScene({1}));
  std::string text = ReadFileBytes(qln);
  const size_t at = text.find("NumberOfVertices=");
  ASSERT_NE(at, std::string::npos);
  text.insert(at + 17, "9");
  const std::string broken = Path("broken.qln");
  WriteFileBytes(broken, text);
  const std::string vue = Path("box.vue"), badVue = Path("bad.vue");
  ASSERT_EQ(RunOrvelle({"vue", Path("box.json"), "Box", "-o", vue}).status, 0);
  WriteFileBytes(badVue, "FRAME 0\r\ntransform \"Box\" 1 2\r\n");

  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{broken}, "broken.qln: not a QLN file that can be drawn"},
      {{Path("absent.qln")}, "absent.qln"},
      {{qln, "--vue", badVue}, "bad.vue: not a VUE file that can be read"},
      {{qln, "--view", "sideways"}, "--view sideways: not a view"},
      {{qln, "--size", "0x10"}, "--size 0x10"},
      {{qln, "--size", "640"}, "--size 640"},
      {{qln, "--size", "9000x10"}, "--size 9000x10"},
      {{qln, "--background", "mauve"}, "--background mauve"},
      {{qln, "--background", "1,2,256"}, "--background 1,2,256"},
      {{qln, "--background", "1,2"}, "--background 1,2"},
      {{qln, "--sheet"}, "--sheet needs --vue"},
      {{qln, "--frame", "0"}, "--frame needs --vue"},
      {{qln, "--vue", vue, "--start", "0"}, "choose the frames of a --sheet"},
      {{qln, "--vue", vue, "--frame", "1"}, "--frame 1: not a frame of"},
      {{qln, "--vue", vue, "--frame", "-1"}, "numbered from 0"},
      {{qln, "--vue", vue, "--sheet", "--end", "3"}, "--end 3: not a frame of"},
      {{qln, "--vue", vue, "--sheet", "--step", "0"}, "--step must be 1 or more"},
  };
  const std::string out = Path("out.png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    WriteFileBytes(out, "an earlier picture");
    std::vector<std::string> args = {"preview"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", out});
    const CommandRun run = RunOrvelle(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes(out), "an earlier picture");
  }
  // A folder that cannot be written to: nothing is left behind, the old picture stays.
  const CommandRun run = RunOrvelle({"preview", qln, "-o", Path("no/such/folder/out.png")});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("no/such/folder"), std::string::npos) << run.err;
  // Never a file the picture is drawn from: their names are no picture's.
  const std::string qlnBytes = ReadFileBytes(qln);
  for (const std::string& target : {qln, vue}) {
    const CommandRun refused =
        RunOrvelle({"preview", qln, "--vue", vue, "-o", target, "--size", "16x16"});
    EXPECT_EQ(refused.status, 2) << target;
    EXPECT_NE(refused.err.find(target + ": preview does not write"), std::string::npos)
        << refused.err;
  }
  EXPECT_EQ(ReadFileBytes(qln), qlnBytes);

  // Success replaces the picture, says so, and leaves no temporary file; a link stays a link to
  // the replaced picture.
  std::filesystem::create_symlink("out.png", dir / "link.png");
  const CommandRun done = RunOrvelle({"preview", qln, "-o", Path("link.png"), "--size", "16x16"});
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.out, "wrote " + Path("link.png") + "\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.png"));
  EXPECT_EQ(ReadPng(out).width, 16);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files += entry.path().filename().string().rfind(".orvelle", 0) == 0;
  EXPECT_EQ(files, 0);
}

// Names are written as the host holds them, empty ones too: a mesh below an unnamed helper has
// an empty parent field, and the helper an empty name. What the checker passes, the glTF writer
// and the preview read, whether the helper is in the file or only above its first node.
TEST_F(PreviewCommand, UnnamedHelperAboveAMeshIsReadAsWritten) {
  const std::string scene = R"({"materials": [{"name": "Grey", "diffuse": [0.8, 0.8, 0.8]}],
  "nodes": [{"name": "Base", "material": "Grey", "object": )" +
                            Cube(0, 0, 0, {1}) +
                            R"(, "children": [{"name": "", "children": [
      {"name": "Leaf", "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 3]], "material": "Grey", "object": )" +
                            Cube(0, 0, 0, {1}, 1) + "}]}]}]}";
  struct Case {
    const char* node;
    const char* hierarchyStart;  // the "Object Hierarchy" lines up to the first number
  };
  const Case cases[] = {
      {"Leaf", "[Object Hierarchy]\r\nLeaf,,1.000000,"},
      {"Base", "[Object Hierarchy]\r\nBase,NONE,"},
  };
  for (const Case& c : cases) {
    const std::string qln = Export(c.node, scene, c.node);
    const std::string bytes = ReadFileBytes(qln);
    EXPECT_NE(bytes.find(c.hierarchyStart), std::string::npos) << bytes;
    if (std::string(c.node) == "Base") {
      EXPECT_NE(bytes.find("\r\n,Base,1.000000,"), std::string::npos) << bytes;
      EXPECT_NE(bytes.find("\r\nLeaf,,1.000000,"), std::string::npos) << bytes;
    }
    const CommandRun check = RunOrvelle({"check", qln});
    EXPECT_EQ(check.status, 0) << c.node << "\n" << check.out << check.err;
    const CommandRun gltf = RunOrvelle({"gltf", qln, "-o", Path(std::string(c.node) + ".glb")});
    EXPECT_EQ(gltf.status, 0) << c.node << "\n" << gltf.err;
    const CommandRun preview =
        RunOrvelle({"preview", qln, "-o", Path(std::string(c.node) + ".png"), "--size", "32x32"});
    EXPECT_EQ(preview.status, 0) << c.node << "\n" << preview.err;
  }
}

// Under an address-space limit Mesa fails unchecked (a fault, a double free) where memory runs
// short: in its child that is one message and exit 2, and the old picture stays.
TEST_F(PreviewCommand, RendererThatRunsOutOfMemoryIsAMessageAndTheOldPictureStays) {
#ifdef ORVELLE_SANITIZED
  GTEST_SKIP() << "an address-space limit leaves no room for the sanitizer's shadow memory";
#endif
  ASSERT_EQ(RunOrvelle({"demo", dir.string()}).status, 0);
  const std::string out = Path("out.png");
  int failedInRenderer = 0;
  // Each limit on its own: where the renderer's peak falls depends on the machine's load, so a
  // run may fail after a larger one passed and wrote the picture.
  for (size_t mib : {600, 700, 800, 900, 1000, 1200, 1500}) {
    WriteFileBytes(out, "old picture");
    const CommandRun run = RunOrvelleWithMemoryLimit(
        {"preview", Path("demo.qln"), "-o", out, "--size", "2048x2048"}, mib << 20);
    ASSERT_NE(run.status, -1) << mib << " MiB: " << run.err;
    if (run.status == 0) continue;
    EXPECT_EQ(run.status, 2) << mib << " MiB";
    const size_t at = run.err.rfind("orvelle: ");
    ASSERT_NE(at, std::string::npos) << run.err;
    const std::string message = run.err.substr(at);
    if (message.rfind("orvelle: the renderer ", 0) == 0) {
      ++failedInRenderer;
      EXPECT_TRUE(message.find("crashed (signal") != std::string::npos ||
                  message.find("ran out of memory") != std::string::npos)
          << message;
    } else {
      EXPECT_EQ(message.rfind("orvelle: out of memory", 0), 0u) << message;
    }
    EXPECT_EQ(ReadFileBytes(out), "old picture") << mib << " MiB";
  }
  EXPECT_GT(failedInRenderer, 0);
}

}  // namespace
