// The QLN checker against the QLN file model's own section reading, over generated exports and
// their mutants, and over the files where the two once disagreed.

#include "tests/qlnfile/qln_agreement.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "check/qln_checker.h"
#include "host/sim/scene.h"
#include "loaders/json_scene.h"
#include "paramfile/parameter_block.h"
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

std::string Listed(const std::vector<QlnProblem>& problems) {
  std::string text;
  for (const QlnProblem& p : problems) text += FormatQlnProblem(p) + "\n";
  return text;
}

// The checker holds a window of the file at a time: whatever the windows (a line each, a few
// lines, one for the whole file), from memory, from disk or with the model's index, it finds
// the same problems in the same order, the limit on them included, over generated exports and
// their mutants (with Ctrl-Z, bare carriage returns and unended last lines among them).
TEST(QlnReaders, TheCheckerFindsTheSameWhateverItsWindows) {
  std::mt19937 random(20270102);
  const std::string path = qlntest::TempDir() + "/windows.qln";
  const std::string copy = qlntest::TempDir() + "/windows-copy.qln";
  for (int scene = 0; scene < 12; ++scene) {
    const std::string json = GenerateSceneJson(random);
    sim::Scene loaded;
    std::string error;
    ASSERT_TRUE(LoadJsonSceneText(json, "generated.json", &loaded, &error)) << error << json;
    qlntest::ExportAndCheck(loaded, loaded.FindNode("Root"), path);
    const std::string bytes = qlntest::ReadBytes(path);
    for (int m = 0; m < 8; ++m) {
      std::string mutant = m == 0 ? bytes : MutateQlnText(bytes, random);
      if (m == 7) mutant.insert(random() % mutant.size(), random() % 2 ? "\x1a" : "\r");
      if (m == 6) mutant.erase(mutant.size() - 1 - random() % 3);
      SCOPED_TRACE(mutant);
      for (const size_t most : {size_t{1000}, size_t{3}}) {
        const std::string whole = Listed(CheckQlnText(mutant, most, mutant.size() + 1));
        for (const size_t windowBytes : {size_t{1}, size_t{7}, size_t{64}, size_t{300}}) {
          EXPECT_EQ(Listed(CheckQlnText(mutant, most, windowBytes)), whole) << windowBytes;
        }
        {
          std::ofstream out(copy, std::ios::binary);
          out << mutant;
        }
        EXPECT_EQ(Listed(CheckQlnFile(copy, most, 50)), whole);
        ParameterBlock index;
        const std::string_view text(mutant.data(), std::min(mutant.find('\x1a'), mutant.size()));
        index.OpenForInput(text, 0);
        EXPECT_EQ(Listed(CheckQlnText(mutant, index, most)), whole);
      }
    }
  }
}

}  // namespace
