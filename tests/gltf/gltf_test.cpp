// `orvelle gltf` on the demo, the worked examples, every real .3ds file and broken input: every
// file written passes the Khronos validator and reads back as the QLN and VUE files it came from.

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "gltf/gltf_export.h"
#include "host/sim/work_threads.h"
#include "loaders/scene_file.h"
#include "tests/cli/command_runner.h"
#include "tests/gltf/gltf_test_support.h"

namespace {

namespace fs = std::filesystem;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search goes on one character after the last hit, so hits that overlap are counted too.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Shared by the tests that run the command on files in the fixture's own folder. Conversion, the
// validator and the comparison with the sources sit in one helper, so a test adds only what is
// special to it.
class GltfCommandTest : public CommandTest {
 protected:
  // Converts qln (with vue when not empty) to each of outs; expects success, and that every
  // file written passes the validator and reads back as its sources.
  void ConvertAndCheck(const std::string& qln, const std::string& vue,
                       const std::vector<std::string>& outs, std::string* warnings = nullptr) {
    for (const std::string& out : outs) {
      std::vector<std::string> args = {"gltf", qln, "-o", out};
      if (!vue.empty()) args.insert(args.end(), {"--vue", vue});
      const CommandRun run = RunOrvelle(args);
      // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
      // with its own checks.
      ASSERT_EQ(run.status, 0) << out << ": " << run.err;
      // Overwritten for each output, so with several outputs the caller sees the messages of the
      // last one.
      if (warnings != nullptr) *warnings = run.err;
    }
    // The validator gets the whole list in one call, after the last conversion; an empty text
    // means that it found nothing.
    EXPECT_EQ(gltftest::ValidatorFindings(outs), "");
    for (const std::string& out : outs) gltftest::ExpectFileMatches(out, qln, vue);
  }
};

// A small image file of the given form ("bmp", "tga"); channels 3 or 4.
void WriteImage(const std::string& path, const std::string& form, int channels) {
  std::vector<unsigned char> pixels(4 * 4 * static_cast<size_t>(channels));
  // The product is cut to a byte, so the values vary across the image: byte 6 is 222 and byte 7 is
  // 259 - 256 = 3.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 37);
  const int written = form == "bmp" ? stbi_write_bmp(path.c_str(), 4, 4, channels, pixels.data())
                                    : stbi_write_tga(path.c_str(), 4, 4, channels, pixels.data());
  // The stb writers answer 0 when they fail. Without this check a missing image would only show
  // later, as a texture that was not found.
  ASSERT_NE(written, 0) << path;
}

struct TransformCase {
  const char* label;
  std::array<double, 16> m;  // column-major
  // What DecomposeTransform must answer: true when translation, rotation and scale can rebuild the
  // matrix, false when shear is lost.
  bool exact;
};

// Rotation about Y by 90 degrees: X goes to -Z, Z to X.
constexpr std::array<double, 16> kTurnY = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, 6, 7, 1};

class DecomposeTest : public ::testing::TestWithParam<TransformCase> {};

TEST_P(DecomposeTest, RebuildsTheMatrixUnlessItHasShear) {
  const TransformCase& c = GetParam();
  double t[3], r[4], s[3], m[16];
  EXPECT_EQ(DecomposeTransform(c.m.data(), t, r, s),
            c.exact ? Decomposition::kExact : Decomposition::kSheared);
  EXPECT_NEAR(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3], 1.0, 1e-12);
  ComposeTransform(t, r, s, m);
  for (int i = 0; i < 16; ++i) {
    if (c.exact) {
      EXPECT_NEAR(m[i], c.m[static_cast<size_t>(i)], 1e-9) << i;
    } else if (i >= 12) {
      EXPECT_NEAR(m[i], c.m[static_cast<size_t>(i)], 1e-9) << "translation " << i;
    }
  }
}

