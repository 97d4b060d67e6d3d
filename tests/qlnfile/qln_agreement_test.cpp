// The QLN checker against the QLN file model's own section reading, over generated exports and
// their mutants, and over the files where the two once disagreed.

#include "tests/qlnfile/qln_agreement.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "check/qln_checker.h"
#include "host/sim/scene.h"
#include "loaders/json_scene.h"
#include "tests/qln/qln_test_support.h"
#include "tests/qlnfile/qln_text_generator.h"

namespace {

TEST(QlnReaders, AgreeOnGeneratedExportsAndTheirMutants) {
  std::mt19937 random(20240611);
  const std::string path = qlntest::TempDir() + "/generated.qln";
  int mutants = 0, passed = 0;
  for (int scene = 0; scene < 60; ++scene) {
    const std::string json = GenerateSceneJson(random);
    sim::Scene loaded;
    std::string error;
    ASSERT_TRUE(LoadJsonSceneText(json, "generated.json", &loaded, &error)) << error << json;
    // The export is checked, and the two readers compared, as after every export.
    qlntest::ExportAndCheck(loaded, loaded.FindNode("Root"), path);
    const std::string bytes = qlntest::ReadBytes(path);
    ASSERT_FALSE(bytes.empty()) << json;
    for (int m = 0; m < 6; ++m, ++mutants) {
      const std::string mutant = MutateQlnText(bytes, random);
      const std::string disagreement = QlnReadersDisagreement(mutant);
      EXPECT_EQ(disagreement, "") << "mutant of the export of " << json << ":\n" << mutant;
      passed += CheckQlnText(mutant).empty();
    }
  }
  // The mutants reach both sides of the relation.
  EXPECT_GT(passed, 0);
  EXPECT_LT(passed, mutants / 2);
}

}  // namespace
