// The OBJ reader against the asset library's own OBJ reading (its reference): the same scene
// over generated OBJ texts and over the library's OBJ models, or both refusing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "loaders/scene_assimp.h"
#include "loaders/scene_obj.h"
#include "tests/loaders/scene_description.h"

namespace {

struct Reading {
  bool ok = false;
  std::string description, error;
};

template <class Load>
Reading Read(Load load) {
  sim::Scene scene;
  SceneNotes notes;
  Reading r;
  r.ok = load(&scene, &notes, &r.error);
  if (r.ok) {
    r.description = scenetest::DescribeScene(scene);
    for (const NodeSmoothingNote& n : notes.smoothing)
      r.description += n.node + " regions " + std::to_string(n.stats.regions) + "\n";
    for (const std::string& remark : notes.remarks) r.description += remark + "\n";
    r.description += notes.upAxis + "\n";
  }
  return r;
}

// Whether both loaded (false: both refused); the scenes must be the same.
bool ExpectSameReading(const std::string& path, const std::string& shown) {
  const Reading library = Read([&](sim::Scene* s, SceneNotes* n, std::string* e) {
    return LoadAssimpSceneThroughLibrary(path, SceneLoadOptions{}, s, n, e);
  });
  const Reading ours = Read([&](sim::Scene* s, SceneNotes* n, std::string* e) {
    return LoadObjScene(path, SceneLoadOptions{}, s, n, e);
  });
  EXPECT_EQ(library.ok, ours.ok) << shown << "\nlibrary: " << library.error
                                 << "\nours: " << ours.error;
  EXPECT_EQ(scenetest::FirstDifference(library.description, ours.description), "") << shown;
  return library.ok && ours.ok;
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
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orvelle_obj_diff_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "scene.mtl") << kLibrary;
  std::mt19937 rng(20270102);
  int loaded = 0;
  constexpr int kTexts = 300;
  for (int i = 0; i < kTexts; ++i) {
    const std::string text = RandomObj(rng, true);
    const std::string path = (dir / "scene.obj").string();
    std::ofstream(path, std::ios::binary) << text;
    loaded += ExpectSameReading(path, text);
    if (HasFailure()) break;
  }
  // Texts that both refuse show nothing of the reading.
  EXPECT_GT(loaded, kTexts * 3 / 4);
  std::filesystem::remove_all(dir);
}

TEST(ObjReaderDifferential, TheLibrarysModelsReadAsTheLibraryReadsThem) {
  const std::filesystem::path models = std::filesystem::path(ORVELLE_ASSIMP_MODELS) / "OBJ";
  if (!std::filesystem::is_directory(models)) GTEST_SKIP() << "no " << models;
  for (const auto& entry : std::filesystem::directory_iterator(models)) {
    if (entry.path().extension() != ".obj") continue;
    ExpectSameReading(entry.path().string(), entry.path().string());
  }
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(ORVELLE_ASSIMP_MODELS) / "invalid")) {
    if (entry.path().extension() != ".obj") continue;
    ExpectSameReading(entry.path().string(), entry.path().string());
  }
}

}  // namespace