// Mirror has a negative determinant, which a rotation alone cannot give. FlatAxis has a Y axis of
// length 0, which cannot be normalised. In Sheared the second axis (0.5, 1, 0) has a dot product
// of 0.5 with the first, so the two are not perpendicular.
INSTANTIATE_TEST_SUITE_P(
    Matrices, DecomposeTest,
    ::testing::Values(
        TransformCase{"Identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true},
        TransformCase{"TurnAndMove", kTurnY, true},
        TransformCase{"NonUniformScale", {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0.5, 0, 1, 2, 3, 1}, true},
        TransformCase{"Mirror", {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true},
        TransformCase{"TurnedAndScaled", {0, 0, -2, 0, 0, 3, 0, 0, 4, 0, 0, 0, 0, 0, 0, 1}, true},
        TransformCase{"FlatAxis", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true},
        TransformCase{"Sheared", {1, 0, 0, 0, 0.5, 1, 0, 0, 0, 0, 1, 0, 9, 8, 7, 1}, false}),
    [](const auto& info) { return std::string(info.param.label); });

// Matrices of large finite values: decomposed in double on the scaled matrix, the stretch of
// each axis is right where it fits a float; shear beside a long axis is shear; a value that no
// float holds is said, never written.
TEST(DecomposeLargeTest, LargeValuesDecomposeRightOrAreRefused) {
  const double k30 = 1e30, k38 = 3.4e38;
  const struct {
    const char* label;
    std::array<double, 16> m;
    Decomposition result;
    std::array<double, 3> scale;  // for kExact and kSheared
  } cases[] = {
      {"Scale1e30",
       {k30, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1e-30, 0, 0, 0, 0, 1},
       Decomposition::kExact,
       {k30, 1, 1e-30}},
      {"TurnedScaleNearFloatMax",
       {0, 0, -k38, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, 6, 7, 1},
       Decomposition::kExact,
       {k38, 1, 1}},
      {"LeaningAxis1e20",
       {1e20, 0, -1e20, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
       Decomposition::kSheared,
       {std::sqrt(2.0) * 1e20, 1, 1}},
      {"LeaningAxis1e30",
       {k30, 0, -k30, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
       Decomposition::kSheared,
       {std::sqrt(2.0) * k30, 1, 1}},
      // sqrt(2) * 3.4e38 is more than the largest float.
      {"LeaningAxis3.4e38",
       {k38, 0, -k38, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
       Decomposition::kBeyondFloat,
       {}},
      {"TranslationBeyondFloat",
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1e39, 0, 0, 1},
       Decomposition::kBeyondFloat,
       {}},
      {"ScaleBeyondFloat",
       {1e39, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
       Decomposition::kBeyondFloat,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    double t[3], r[4], s[3];
    const Decomposition result = DecomposeTransform(c.m.data(), t, r, s);
    EXPECT_EQ(result, c.result);
    if (result == Decomposition::kBeyondFloat) continue;
    EXPECT_NEAR(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3], 1.0, 1e-12);
    // The first axis's stretch is its length, however much shorter the others are; with shear
    // the others lean and their stretch is not theirs alone.
    EXPECT_NEAR(s[0] / c.scale[0], 1.0, 1e-9);
    if (result == Decomposition::kExact) {
      for (int i = 1; i < 3; ++i) EXPECT_NEAR(s[i] / c.scale[static_cast<size_t>(i)], 1.0, 1e-9);
      double m[16];
      ComposeTransform(t, r, s, m);
      for (int column = 0; column < 4; ++column) {
        for (int i = 0; i < 3; ++i) {
          const double want = c.m[static_cast<size_t>(4 * column + i)];
          EXPECT_NEAR(m[4 * column + i], want, 1e-9 * std::max(1.0, std::fabs(c.scale[column % 3])))
              << column << " " << i;
        }
      }
    }
  }
}

// The demo with its textures beside it (one spelt in other letter case, one with alpha): both
// forms, the images packed into the .glb and referenced (converted to PNG) from the .gltf.
TEST_F(GltfCommandTest, DemoWithItsVueFileAndTexturesInBothForms) {
  const CommandRun demo = RunOrvelle({"demo", dir.string()});
  ASSERT_EQ(demo.status, 0) << demo.err;
  fs::remove(Path("oak.bmp"));  // the demo's own, in place of which stands:
  WriteImage(Path("OAK.BMP"), "bmp", 3);
  WriteImage(Path("varnish.bmp"), "bmp", 3);
  WriteImage(Path("glass.tga"), "tga", 4);
  std::string warnings;
  ConvertAndCheck(Path("demo.qln"), Path("demo.vue"), {Path("demo.glb"), Path("demo.gltf")},
                  &warnings);
  EXPECT_EQ(warnings, "");

  tinygltf::Model glb, gltf;
  std::string error;
  ASSERT_TRUE(gltftest::LoadGltf(Path("demo.glb"), glb, error)) << error;
  ASSERT_TRUE(gltftest::LoadGltf(Path("demo.gltf"), gltf, error)) << error;
  ASSERT_EQ(glb.images.size(), 3u);
  for (const tinygltf::Image& image : glb.images) {
    EXPECT_GE(image.bufferView, 0) << image.name;
    EXPECT_EQ(image.mimeType, "image/png") << image.name;
  }
  ASSERT_EQ(gltf.images.size(), 3u);
  for (const tinygltf::Image& image : gltf.images) {
    EXPECT_TRUE(fs::exists(Path(image.uri))) << image.uri;
    EXPECT_EQ(image.uri, "demo_" + image.name + ".png");
  }
  EXPECT_TRUE(fs::exists(Path("demo.bin")));
  // The glass: 40% opaque and blended; the multi-material's brass: roughness from power 40.
  bool glass = false, brass = false;
  for (const tinygltf::Material& m : glb.materials) {
    if (m.name == "glass.tga") {
      glass = true;
      EXPECT_EQ(m.alphaMode, "BLEND");
      EXPECT_NEAR(m.pbrMetallicRoughness.baseColorFactor[3], 0.4, 1e-6);
      EXPECT_GE(m.pbrMetallicRoughness.baseColorTexture.index, 0);
    }
    if (m.extras.Has("specular")) {
      brass = true;
      EXPECT_NEAR(m.pbrMetallicRoughness.roughnessFactor, std::pow(2.0 / 42.0, 0.25), 1e-6);
      ASSERT_TRUE(m.extras.Has("reflection"));
      EXPECT_EQ(m.extras.Get("reflection").Get("textureMap").Get<std::string>(), "chrome.bmp");
    }
    EXPECT_EQ(m.pbrMetallicRoughness.metallicFactor, 0.0) << m.name;
  }
  EXPECT_TRUE(glass);
  EXPECT_TRUE(brass);
}

// Colours as the host shows them, one surface each: a colour all vertices share goes into the
// material's factor (a material each), vertex colours that are not all black (none) or all white
// become COLOR_0, varying material colours become COLOR_0, and a texture is not tinted. Only a
// textured primitive has texture coordinates.
TEST_F(GltfCommandTest, ColoursGoWhereTheHostShowsThem) {
  WriteImage(Path("tex.bmp"), "bmp", 3);
  // Comma-separated numbers as the file writes them ("%f").
  auto fixed = [](const std::string& csv) {
    std::string out;
    for (size_t at = 0; at <= csv.size();) {
      const size_t end = std::min(csv.find(',', at), csv.size());
      char value[32];
      std::snprintf(value, sizeof value, "%f", std::stod(csv.substr(at, end - at)));
      out += (out.empty() ? "" : ",") + std::string(value);
      at = end + 1;
    }
    return out;
  };
  // Three vertices of one triangle: position, normal, texture, stored vertex colour (r, 1-g, b)
  // and material colour per vertex.
  auto surface = [&fixed](int s, const std::string& materials, const char* const colours[3][2]) {
    std::string text = "[LOD 0 - Surface " + std::to_string(s) +
                       "]\nNumberOfVertices=3\nNumberOfFaces=1\n" + materials +
                       "[LOD 0 - Surface " + std::to_string(s) + " - Vertices]\n";
    const char* const positions[3] = {"0,0,0", "1,0,0", "0,0,1"};
    for (int v = 0; v < 3; ++v) {
      text += fixed(std::string(positions[v]) + ",0,1,0,0.5,0.5,0," + colours[v][0] + "," +
                    colours[v][1]) +
              "\n";
    }
    return text + "[LOD 0 - Surface " + std::to_string(s) + " - Faces]\n0,2,1\n[LOD 0 - Surface " +
           std::to_string(s) + " - Object Pointer List]\n0,3\n";
  };
  const char* const none = "NumberOfMaterials=0\n";
  const char* const red[3][2] = {{"0,1,0", "1,0,0"}, {"0,1,0", "1,0,0"}, {"0,1,0", "1,0,0"}};
  const char* const green[3][2] = {{"0,1,0", "0,1,0"}, {"0,1,0", "0,1,0"}, {"0,1,0", "0,1,0"}};
  const char* const painted[3][2] = {
      {"1,1,0", "1,0,0"}, {"0,0,0", "1,0,0"}, {"0,1,1", "1,0,0"}};  // red, green, blue
  const char* const mixed[3][2] = {{"1,0,1", "1,0,0"}, {"1,0,1", "0,1,0"}, {"1,0,1", "0,0,1"}};
  const char* const blue[3][2] = {{"0,1,0", "0,0,1"}, {"0,1,0", "0,0,1"}, {"0,1,0", "0,0,1"}};
  std::ostringstream file;
  file << "[Materials]\nNumberOfMaterials=1\n[Material - 0]\nTextureMap=tex.bmp\n"
       << "[Object Hierarchy]\nPart,NONE," << fixed("1,0,0,0,1,0,0,0,1,0,0,0") << "\n"
       << "[LOD Information]\nNumberOfLOD=1\n[LOD 0]\nNumberOfSurfaces=5\n"
       << surface(0, none, red) << surface(1, none, green) << surface(2, none, painted)
       << surface(3, none, mixed) << surface(4, "NumberOfMaterials=1\nMaterial#0=0\n", blue);
  std::string crlf;  // the file's line ends
  for (char c : file.str()) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::ofstream(Path("colours.qln"), std::ios::binary) << crlf;
  ConvertAndCheck(Path("colours.qln"), "", {Path("colours.glb")});

  tinygltf::Model model;
  std::string error;
  ASSERT_TRUE(gltftest::LoadGltf(Path("colours.glb"), model, error)) << error;
  ASSERT_EQ(model.meshes.size(), 1u);
  const std::vector<tinygltf::Primitive>& p = model.meshes[0].primitives;
  ASSERT_EQ(p.size(), 5u);
  const bool colour0[5] = {false, false, true, true, false};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(p[i].attributes.count("COLOR_0"), colour0[i] ? 1u : 0u) << i;
    EXPECT_EQ(p[i].attributes.count("TEXCOORD_0"), i == 4 ? 1u : 0u) << i;
  }
  // Red and green are materials of their own; the vertex-coloured and the mixed surface share
  // the plain white one.
  std::set<int> distinct = {p[0].material, p[1].material, p[2].material, p[4].material};
  EXPECT_EQ(distinct.size(), 4u);
  EXPECT_EQ(p[2].material, p[3].material);
  EXPECT_EQ(model.materials.size(), 4u);
  const tinygltf::Material& textured = model.materials.at(static_cast<size_t>(p[4].material));
  EXPECT_TRUE(textured.extras.Has("diffuse"));  // the layers stay
  EXPECT_GE(textured.pbrMetallicRoughness.baseColorTexture.index, 0);
}

TEST_F(GltfCommandTest, TextureNotFoundIsLeftOutWithOneWarningLine) {
  ASSERT_EQ(RunOrvelle({"demo", dir.string()}).status, 0);
  for (const char* name : {"oak.bmp", "varnish.bmp", "glass.tga"})
    ASSERT_TRUE(fs::remove(Path(name)));
  std::string warnings;
  ConvertAndCheck(Path("demo.qln"), "", {Path("demo.glb")}, &warnings);
  for (const char* name : {"oak.bmp", "varnish.bmp", "glass.tga"}) {
    EXPECT_EQ(Count(warnings, "texture \"" + std::string(name) + "\" is not next to"), 1u)
        << warnings;
  }
  EXPECT_EQ(Count(warnings, "\n"), 3u) << warnings;
}

// Replacing earlier output keeps what the user set on it: files reached through a link stay
// behind the link, and each replaced file (the .glb, the .gltf and its .bin) keeps its
// permissions.
TEST_F(GltfCommandTest, ReplacingAFileKeepsItsLinkAndPermissions) {
  ASSERT_EQ(RunOrvelle({"demo", dir.string()}).status, 0);
  // Read and write for owner and group. With the common umask of 022 a new file would lack the
  // group's write bit, so a file that was simply created afresh would differ.
  const fs::perms shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::group_write;
  for (const std::string name : {"first.glb", "first.gltf", "first.bin"}) {
    // This text is 14 bytes long, which is why a size above 14 further down shows that the file
    // was really written again.
    std::ofstream(Path(name)) << "earlier output";
    fs::permissions(Path(name), shared);
  }
  // The link is relative and so points at first.glb in the same folder. Output to link.glb has to
  // end up in that file while the link itself stays.
  fs::create_symlink("first.glb", Path("link.glb"));
  ConvertAndCheck(Path("demo.qln"), "", {Path("link.glb"), Path("first.gltf")});
  EXPECT_TRUE(fs::is_symlink(Path("link.glb")));
  for (const std::string name : {"first.glb", "first.gltf", "first.bin"}) {
    // fs::status follows links, and the mask keeps only the read, write and execute bits for the
    // comparison.
    EXPECT_EQ(fs::status(Path(name)).permissions() & fs::perms::all, shared) << name;
    EXPECT_GT(fs::file_size(Path(name)), 14u) << name;
  }
}

// A closed box whose top is the host's +Z, turned about Z and moved: in the glTF file its top
// faces +Y, every triangle winds counter-clockwise seen from outside, and its normals agree.
TEST_F(GltfCommandTest, BoxTopFacesUpAndWindingAgreesWithNormals) {
  const std::string scene = Scene("box.json", R"({
  "materials": [ { "name": "Paint", "diffuse": [0.2, 0.4, 0.6] } ],
  "nodes": [ { "name": "Box", "material": "Paint",
    "transform": [[0, 1, 0], [-1, 0, 0], [0, 0, 1], [1, 2, 3]],
    "object": { "type": "mesh",
      "vertices": [[-1,-1,-1], [1,-1,-1], [1,1,-1], [-1,1,-1], [-1,-1,1], [1,-1,1], [1,1,1], [-1,1,1]],
      "faces": [[0,2,1], [0,3,2], [4,5,6], [4,6,7], [0,1,5], [0,5,4],
                [3,7,6], [3,6,2], [0,4,7], [0,7,3], [1,2,6], [1,6,5]],
      "smoothing": [1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32] } } ] })");
  const CommandRun qln = RunOrvelle({"qln", scene, "Box", "-o", Path("box.qln")});
  ASSERT_EQ(qln.status, 0) << qln.err;
  ConvertAndCheck(Path("box.qln"), "", {Path("box.glb")});

  tinygltf::Model model;
  std::string error;
  ASSERT_TRUE(gltftest::LoadGltf(Path("box.glb"), model, error)) << error;
  ASSERT_EQ(model.meshes.size(), 1u);
  double world[16];
  gltftest::WorldMatrix(model, 0, -1, world);
  // The host's (1, 2, 3) is glTF's (1, 3, -2).
  EXPECT_NEAR(world[12], 1, 1e-6);
  EXPECT_NEAR(world[13], 3, 1e-6);
  EXPECT_NEAR(world[14], -2, 1e-6);
  auto place = [&](const float* p, double out[3], double w) {
    for (int i = 0; i < 3; ++i) {
      out[i] = world[i] * p[0] + world[4 + i] * p[1] + world[8 + i] * p[2] + w * world[12 + i];
    }
  };
  const tinygltf::Primitive& primitive = model.meshes[0].primitives.at(0);
  const std::vector<float> positions =
      gltftest::AccessorFloats(model, primitive.attributes.at("POSITION"));
  // Flat faces: no normals, which a viewer takes from the winding checked here, and one vertex a
  // corner of the box.
  EXPECT_EQ(primitive.attributes.count("NORMAL"), 0u);
  EXPECT_EQ(positions.size(), 3u * 8);
  const std::vector<uint32_t> indices = gltftest::AccessorIndices(model, primitive.indices);
  ASSERT_EQ(indices.size(), 36u);
  int upward = 0;
  for (size_t f = 0; f < indices.size(); f += 3) {
    double q[3][3];
    for (int c = 0; c < 3; ++c) place(&positions[3 * indices[f + c]], q[c], 1.0);
    const double a[3] = {q[1][0] - q[0][0], q[1][1] - q[0][1], q[1][2] - q[0][2]};
    const double b[3] = {q[2][0] - q[0][0], q[2][1] - q[0][1], q[2][2] - q[0][2]};
    double g[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double length = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
    for (double& v : g) v /= length;
    // Counter-clockwise front faces outwards: away from the box's centre.
    const double centroid[3] = {(q[0][0] + q[1][0] + q[2][0]) / 3 - world[12],
                                (q[0][1] + q[1][1] + q[2][1]) / 3 - world[13],
                                (q[0][2] + q[1][2] + q[2][2]) / 3 - world[14]};
    EXPECT_GT(g[0] * centroid[0] + g[1] * centroid[1] + g[2] * centroid[2], 0) << "face " << f / 3;
    if (g[1] > 0.999) {
      ++upward;
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(q[c][1], 3 + 1, 1e-5) << "top face " << f / 3;
    }
  }
  EXPECT_EQ(upward, 2);
}

// What a viewer draws the same way is written once: nodes that show one mesh (the QLN file
// repeats it for each) share it, and flat faces get no normals and one vertex a corner. A mesh
// moved by one vertex, or smoothed, is its own.
TEST_F(GltfCommandTest, RepeatedMeshesAreSharedAndFlatOnesHaveNoNormals) {
  const std::string cube = R"("object": { "type": "mesh",
      "vertices": [[0,0,0], [1,0,0], [1,1,0], [0,1,0], [0,0,1], [1,0,1], [1,1,1], [0,1,1]],
      "faces": [[0,2,1], [0,3,2], [4,5,6], [4,6,7], [0,1,5], [0,5,4],
                [3,7,6], [3,6,2], [0,4,7], [0,7,3], [1,2,6], [1,6,5]])";
  // A node without its closing brace.
  auto node = [&](const std::string& name, const std::string& smoothing, float x,
                  const std::string& moved) {
    std::string object = cube;
    if (!moved.empty()) object.replace(object.find("[1,1,1]"), 7, moved);
    return R"({ "name": ")" + name + R"(", "material": "Paint",
      "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [)" +
           std::to_string(x) + R"(, 0, 0]], )" + object + R"(, "smoothing": )" + smoothing + " }";
  };
  const std::string flat = "[1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32]";
  const std::string smooth = "[1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]";
  // Its quads bent by the moved corner: flat only with a group for each triangle.
  const std::string apart = "[1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048]";
  const std::string scene =
      Scene("cubes.json", R"({ "materials": [ { "name": "Paint", "diffuse": [0.2, 0.4, 0.6] } ],
  "nodes": [ )" + node("A", flat, 0, "") +
                              R"(, "children": [ )" + node("B", flat, 2, "") + " }, " +
                              node("Moved", apart, 4, "[1,1,2]") + " }, " +
                              node("Smooth", smooth, 6, "") + " }, " +
                              node("Smooth2", smooth, 8, "") + " } ] } ] }");
  ASSERT_EQ(RunOrvelle({"qln", scene, "A", "-o", Path("cubes.qln")}).status, 0);
  ConvertAndCheck(Path("cubes.qln"), "", {Path("cubes.glb"), Path("cubes.gltf")});
  tinygltf::Model model;
  std::string error;
  ASSERT_TRUE(gltftest::LoadGltf(Path("cubes.glb"), model, error)) << error;
  std::map<std::string, int> meshOf;
  for (const tinygltf::Node& n : model.nodes) meshOf[n.name] = n.mesh;
  EXPECT_EQ(meshOf["A"], meshOf["B"]);
  EXPECT_EQ(meshOf["Smooth"], meshOf["Smooth2"]);
  EXPECT_EQ(std::set<int>({meshOf["A"], meshOf["Moved"], meshOf["Smooth"]}).size(), 3u);
  ASSERT_EQ(model.meshes.size(), 3u);
  for (const char* name : {"A", "Moved", "Smooth"}) {
    const tinygltf::Primitive& p =
        model.meshes.at(static_cast<size_t>(meshOf[name])).primitives.at(0);
    const bool isFlat = std::string(name) != "Smooth";
    EXPECT_EQ(p.attributes.count("NORMAL"), isFlat ? 0u : 1u) << name;
    // Flat: welded to the corners; smooth: shared by the one smoothing group.
    EXPECT_EQ(model.accessors.at(static_cast<size_t>(p.attributes.at("POSITION"))).count, 8u)
        << name;
  }
}

// The scenes of the QLN worked examples exported whole, and every golden file that is a whole
// QLN file: the demo's (the section examples are fragments, which the checker rightly refuses).
TEST_F(GltfCommandTest, WorkedExampleScenesAndWholeGoldenFiles) {
  const std::string scene = Scene("examples.json", R"({
  "materials": [ { "name": "Wood", "diffuse": [0.5, 0.5, 0.5], "transparency": 0.25,
                   "maps": { "1": "C:\\maps\\wood.bmp" } } ],
  "nodes": [ { "name": "Box01", "material": "Wood",
    "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [10, 20, 30]],
    "object": { "type": "mesh", "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "faces": [[0, 1, 2]] },
    "children": [ { "name": "Lid", "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 5]],
                    "object": { "type": "helper" } } ] } ] })");
  ASSERT_EQ(RunOrvelle({"qln", scene, "Box01", "-o", Path("examples.qln")}).status, 0);
  // The material's map path ends in wood.bmp, and this puts an image of that name beside the QLN
  // file.
  WriteImage(Path("wood.bmp"), "bmp", 3);
  ConvertAndCheck(Path("examples.qln"), "", {Path("examples.glb"), Path("examples.gltf")});

  // Whole golden QLN files, each with the golden VUE file of the same name when there is one.
  std::vector<std::string> whole;
  for (const char* folder : {ORVELLE_QLN_DATA_DIR, ORVELLE_CLI_DATA_DIR}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      QlnFile file;
      std::vector<ReadError> errors;
      // The reader itself decides what counts as a whole file: a fragment fails to parse and is
      // passed over, and its errors are dropped.
      if (entry.path().extension() == ".qln" && ReadQlnFile(entry.path().string(), file, errors))
        whole.push_back(entry.path().string());
    }
  }
  // A directory is listed in no fixed order, so sorting makes each run go through the files alike.
  std::sort(whole.begin(), whole.end());
  // Without this, a folder with no readable file would let the loop below pass without checking
  // anything.
  EXPECT_FALSE(whole.empty());
  for (const std::string& golden : whole) {
    const std::string stem = fs::path(golden).stem().string();
    const std::string vue = fs::path(golden).replace_extension(".vue").string();
    SCOPED_TRACE(golden);
    // Output goes into the test's folder under the golden file's stem, so the data folders are
    // only read.
    ConvertAndCheck(golden, fs::exists(vue) ? vue : "",
                    {Path(stem + ".glb"), Path(stem + ".gltf")});
  }
}

// The world bounding box of what model draws at its default scene, in the host's axes (glTF's
// (x, y, z) is the host's (x, -z, y)); min then max.
std::array<double, 6> WorldBox(const tinygltf::Model& model) {
  std::array<double, 6> box = {HUGE_VAL, HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (size_t n = 0; n < model.nodes.size(); ++n) {
    const int mesh = model.nodes[n].mesh;
    if (mesh < 0) continue;
    double world[16];
    gltftest::WorldMatrix(model, static_cast<int>(n), -1, world);
    for (const tinygltf::Primitive& p : model.meshes.at(static_cast<size_t>(mesh)).primitives) {
      const std::vector<float> positions =
          gltftest::AccessorFloats(model, p.attributes.at("POSITION"));
      for (size_t i = 0; i + 2 < positions.size(); i += 3) {
        double g[3];
        for (int r = 0; r < 3; ++r) {
          g[r] = world[r] * positions[i] + world[4 + r] * positions[i + 1] +
                 world[8 + r] * positions[i + 2] + world[12 + r];
        }
        const double host[3] = {g[0], -g[2], g[1]};
        for (int c = 0; c < 3; ++c) {
          box[static_cast<size_t>(c)] = std::min(box[static_cast<size_t>(c)], host[c]);
          box[static_cast<size_t>(c) + 3] = std::max(box[static_cast<size_t>(c) + 3], host[c]);
        }
      }
    }
  }
  return box;
}

// Whether the PNG picture at path shows anything: pixels of more than one colour.
bool PictureShowsSomething(const std::string& path) {
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
  if (!pixels) return false;
  size_t different = 0;
  for (size_t i = 3; i < size_t(width) * size_t(height) * 3; i += 3)
    different += !std::equal(pixels + i, pixels + i + 3, pixels);
  stbi_image_free(pixels);
  return different > 0;
}

// A whole model exported with --all (one QLN file a top-most node, and placement.vue, the
// placement of their roots) joined again with that placement: one .glb that validates, draws
// every triangle of the model once and all of them where the asset library puts them (the world
// bounding box info gives), and puts each root at the world placement the placement file gives;
// and one picture of it, not blank. gltf and preview of the model itself, --all, do the same in
// one run. The engine and the spider have many top-most parts; the milk truck, the library's
// one car, holds its body and wheels (one mesh shown twice) below one.
TEST_F(GltfCommandTest, PartsOfAWholeModelJoinInOneSceneAndOnePicture) {
  for (const char* model :
       {"OBJ/spider.obj", "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb",
        "glTF/CesiumMilkTruck/CesiumMilkTruck.gltf"}) {
    SCOPED_TRACE(model);
    const std::string file = std::string(ORVELLE_ASSIMP_MODELS) + "/" + model;
    if (!fs::exists(file)) GTEST_SKIP() << file << " is not installed";
    const CommandRun info = RunOrvelle({"info", "--json", file});
    ASSERT_EQ(info.status, 0) << info.err;
    const nlohmann::json scene = nlohmann::json::parse(info.out);
    const size_t triangles = scene["totals"]["triangles"];
    std::array<double, 6> box{};
    for (size_t c = 0; c < 3; ++c) {
      box[c] = scene["boundingBox"]["min"][c];
      box[c + 3] = scene["boundingBox"]["max"][c];
    }
    const std::string parts = Path(fs::path(model).stem().string());
    const CommandRun qln = RunOrvelle({"qln", file, "--all", "-o", parts});
    ASSERT_EQ(qln.status, 0) << qln.err;
    std::vector<std::string> args = {"gltf"};
    for (const auto& entry : fs::directory_iterator(parts)) {
      if (entry.path().extension() == ".QLN") args.push_back(entry.path().string());
    }
    ASSERT_GE(args.size(), 2u);
    const size_t partCount = args.size() - 1;
    const std::string out = parts + ".glb";
    // One part stands where its QLN file puts it: no placement to give.
    if (partCount > 1) args.insert(args.end(), {"--placement", parts + "/placement.vue"});
    args.insert(args.end(), {"-o", out});
    const CommandRun gltf = RunOrvelle(args);
    ASSERT_EQ(gltf.status, 0) << gltf.err;
    // The same from the model in one run: the QLN export into a temporary folder first.
    const std::string direct = parts + "_direct.glb";
    const CommandRun once = RunOrvelle({"gltf", file, "--all", "-o", direct});
    ASSERT_EQ(once.status, 0) << once.err;
    EXPECT_EQ(gltftest::ValidatorFindings({out, direct}), "");

    tinygltf::Model glb;
    std::string error;
    // Drawn triangles: a mesh counts once for each node that shows it.
    auto triangleCount = [](const tinygltf::Model& m) {
      size_t count = 0;
      for (const tinygltf::Node& node : m.nodes) {
        if (node.mesh < 0) continue;
        for (const tinygltf::Primitive& p : m.meshes.at(static_cast<size_t>(node.mesh)).primitives)
          count += m.accessors.at(static_cast<size_t>(p.indices)).count / 3;
      }
      return count;
    };
    ASSERT_TRUE(gltftest::LoadGltf(direct, glb, error)) << error;
    EXPECT_EQ(triangleCount(glb), triangles);
    EXPECT_EQ(glb.scenes.at(0).nodes.size(), partCount);  // a root a part
    ASSERT_TRUE(gltftest::LoadGltf(out, glb, error)) << error;
    EXPECT_EQ(triangleCount(glb), triangles);
    // float32 positions through two transforms: a few units in the last place of the extent.
    const std::array<double, 6> drawn = WorldBox(glb);
    for (size_t c = 0; c < 6; ++c) {
      const double extent = box[c % 3 + 3] - box[c % 3];
      EXPECT_NEAR(drawn[c], box[c], 1e-5 * std::max(1.0, extent)) << "bounding box " << c;
    }

    VueFile placement;
    std::vector<ReadError> errors;
    ASSERT_TRUE(ReadVueFile(parts + "/placement.vue", placement, errors));
    ASSERT_EQ(placement.frames.size(), 1u);
    size_t placed = 0;
    for (const int root : glb.scenes.at(0).nodes) {
      const std::string& name = glb.nodes.at(static_cast<size_t>(root)).name;
      const auto& names = placement.nodes;
      if (std::count(names.begin(), names.end(), name) != 1) continue;
      const float* host = placement.frames[0]
                              .placements[static_cast<size_t>(
                                  std::find(names.begin(), names.end(), name) - names.begin())]
                              .values;
      // Host rows X, Y, Z, T turned to glTF's axes: columns X, Z, -Y, T.
      auto turned = [host](int row, double sign, int c) {
        const float* r = host + 3 * row;
        const double v[3] = {r[0], r[2], -r[1]};
        return sign * v[c];
      };
      const int rows[4] = {0, 2, 1, 3};
      const double signs[4] = {1, 1, -1, 1};
      double world[16];
      gltftest::WorldMatrix(glb, root, -1, world);
      for (int column = 0; column < 4; ++column) {
        for (int c = 0; c < 3; ++c) {
          const double want = turned(rows[column], signs[column], c);
          EXPECT_NEAR(world[4 * column + c], want, 1e-4 * std::max(1.0, std::fabs(want)))
              << name << " column " << column;
        }
      }
      ++placed;
    }
    EXPECT_GT(placed, 0u);

    std::vector<std::string> drawArgs = args;
    drawArgs[0] = "preview";
    drawArgs.back() = parts + ".png";
    drawArgs.insert(drawArgs.end(), {"--size", "160x120"});
    const CommandRun picture = RunOrvelle(drawArgs);
    ASSERT_EQ(picture.status, 0) << picture.err;
    EXPECT_TRUE(PictureShowsSomething(parts + ".png"));
    // Drawn straight from the model, named after it in a folder.
    fs::create_directory(parts + "_pictures");
    const CommandRun straight =
        RunOrvelle({"preview", file, "--all", "--size", "160x120", "-o", parts + "_pictures"});
    ASSERT_EQ(straight.status, 0) << straight.err;
    EXPECT_EQ(straight.out,
              "wrote " + parts + "_pictures/" + fs::path(model).stem().string() + ".png\n");
  }
}

// The .3ds files of Debian's assimp test models: every top-level mesh exported to QLN and
// converted, the textures that lie beside the models copied next to the QLN files, and the
// first one with the VUE file of all its meshes.
std::vector<fs::path> Studio3dsModels() {
  std::vector<fs::path> files;
  // With an error code a missing folder gives an empty list instead of an exception. That matters
  // because this runs while the tests are being registered, before any of them starts.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(ORVELLE_3DS_MODELS, ec)) {
    if (SceneFileKindOf(entry.path().string()) == SceneFileKind::Studio3ds)
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class Real3dsToGltf : public GltfCommandTest, public ::testing::WithParamInterface<fs::path> {};

TEST_P(Real3dsToGltf, EveryTopLevelMeshConvertsAndValidates) {
  const std::string file = GetParam().string();
  // The model is loaded here only to learn the names of its nodes; the conversions below read the
  // file again through the command.
  sim::Scene scene;
  std::string error;
  ASSERT_TRUE(LoadSceneFile(file, &scene, &error)) << error;
  std::vector<std::string> tops, meshes;
  for (sim::Node* node : scene.AllNodes()) {
    // Nodes without an object and nodes whose object is not a mesh are left out, as neither list
    // has a use for them.
    if (!node->BaseObject() || node->BaseObject()->Kind() != sim::ObjectKind::Mesh) continue;
    meshes.push_back(node->Name());
    if (node->Parent() == scene.Root()) tops.push_back(node->Name());
  }
  ASSERT_FALSE(meshes.empty());
  // When each mesh hangs below another node there is no top-level one, and the first mesh stands
  // in so that the model is still converted.
  if (tops.empty()) tops.push_back(meshes.front());
  for (const auto& entry : fs::directory_iterator(GetParam().parent_path())) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".jpg" || ext == ".png") fs::copy_file(entry.path(), dir / entry.path().filename());
  }
  std::vector<std::string> args{"vue", file};
  // The VUE file names all the meshes, not only the top-level ones, so it can also hold nodes that
  // model0.qln lacks.
  args.insert(args.end(), meshes.begin(), meshes.end());
  args.insert(args.end(), {"-o", Path("model.vue"), "--end", "100", "--step", "10"});
  ASSERT_EQ(RunOrvelle(args).status, 0);

  std::vector<std::string> outs;
  for (size_t i = 0; i < tops.size(); ++i) {
    const std::string qln = Path("model" + std::to_string(i) + ".qln");
    const CommandRun run = RunOrvelle({"qln", file, tops[i], "-o", qln});
    ASSERT_EQ(run.status, 0) << tops[i] << ": " << run.err;
    for (const char* ext : {".glb", ".gltf"}) {
      const std::string out = Path("model" + std::to_string(i) + ext);
      std::vector<std::string> gltf{"gltf", qln, "-o", out};
      // Only the first QLN file is joined with the VUE file, and the comparison below is given the
      // same choice; the two conditions have to stay alike.
      if (i == 0) gltf.insert(gltf.end(), {"--vue", Path("model.vue")});
      const CommandRun converted = RunOrvelle(gltf);
      ASSERT_EQ(converted.status, 0) << out << ": " << converted.err;
      outs.push_back(out);
      gltftest::ExpectFileMatches(out, qln, i == 0 ? Path("model.vue") : "");
    }
  }
  // One validator call covers the outputs of all the meshes, which is why their paths are gathered
  // in the loop.
  EXPECT_EQ(gltftest::ValidatorFindings(outs), "");
}

std::string FileNameOf(const ::testing::TestParamInfo<fs::path>& info) {
  std::string name;
  // googletest allows only letters, digits and underscores in a test name, so a stem such as
  // "cube-2 b" becomes "cube_2_b".
  for (char c : info.param.stem().string())
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(AssimpTestModels, Real3dsToGltf, ::testing::ValuesIn(Studio3dsModels()),
                         FileNameOf);
// On a machine without the models the list of parameters is empty, which googletest would
// otherwise report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Real3dsToGltf);

// A sheared placement is approximated and named with its node and frame; a VUE node the QLN file
// does not hold becomes a root placed by its frames.
TEST_F(GltfCommandTest, ShearIsWarnedAndVueOnlyNodesBecomeRoots) {
  const std::string scene = Scene("one.json", R"({
  "materials": [ { "name": "Grey", "diffuse": [0.5, 0.5, 0.5] } ],
  "nodes": [ { "name": "Box", "material": "Grey",
    "object": { "type": "mesh", "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "faces": [[0, 1, 2]] } } ] })");
  ASSERT_EQ(RunOrvelle({"qln", scene, "Box", "-o", Path("one.qln")}).status, 0);
  // The nine numbers of three unturned axes; each use below adds the three of the translation to
  // make twelve.
  const std::string plain =
      " 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 "
      "0.000000 1.000000 ";
  WriteFileBytes(Path("one.vue"),
                 "FRAME 0\r\ntransform \"Box\"" + plain + "1.000000 2.000000 3.000000\r\n" +
                     "transform \"Ghost\"" + plain + "4.000000 5.000000 6.000000\r\n" +
                     "FRAME 1\r\ntransform \"Box\" 1.000000 0.000000 0.000000 0.500000 1.000000 "
                     "0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000\r\n" +
                     "transform \"Ghost\"" + plain + "7.000000 8.000000 9.000000\r\n");
  const CommandRun run =
      RunOrvelle({"gltf", Path("one.qln"), "--vue", Path("one.vue"), "-o", Path("one.glb")});
  ASSERT_EQ(run.status, 0) << run.err;
  // The shear alone gives a message; that Ghost is absent from the QLN file is accepted silently.
  EXPECT_EQ(Count(run.err, "\n"), 1u) << run.err;
  EXPECT_NE(run.err.find("node \"Box\", frame 1 (VUE line 5)"), std::string::npos) << run.err;
  EXPECT_EQ(gltftest::ValidatorFindings({Path("one.glb")}), "");

  tinygltf::Model model;
  std::string error;
  ASSERT_TRUE(gltftest::LoadGltf(Path("one.glb"), model, error)) << error;
  ASSERT_EQ(model.nodes.size(), 2u);
  EXPECT_EQ(model.nodes[1].name, "Ghost");
  // Both nodes stand at the top of the scene: Box from the QLN file, and Ghost because the VUE
  // file gives it no parent.
  EXPECT_EQ(model.scenes[0].nodes, (std::vector<int>{0, 1}));
  double world[16];
  gltftest::WorldMatrix(model, 1, 1, world);
  EXPECT_NEAR(world[12], 7, 1e-6);  // host (7, 8, 9) is glTF (7, 9, -8)
  EXPECT_NEAR(world[13], 9, 1e-6);
  EXPECT_NEAR(world[14], -8, 1e-6);
  // Box at frame 0 stands at the host's (1, 2, 3), whose height 3 becomes y.
  gltftest::WorldMatrix(model, 0, 0, world);
  EXPECT_NEAR(world[13], 3, 1e-6);
}

// A root whose X axis leans (first stored row (k, k, 0)) by large k: shear warned and the stretch
// right, or refused (exit 2, the file, line and block) where it is beyond what a float holds.
TEST_F(GltfCommandTest, LargeLeaningTransformIsWarnedOrRefused) {
  const std::string scene = Scene("one.json", R"({
  "materials": [ { "name": "Grey", "diffuse": [0.5, 0.5, 0.5] } ],
  "nodes": [ { "name": "Box", "material": "Grey",
    "object": { "type": "mesh", "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "faces": [[0, 1, 2]] } } ] })");
  ASSERT_EQ(RunOrvelle({"qln", scene, "Box", "-o", Path("one.qln")}).status, 0);
  const std::string text = ReadFileBytes(Path("one.qln"));
  const std::string root = "\r\nBox,NONE,1.000000,0.000000,0.000000,";
  const size_t at = text.find(root);
  ASSERT_NE(at, std::string::npos);
  const size_t line = static_cast<size_t>(std::count(text.begin(), text.begin() + at, '\n')) + 2;
  const struct {
    const char* k;
    double stretch;  // 0: refused
  } cases[] = {{"100000000000000000000.000000", std::sqrt(2.0) * 1e20},
               {"1000000000000000019884624838656.000000", std::sqrt(2.0) * 1e30},
               {"340000000000000014192072600942972764160.000000", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k);
    const std::string qln = Path("lean.qln"), out = Path("lean.gltf");
    fs::remove(out);
    WriteFileBytes(qln, text.substr(0, at) + "\r\nBox,NONE," + c.k + "," + c.k + ",0.000000," +
                            text.substr(at + root.size()));
    const CommandRun run = RunOrvelle({"gltf", qln, "-o", out});
    if (c.stretch == 0) {
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.err.find("orvelle: " + qln + ":" + std::to_string(line) +
                             ": [Object Hierarchy] node \"Box\": its transform holds"),
                std::string::npos)
          << run.err;
      EXPECT_FALSE(fs::exists(out));
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("warning: node \"Box\": its transform has shear"), std::string::npos)
        << run.err;
    EXPECT_EQ(gltftest::ValidatorFindings({out}), "");
    tinygltf::Model model;
    std::string error;
    ASSERT_TRUE(gltftest::LoadGltf(out, model, error)) << error;
    ASSERT_EQ(model.nodes[0].scale.size(), 3u);
    EXPECT_NEAR(model.nodes[0].scale[0] / c.stretch, 1.0, 1e-6);
  }
}

// Two conversions of different files to one OUT.gltf at once, many times: each time the .gltf
// and the .bin beside it are the pair of one run, whole, and nothing is left beside them.
TEST_F(GltfCommandTest, ConversionsToOneGltfAtOnceLeaveOnePairWhole) {
  // Two scenes of one size that differ in their heights, so that the runs take as long as each
  // other; each node's material has a texture of its own, converted to PNG, so that many files
  // are renamed into place between the .bin and the .gltf.
  const int nodes = 40;
  for (int t = 0; t < nodes; ++t) WriteImage(Path("tex" + std::to_string(t) + ".bmp"), "bmp", 3);
  std::string inputs[2];
  for (int i = 0; i < 2; ++i) {
    std::string materials, objects;
    for (int t = 0; t < nodes; ++t) {
      const std::string n = std::to_string(t), z = std::to_string(t + i);
      materials += std::string(t ? "," : "") + R"({"name": "M)" + n + R"(", "maps": {"1": "tex)" +
                   n + R"(.bmp"}})";
      objects += std::string(t ? "," : "") + R"({"name": "N)" + n + R"(", "material": "M)" + n +
                 R"(", "object": {"type": "mesh", "vertices": [[0,0,)" + z + "],[1,0," + z +
                 "],[0,1," + z + R"(]], "faces": [[0,1,2]]}})";
    }
    const std::string name = "scene" + std::to_string(i);
    const std::string scene = Scene(name + ".json", R"({"materials": [)" + materials +
                                                        R"(], "nodes": [{"name": "Root",
      "object": {"type": "mesh", "vertices": [[0,0,0],[1,0,0],[0,1,0]], "faces": [[0,1,2]]},
      "material": "M0", "children": [)" + objects + "]}]}");
    inputs[i] = Path(name + ".qln");
    const CommandRun run = RunOrvelle({"qln", scene, "Root", "-o", inputs[i]});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  std::string gltf[2], bin[2];
  for (int i = 0; i < 2; ++i) {
    const fs::path alone = dir / ("alone" + std::to_string(i));
    fs::create_directory(alone);
    ASSERT_EQ(RunOrvelle({"gltf", inputs[i], "-o", (alone / "out.gltf").string()}).status, 0);
    gltf[i] = ReadFileBytes(alone / "out.gltf");
    bin[i] = ReadFileBytes(alone / "out.bin");
  }
  ASSERT_NE(bin[0], bin[1]);
  const fs::path shared = dir / "shared";
  fs::create_directory(shared);
  const std::string out = (shared / "out.gltf").string();
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Which starts first changes from round to round.
    const int first = StartOrvelle({"gltf", inputs[round % 2], "-o", out});
    const int second = StartOrvelle({"gltf", inputs[1 - round % 2], "-o", out});
    ASSERT_EQ(WaitForOrvelle(first), 0);
    ASSERT_EQ(WaitForOrvelle(second), 0);
    const std::string json = ReadFileBytes(out), data = ReadFileBytes(shared / "out.bin");
    const bool pair = (json == gltf[0] && data == bin[0]) || (json == gltf[1] && data == bin[1]);
    auto of = [](const std::string& bytes, const std::string(&runs)[2]) {
      return bytes == runs[0] ? "the first's" : bytes == runs[1] ? "the second's" : "neither's";
    };
    ASSERT_TRUE(pair) << ".gltf " << of(json, gltf) << " beside .bin " << of(data, bin);
  }
  // The files themselves (with the textures), and nothing else: no lock file, no staging folder.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(shared)) names.insert(entry.path().filename());
  EXPECT_EQ(names.size(), 2u + nodes);
  EXPECT_TRUE(names.count("out.gltf") && names.count("out.bin"));
  for (const std::string& name : names) {
    EXPECT_TRUE(name == "out.gltf" || name == "out.bin" || name.rfind("out_tex", 0) == 0) << name;
  }
}

// A write that fails part way (a full disk: here a limit on a file's size that the .glb and the
// .gltf pass, but not the buffer and textures beside the .gltf) leaves the outputs that were
// there as they were, and nothing half-written beside them: the files of one output are put in
// place only once all are written whole.
TEST_F(GltfCommandTest, AFailedWriteKeepsTheOldOutputsAndLeavesNothingBehind) {
  ASSERT_EQ(RunOrvelle({"demo", dir.string()}).status, 0);
  const std::string qln = Path("demo.qln");
  const fs::path out = dir / "out";
  fs::create_directory(out);
  const std::vector<std::string> earlier = {"out.glb", "out.gltf", "out.bin", "out_oak.bmp.png"};
  for (const std::string& name : earlier) WriteFileBytes((out / name).string(), "earlier " + name);
  for (const char* name : {"out.glb", "out.gltf"}) {
    SCOPED_TRACE(name);
    const CommandRun run =
        RunOrvelleWithFileSizeLimit({"gltf", qln, "-o", (out / name).string()}, 8000);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find((out / name).string() + ": cannot be written: "), std::string::npos)
        << run.err;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.insert(entry.path().filename());
    EXPECT_EQ(names, std::set<std::string>(earlier.begin(), earlier.end()));
    for (const std::string& file : earlier) {
      EXPECT_EQ(ReadFileBytes(out / file), "earlier " + file);
    }
  }
  // Without the limit the same conversion replaces them.
  ASSERT_EQ(RunOrvelle({"gltf", qln, "-o", (out / "out.gltf").string()}).status, 0);
  EXPECT_NE(ReadFileBytes(out / "out.bin"), "earlier out.bin");
  EXPECT_NE(ReadFileBytes(out / "out_oak.bmp.png"), "earlier out_oak.bmp.png");
}

// Names are bytes of the host's code page; glTF's JSON needs UTF-8.
TEST_F(GltfCommandTest, NamesThatAreNotUtf8AreReadAsLatin1) {
  ASSERT_EQ(RunOrvelle({"demo", dir.string()}).status, 0);
  std::string bytes = ReadFileBytes(Path("demo.qln"));
  // The search may start again at the same place, because the new text does not contain "Leg01"
  // and so cannot be found twice.
  for (size_t at = bytes.find("Leg01"); at != std::string::npos; at = bytes.find("Leg01", at))
    bytes.replace(at, 5, "Leg\xE9");
  WriteFileBytes(Path("latin.qln"), bytes);
  const CommandRun run = RunOrvelle({"gltf", Path("latin.qln"), "-o", Path("latin.glb")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(gltftest::ValidatorFindings({Path("latin.glb")}), "");
  tinygltf::Model model;
  std::string error;
  ASSERT_TRUE(gltftest::LoadGltf(Path("latin.glb"), model, error)) << error;
  bool found = false;
  // Byte E9 is U+00E9 in Latin-1, and its UTF-8 form is the two bytes C3 A9.
  for (const tinygltf::Node& node : model.nodes) found = found || node.name == "Leg\xC3\xA9";
  EXPECT_TRUE(found);
}

struct BadInput {
  const char* label;
  // Makes the inputs in folder from a sound demo.qln and demo.vue; answers the arguments after
  // "gltf" and what standard error must hold.
  std::function<std::pair<std::vector<std::string>, std::string>(const fs::path& folder)> make;
};

// Each line keeps its line feed, so Joined gives back the same bytes when nothing is changed. Text
// after the last line feed would be dropped.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = bytes.find('\n'); end != std::string::npos; end = bytes.find('\n', start)) {
    lines.push_back(bytes.substr(start, end + 1 - start));
    start = end + 1;
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// Index of the first line that begins with prefix.
size_t LineStarting(const std::vector<std::string>& lines, const std::string& prefix) {
  for (size_t i = 0; i < lines.size(); ++i) {
    // rfind with position 0 can match only at the very start, so this asks whether the line begins
    // with prefix and does not search the rest of it.
    if (lines[i].rfind(prefix, 0) == 0) return i;
  }
  return lines.size();
}

class GltfBadInputTest : public GltfCommandTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(GltfBadInputTest, ExitsTwoNamingFileLineAndReasonAndLeavesOutAlone) {
  ASSERT_EQ(RunOrvelle({"demo", dir.string()}).status, 0);
  const auto [args, expected] = GetParam().make(dir);
  // The output path is taken from the end of the list, so each function that makes a case must put
  // it last.
  const std::string out = args.back();
  WriteFileBytes(out, "old contents");
  // Listed after the old output is in place and before the run, so that a temporary, .bin or image
  // file left behind by a failed conversion shows up as a difference.
  std::set<fs::path> before;
  for (const auto& entry : fs::directory_iterator(dir)) before.insert(entry.path());

  std::vector<std::string> command{"gltf"};
  command.insert(command.end(), args.begin(), args.end());
  const CommandRun run = RunOrvelle(command);
  // Status 2 is what the command must answer for faulty input, and the message must hold the
  // expected text somewhere in it.
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
  EXPECT_EQ(ReadFileBytes(out), "old contents");
  std::set<fs::path> after;
  for (const auto& entry : fs::directory_iterator(dir)) after.insert(entry.path());
  EXPECT_EQ(after, before);
}

std::pair<std::vector<std::string>, std::string> CutHierarchyLine(const fs::path& folder) {
  std::vector<std::string> lines = Lines(ReadFileBytes(folder / "demo.qln"));
  // k counts from 0 and is the second line below the heading; the expected message counts lines
  // from 1 and so uses k + 1.
  const size_t k = LineStarting(lines, "[Object Hierarchy]") + 2;
  // Keeps what stands before the second comma, so "a,b,c,d" becomes "a,b", and puts the line
  // ending back so that later lines keep their numbers.
  lines[k] = lines[k].substr(0, lines[k].find(',', lines[k].find(',') + 1)) + "\r\n";
  WriteFileBytes(folder / "cut.qln", Joined(lines));
  const std::string path = (folder / "cut.qln").string();
  return {{path, "-o", (folder / "out.glb").string()},
          path + ":" + std::to_string(k + 1) + ": [Object Hierarchy] hierarchy line with"};
}

std::pair<std::vector<std::string>, std::string> BrokenVueLine(const fs::path& folder) {
  std::vector<std::string> lines = Lines(ReadFileBytes(folder / "demo.vue"));
  // Index 4 is the fifth line, as the expected text says; the new line has two numbers where a
  // transform needs twelve.
  lines[4] = "transform \"Lamp\" 1.000000 0.000000\r\n";
  WriteFileBytes(folder / "broken.vue", Joined(lines));
  const std::string path = (folder / "broken.vue").string();
  return {{(folder / "demo.qln").string(), "--vue", path, "-o", (folder / "out.gltf").string()},
          path + ":5: fewer than twelve numbers"};
}

// One hierarchy line fewer than each surface's pointer list has lines.
std::pair<std::vector<std::string>, std::string> NodeCountMismatch(const fs::path& folder) {
  std::vector<std::string> lines = Lines(ReadFileBytes(folder / "demo.qln"));
  const size_t lod = LineStarting(lines, "[LOD Information]");
  lines.erase(lines.begin() + static_cast<ptrdiff_t>(lod) - 1);
  // Looked up after the erase, because each line below the removed one has moved up by one and the
  // message must name the new number.
  const size_t pointers = LineStarting(lines, "[LOD 0 - Surface 0 - Object Pointer List]");
  WriteFileBytes(folder / "count.qln", Joined(lines));
  const std::string path = (folder / "count.qln").string();
  return {
      {path, "-o", (folder / "out.glb").string()},
      path + ":" + std::to_string(pointers + 1) + ": [LOD 0 - Surface 0 - Object Pointer List] "};
}

std::pair<std::vector<std::string>, std::string> WrongExtension(const fs::path& folder) {
  // The inputs are sound, so the ending of the output name is the only thing to refuse.
  return {{(folder / "demo.qln").string(), "-o", (folder / "out.obj").string()},
          "must end in .glb or .gltf"};
}

std::pair<std::vector<std::string>, std::string> MissingQln(const fs::path& folder) {
  // Nothing creates this file. The expected text ends after the path, which leaves the wording of
  // the reason open.
  const std::string path = (folder / "absent.qln").string();
  return {{path, "-o", (folder / "out.glb").string()}, path + ": "};
}

// A .gltf's buffer file would replace the QLN file it is made from.
std::pair<std::vector<std::string>, std::string> BufferFileIsTheInput(const fs::path& folder) {
  // The input is given a .bin name because scene.gltf keeps its buffer in scene.bin, the very same
  // path.
  fs::copy_file(folder / "demo.qln", folder / "scene.bin");
  return {{(folder / "scene.bin").string(), "-o", (folder / "scene.gltf").string()},
          "scene.bin: is an input file"};
}

std::pair<std::vector<std::string>, std::string> FramesOnOneTime(const fs::path& folder) {
  // At 1e300 frames a second, frame 1 falls at 1e-300 seconds. glTF stores times as 32-bit floats,
  // where that is 0, the same as frame 0.
  return {{(folder / "demo.qln").string(), "--vue", (folder / "demo.vue").string(), "--fps",
           "1e300", "-o", (folder / "out.glb").string()},
          "frames 0 and 1 fall on the same time"};
}

INSTANTIATE_TEST_SUITE_P(Faults, GltfBadInputTest,
                         ::testing::Values(BadInput{"HierarchyLineCut", CutHierarchyLine},
                                           BadInput{"VueLineBroken", BrokenVueLine},
                                           BadInput{"NodeCountMismatch", NodeCountMismatch},
                                           BadInput{"WrongExtension", WrongExtension},
                                           BadInput{"MissingQln", MissingQln},
                                           BadInput{"BufferFileIsTheInput", BufferFileIsTheInput},
                                           BadInput{"FramesOnOneTime", FramesOnOneTime}),
                         [](const auto& info) { return std::string(info.param.label); });

// Two nodes whose runs are several parts long each, so that the buffer is filled side by side:
// node A's positions rise, so its least and largest lie in its first and last part.
QlnFile LargeModel() {
  QlnFile qln;
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (const char* name : {"A", "B"}) {
    QlnNode node;
    node.name = name;
    // "NONE" marks a root, so B becomes the child of A.
    node.parent = node.name == "A" ? "NONE" : "A";
    std::copy(identity, identity + 12, node.transform);
    qln.nodes.push_back(node);
  }
  QlnSurface surface;
  // Each pair is a first vertex and a count. The second run starts at 150000, where the first one
  // ends, so the two share no vertices.
  const int32_t runs[2][2] = {{0, 150000}, {150000, 70000}};
  for (const auto& run : runs) {
    for (int32_t k = 0; k < run[1]; ++k) {
      const float x = static_cast<float>(k) * 0.01f;
      // x rises along the run while the third coordinate falls as -x, so the least and the largest
      // values stand at opposite ends: in the first run x goes from 0 to about 1499.99.
      surface.vertices.push_back(QlnVertex{{x, static_cast<float>(k % 13), -x},
                                           {0, 0, 1},
                                           {x, 1 - x, 0},
                                           {0.5f, 0.5f, 0.5f},
                                           {0.25f, 0.5f, 0.75f}});
    }
    for (int32_t k = 0; k + 2 < run[1]; ++k) {
      // Each vertex starts a triangle with the two after it, so a run of 150000 gives 149998
      // faces. The indices count from the start of the surface, hence run[0] is added.
      surface.faces.push_back(QlnFace{{run[0] + k, run[0] + k + 2, run[0] + k + 1}});
    }
    surface.runs.push_back(QlnRun{run[0], run[1]});
  }
  qln.surfaces.push_back(std::move(surface));
  return qln;
}

TEST(GltfLargeModel, SameBytesWhateverTheThreadsAndBoundsOverEveryPart) {
  const QlnFile qln = LargeModel();
  // The process number keeps test runs that go on at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("gltf_large_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::vector<std::string> files;
  for (const int threads : {1, 8}) {
    sim::SetWorkThreads(threads);
    GltfOptions options;
    // No file is written under this name: the model is passed in memory, and the options only
    // carry a path for it.
    options.qlnPath = (folder / "large.qln").string();
    std::vector<std::string> warnings;
    std::string error;
    const std::string out = (folder / ("large" + std::to_string(threads) + ".glb")).string();
    ASSERT_TRUE(WriteGltfFile(qln, nullptr, options, out, warnings, error)) << error;
    std::ifstream in(out, std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The thread count is not tied to this test's scope, so it is set back to keep 8 from carrying
  // over into later tests.
  sim::SetWorkThreads(0);
  // EXPECT_EQ would print both files in full if they differed, and they are megabytes long.
  EXPECT_TRUE(files[0] == files[1]);

  tinygltf::Model model;
  std::string error;
  ASSERT_TRUE(gltftest::LoadGltf((folder / "large8.glb").string(), model, error)) << error;
  gltftest::ExpectModelMatches(model, qln, nullptr, 30.0);
  for (const tinygltf::Mesh& mesh : model.meshes) {
    const tinygltf::Accessor& accessor =
        model.accessors[static_cast<size_t>(mesh.primitives.at(0).attributes.at("POSITION"))];
    const std::vector<float> values =
        gltftest::AccessorFloats(model, mesh.primitives.at(0).attributes.at("POSITION"));
    for (size_t c = 0; c < 3; ++c) {
      // The values lie as x, y, z in turn, so component c starts at index c and comes again every
      // third value.
      double least = values[c], largest = values[c];
      for (size_t i = c; i < values.size(); i += 3) {
        least = std::min<double>(least, values[i]);
        largest = std::max<double>(largest, values[i]);
      }
      // An exact comparison holds, since each bound is one of the stored floats and a float turns
      // into a double without rounding. Bounds taken from a single part of the buffer would fail
      // here.
      EXPECT_EQ(accessor.minValues.at(c), least) << mesh.name << " " << c;
      EXPECT_EQ(accessor.maxValues.at(c), largest) << mesh.name << " " << c;
    }
  }
  fs::remove_all(folder);
}

}  // namespace
