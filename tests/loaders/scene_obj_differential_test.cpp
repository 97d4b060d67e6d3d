// The OBJ reader against the asset library's own OBJ reading (its reference): the same scene
// over generated OBJ texts and over the library's OBJ models, or both refusing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "cli/plugin_driver.h"
#include "loaders/scene_assimp.h"
#include "loaders/scene_obj.h"
#include "tests/cli/command_runner.h"
#include "tests/loaders/scene_description.h"

namespace {

namespace fs = std::filesystem;

struct Reading {
  bool ok = false;
  std::string description, error;
  sim::Scene scene;
  SceneNotes notes;
};

template <class Load>
void Read(Load load, Reading* r) {
  r->ok = load(&r->scene, &r->notes, &r->error);
  if (!r->ok) return;
  r->description = scenetest::DescribeScene(r->scene);
  for (const NodeSmoothingNote& n : r->notes.smoothing)
    r->description += n.node + " regions " + std::to_string(n.stats.regions) + "\n";
  for (const std::string& remark : r->notes.remarks) r->description += remark + "\n";
  r->description += r->notes.upAxis + "\n";
}

void ReadBoth(const std::string& path, Reading* library, Reading* ours,
              const SceneLoadOptions& options = {}) {
  Read([&](sim::Scene* s, SceneNotes* n,
           std::string* e) { return LoadAssimpSceneThroughLibrary(path, options, s, n, e); },
       library);
  Read([&](sim::Scene* s, SceneNotes* n,
           std::string* e) { return LoadObjScene(path, options, s, n, e); },
       ours);
}

// The QLN export of the first mesh node of both scenes, byte for byte (node names repeat in
// OBJ files: the first node of a name is the one exported).
void ExpectSameExport(Reading& library, Reading& ours, const std::string& file,
                      const fs::path& dir) {
  ExportRequest request;
  request.modulePath = (fs::path(ORVELLE_COMMAND_PATH).parent_path() / "Orvelle.dlu").string();
  request.sceneName = file;
  for (sim::Node* node : library.scene.AllNodes()) {
    if (!node->BaseObject() || node->BaseObject()->Kind() != sim::ObjectKind::Mesh) continue;
    request.nodeNames = {node->Name()};
    std::string bytes[2];
    Reading* readings[2] = {&library, &ours};
    for (int k = 0; k < 2; ++k) {
      request.scene = &readings[k]->scene;
      request.outPath = (dir / ("part" + std::to_string(k) + ".qln")).string();
      const Outcome outcome = RunQlnExport(request);
      ASSERT_EQ(outcome.status, 0) << node->Name() << ": " << outcome.message;
      bytes[k] = ReadFileBytes(request.outPath);
    }
    EXPECT_TRUE(bytes[0] == bytes[1]) << file << ": node " << node->Name();
    return;
  }
}

// Whether both loaded (false: both refused); the scenes must be the same, and with exportDir
// (not empty) also their QLN exports.
bool ExpectSameReading(const std::string& path, const std::string& shown,
                       const fs::path& exportDir = {}, const SceneLoadOptions& options = {}) {
  Reading library, ours;
  ReadBoth(path, &library, &ours, options);
  EXPECT_EQ(library.ok, ours.ok) << shown << "\nlibrary: " << library.error
                                 << "\nours: " << ours.error;
  EXPECT_EQ(scenetest::FirstDifference(library.description, ours.description), "") << shown;
  if (!exportDir.empty() && library.ok && ours.ok) ExpectSameExport(library, ours, path, exportDir);
  return library.ok && ours.ok;
}

fs::path TestFolder(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("orvelle_" + name + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

// A random OBJ text: objects and groups, materials from a library with maps and switches
// between them, faces of 3 to 8 corners in every corner form, negative indices, smoothing
// groups, comments, blank lines, continued lines and CRLF line ends.
std::string RandomObj(std::mt19937& rng, bool withLibrary) {
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  const bool crlf = pick(4) == 0;
  const char* eol = crlf ? "\r\n" : "\n";
  std::string text;
  if (withLibrary && pick(3) != 0) text += std::string("mtllib scene.mtl") + eol;
  int v = 0, vt = 0, vn = 0;
  const int statements = 5 + pick(40);
  const bool colours = pick(5) == 0;
  for (int s = 0; s < statements; ++s) {
    switch (pick(13)) {
      case 0:
        text += "o obj" + std::to_string(pick(4)) + eol;
        break;
      case 1:
        text += "g group" + std::to_string(pick(4)) + (pick(3) == 0 ? " extra" : "") + eol;
        break;
      case 2:
        text += "usemtl " + std::string(pick(4) == 0 ? "unknown" : "mat") +
                std::to_string(pick(3)) + eol;
        break;
      case 3:
        text += "s " + std::string(pick(2) ? "off" : std::to_string(pick(4))) + eol;
        break;
      case 4:
        text += std::string(pick(2) ? "# a comment" : "") + eol;
        break;
      case 5:
        if (v >= 3)
          text += std::string(pick(2) ? "l" : "p") + " " + std::to_string(v) + " " +
                  std::to_string(v - 1) + " \\" + eol + std::to_string(v - 2) + eol;
        break;
      case 6:
        if (withLibrary && pick(2)) text += std::string("mtllib ") + "missing.mtl" + eol;
        break;
      default: {
        const int corners = 3 + (pick(3) == 0 ? pick(6) : 0);
        for (int c = 0; c < corners + 1; ++c) {
          text += "v " + std::to_string(pick(21) - 10) + "." + std::to_string(pick(100)) + " " +
                  std::to_string(pick(5)) + (pick(6) == 0 ? " \\" + std::string(eol) : " ") +
                  std::to_string(pick(7) - 3) + ".25";
          if (colours) {
            text += " 0.5 0." + std::to_string(pick(10)) + " 1";
          } else if (pick(8) == 0) {
            text += " 2";  // homogeneous: divided by w
          }
          text += eol;
          ++v;
        }
        const int form = pick(4);  // v, v/vt, v//vn, v/vt/vn
        if (form & 1) {
          for (int c = 0; c < corners; ++c, ++vt)
            text += "vt 0." + std::to_string(pick(1000)) + " 0." + std::to_string(pick(1000)) + eol;
        }
        if (form & 2) {
          for (int c = 0; c < corners; ++c, ++vn)
            text += "vn 0 " + std::to_string(pick(3) - 1) + " 1" + eol;
        }
        std::string face = "f";
        for (int c = 0; c < corners; ++c) {
          const bool negative = pick(3) == 0;
          const int vi = v - corners - 1 + c + 1 + (c == corners - 1 && pick(2) ? 1 : 0);
          face += " " + std::to_string(negative ? vi - v - 1 : vi);
          if (form == 1) face += "/" + std::to_string(vt - corners + c + 1);
          if (form == 2) face += "//" + std::to_string(vn - corners + c + 1);
          if (form == 3)
            face += "/" + std::to_string(vt - corners + c + 1) + "/" +
                    std::to_string(vn - corners + c + 1);
        }
        // A face line continued after its first corner now and then.
        if (pick(8) == 0) face.insert(face.find(' ', 2), std::string(" \\") + eol);
        text += face + eol;
      }
    }
  }
  return text;
}

const char* kLibrary =
    "newmtl mat0\nKd 0.8 0.2 0.1\nmap_Kd wood.png\n"
    "newmtl mat1\nKd 0.1 0.5 0.9\nd 0.5\nNs 20\nmap_Ks -s 2 2 1 shine.png\nmap_d alpha.png\n"
    "newmtl mat2\nrefl -type sphere sky.png\n";

TEST(ObjReaderDifferential, GeneratedTextsReadAsTheLibraryReadsThem) {
  const fs::path dir = TestFolder("obj_diff");
  std::ofstream(dir / "scene.mtl") << kLibrary;
  std::mt19937 rng(20270102);
  int loaded = 0;
  constexpr int kTexts = 300;
  for (int i = 0; i < kTexts; ++i) {
    const std::string text = RandomObj(rng, true);
    const std::string path = (dir / "scene.obj").string();
    std::ofstream(path, std::ios::binary) << text;
    // Every tenth exported too: equal scenes export alike, shown on a sample; every seventh
    // read with the load options (every 21st asking for an animation, refused by both).
    SceneLoadOptions options;
    if (i % 7 == 3) {
      options.up = 'z';
      options.scale = 2.5f;
      options.smoothAngle = 50.0f;
      if (i % 21 == 3) options.animation = "Walk";
    }
    const bool both = ExpectSameReading(path, text, i % 10 == 0 ? dir : fs::path(), options);
    loaded += both || !options.animation.empty();
    if (HasFailure()) break;
  }
  // Texts that both refuse show nothing of the reading.
  EXPECT_GT(loaded, kTexts * 3 / 4);
  fs::remove_all(dir);
}

TEST(ObjReaderDifferential, TheLibrarysModelsReadAsTheLibraryReadsThem) {
  const fs::path models = fs::path(ORVELLE_ASSIMP_MODELS);
  if (!fs::is_directory(models / "OBJ")) GTEST_SKIP() << "no " << models;
  const fs::path dir = TestFolder("obj_models");
  for (const char* folder : {"OBJ", "invalid"}) {
    for (const auto& entry : fs::directory_iterator(models / folder)) {
      if (entry.path().extension() == ".obj")
        ExpectSameReading(entry.path().string(), entry.path().string(), dir);
    }
  }
  fs::remove_all(dir);
}

// Every case where the two readings differ: where the library's is plainly wrong, and the one
// material library that the reader cannot tell apart from another.
TEST(ObjReaderDifferential, KnownDifferences) {
  const fs::path dir = TestFolder("obj_known");
  std::ofstream(dir / "last_default.mtl") << "newmtl Red\nKd 1 0 0\nnewmtl DefaultMaterial\n";
  struct Case {
    const char* what;
    const char* text;
    const char* libraryError;  // what the library answers, or null when it loads
  };
  const Case cases[] = {
      // The library counts no vertex for it but copies one, and refuses the whole file.
      {"a line of one vertex", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 2\nf 1 2 3\n",
       "OBJ: bad vertex index"},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / "case.obj").string();
    std::ofstream(path, std::ios::binary) << c.text;
    Reading library, ours;
    ReadBoth(path, &library, &ours);
    EXPECT_FALSE(library.ok) << c.what;
    EXPECT_NE(library.error.find(c.libraryError), std::string::npos)
        << c.what << ": " << library.error;
    ASSERT_TRUE(ours.ok) << c.what << ": " << ours.error;
    // The line is no triangle: the face alone, on its three vertices.
    EXPECT_NE(ours.description.find("faces 1"), std::string::npos) << ours.description;
  }
  // A library that adds materials and names the default last leaves the default current.
  const std::string path = (dir / "last_default.obj").string();
  std::ofstream(path) << "v 0 0 0\nv 1 0 0\nv 0 1 0\no a\nmtllib last_default.mtl\n"
                         "usemtl DefaultMaterial\nf 1 2 3\n";
  EXPECT_TRUE(ExpectSameReading(path, "a library that adds a material and names the default"));
  // One that only names the default, while none is current, cannot be told from one that
  // names nothing: taken as leaving none current, so a later object's mesh has no material
  // rather than the default, and the next "usemtl" sets it instead of starting a new mesh.
  std::ofstream(dir / "only_default.mtl") << "newmtl DefaultMaterial\n";
  const std::string only = (dir / "only_default.obj").string();
  std::ofstream(only) << "mtllib scene.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                         "mtllib only_default.mtl\no b\nf 1 2 3\nusemtl X\nf 1 3 2\n";
  Reading library, ours;
  ReadBoth(only, &library, &ours);
  ASSERT_TRUE(library.ok && ours.ok);
  EXPECT_NE(library.description, ours.description);
  fs::remove_all(dir);
}

}  // namespace
