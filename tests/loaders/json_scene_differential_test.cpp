// The JSON loader against its plain reference over generated scenes: every spelling of a scene
// loads to the scene the reference reads from the same text and exports the same files, and a
// text the reference refuses is refused at the same place.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "cli/plugin_driver.h"
#include "loaders/json_scene.h"
#include "tests/loaders/json_reference_scene.h"
#include "tests/loaders/json_scene_generator.h"
#include "tests/loaders/scene_description.h"
#include "tests/test_folder.h"

namespace {

namespace fs = std::filesystem;
using scenetest::DescribeScene;

// The sanitizer build checks the same roads for memory faults on fewer scenes.
#ifdef ORVELLE_SANITIZED
constexpr int kScenes = 30;
#else
constexpr int kScenes = 120;
#endif

// A file that cannot be opened gives an empty string, so an export that wrote nothing compares as
// one without bytes.
std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What the two exports of a scene give: status, message and the bytes of each file.
std::string Exports(sim::Scene& scene, const fs::path& dir) {
  const std::string module =
      (fs::path(ORVELLE_COMMAND_PATH).parent_path() / "Orvelle.dlu").string();
  // The generator makes the first top-level node a mesh that can be exported. at() throws if the
  // scene has no nodes.
  const std::string first = scene.Root()->Children().at(0)->Name();
  std::string out;
  for (bool qln : {true, false}) {
    const fs::path path = dir / (qln ? "x.qln" : "x.vue");
    // Both scenes of a comparison export to the same path. Without this, a file left by the
    // earlier export could pass for the output of one that failed.
    fs::remove(path);
    ExportRequest request;
    request.modulePath = module;
    request.scene = &scene;
    request.sceneName = "scene.json";
    request.nodeNames = {first};
    request.outPath = path.string();
    request.endFrame = 3;
    const Outcome outcome = qln ? RunQlnExport(request) : RunVueExport(request);
    out += std::to_string(outcome.status) + " " + outcome.message + "\n" + Bytes(path);
  }
  return out;
}

// One folder serves all scenes of the test, so messages that name the output path still compare
// equal.
fs::path TestDir() {
  const fs::path dir = TestFolderPath("json_differential");
  fs::create_directories(dir);
  return dir;
}

TEST(JsonSceneDifferential, EverySpellingLoadsAndExportsAsTheReferenceReadsIt) {
  const fs::path dir = TestDir();
  for (int seed = 0; seed < kScenes; ++seed) {
    std::mt19937_64 rng(seed);
    scenetest::SceneShape shape;
    // Long lists come with seeds 7, 27, 47 and so on: 6 of 120 scenes, or 2 of the 30 in a
    // sanitizer build.
    shape.longLists = seed % 20 == 7;
    const scenetest::JsonValue json = scenetest::GenerateScene(rng, shape);
    const std::string canonical = scenetest::SpellJson(json, {}, rng);
    sim::Scene reference;
    std::string error;
    ASSERT_TRUE(scenetest::LoadReferenceScene(canonical, "scene.json", &reference, &error))
        << "seed " << seed << ": " << error << "\n"
        << canonical;
    const std::string expected = DescribeScene(reference);
    // The reference scene's description and exports are taken once, from the canonical spelling;
    // the four random spellings are all held against them.
    const std::string exports = Exports(reference, dir);
    for (int k = 0; k < 4; ++k) {
      const std::string text = scenetest::SpellJson(json, scenetest::RandomSpelling(rng), rng);
      const std::string what = "seed " + std::to_string(seed) + " spelling " + std::to_string(k);
      sim::Scene again;
      // The reference reads each spelling too. If this fails, the spelling or the reference is at
      // fault and not the loader.
      ASSERT_TRUE(scenetest::LoadReferenceScene(text, "scene.json", &again, &error))
          << what << ": " << error;
      EXPECT_EQ(DescribeScene(again), expected) << what << " (reference)";
      sim::Scene fast;
      ASSERT_TRUE(LoadJsonSceneText(text, "scene.json", &fast, &error))
          << what << ": " << error << "\n"
          << text;
      // Fatal, unlike the check of the exports: once the scenes differ, comparing their files
      // tells nothing more.
      ASSERT_EQ(DescribeScene(fast), expected) << what << "\n" << text;
      EXPECT_EQ(Exports(fast, dir), exports) << what;
    }
  }
  // Reached only when no ASSERT failed; after a fatal failure the last exported files stay in the
  // folder.
  fs::remove_all(dir);
}

TEST(JsonSceneDifferential, OneWrongValueIsRefusedByBothAtItsPlace) {
  for (int seed = 0; seed < kScenes * 2; ++seed) {
    // Starts at 1000, away from the seeds of the spelling test, so the scenes are drawn from other
    // random sequences.
    std::mt19937_64 rng(1000 + seed);
    scenetest::SceneShape shape;
    shape.longLists = seed % 40 == 11;
    std::string faultAt;
    const scenetest::JsonValue json =
        scenetest::WithOneFault(scenetest::GenerateScene(rng, shape), rng, &faultAt);
    const std::string text = scenetest::SpellJson(json, scenetest::RandomSpelling(rng), rng);
    const std::string what = "seed " + std::to_string(1000 + seed) + ", fault at " + faultAt;
    sim::Scene reference, fast;
    std::string referenceError, fastError;
    ASSERT_FALSE(scenetest::LoadReferenceScene(text, "scene.json", &reference, &referenceError))
        << what << "\n"
        << text;
    ASSERT_FALSE(LoadJsonSceneText(text, "scene.json", &fast, &fastError)) << what << "\n" << text;
    // Only the places are compared, since the two readers may word the same fault differently.
    EXPECT_TRUE(scenetest::SamePlace(text, "scene.json", fastError, referenceError))
        << what << "\nloader: " << fastError << "\nreference: " << referenceError;
  }
}

// Bytes cut, dropped or put in: the text may still be JSON (and then must load alike), or not
// (and then both refuse it, a syntax error at the same line and column).
TEST(JsonSceneDifferential, DamagedTextIsReadAlikeOrRefusedAtOnePlace) {
  // Mostly bytes that mean something in JSON, with a control byte and one that is not ASCII.
  static const char kBytes[] = ",:[]{}\"0-e.1 \\\x01\xff";
  for (int seed = 0; seed < kScenes * 2; ++seed) {
    std::mt19937_64 rng(5000 + seed);
    scenetest::SceneShape shape;
    shape.maxNodes = 4;
    std::string text = scenetest::SpellJson(scenetest::GenerateScene(rng, shape),
                                            scenetest::RandomSpelling(rng), rng);
    // The text is never empty, as a scene spells at least its braces, so size() - 1 cannot wrap.
    const size_t at = std::uniform_int_distribution<size_t>(0, text.size() - 1)(rng);
    switch (seed % 3) {
      case 0:
        // Keeps the bytes before at; with at 0 the text becomes empty, which is tested as well.
        text.resize(at);
        break;
      case 1:
        text.erase(at, 1);
        break;
      default:
        // sizeof counts the string's closing NUL, and the - 1 keeps it from being put in.
        text.insert(at, 1, kBytes[rng() % (sizeof kBytes - 1)]);
        break;
    }
    const std::string what = "seed " + std::to_string(5000 + seed) + "\n" + text;
    sim::Scene reference, fast;
    std::string referenceError, fastError;
    const bool referenceLoads =
        scenetest::LoadReferenceScene(text, "scene.json", &reference, &referenceError);
    const bool fastLoads = LoadJsonSceneText(text, "scene.json", &fast, &fastError);
    // Losing a space or a digit can leave a good scene, so the test asks for agreement and not for
    // a refusal.
    ASSERT_EQ(fastLoads, referenceLoads) << what << "\n" << fastError << referenceError;
    if (fastLoads) {
      EXPECT_EQ(DescribeScene(fast), DescribeScene(reference)) << what;
    } else {
      EXPECT_TRUE(scenetest::SamePlace(text, "scene.json", fastError, referenceError))
          << what << "\nloader: " << fastError << "\nreference: " << referenceError;
    }
  }
}

}  // namespace
