// The loader: a small test module (test_module.cpp) built three ways.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/sim/debug_output.h"
#include "host/sim/host_app.h"

namespace {

using Log = std::vector<std::string>;

// The debug messages are one log shared by the whole process, and most tests here compare it as a
// whole. Clearing it before each test keeps the messages of an earlier module out of the
// comparison.
class PluginModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { sim::ClearDebugMessages(); }
};

TEST_F(PluginModuleTest, LoadsFindsExportsAndCallsTheEntryPointForTheAttach) {
  std::string error;
  std::unique_ptr<sim::PluginModule> module = sim::PluginModule::Load(TEST_MODULE_PATH, &error);
  ASSERT_NE(module, nullptr) << error;
  EXPECT_EQ(sim::DebugMessages(), Log{"attach"});
  ASSERT_NE(module->Instance(), nullptr);
  EXPECT_STREQ(module->LibDescription(), "Test Module");
  EXPECT_EQ(module->LibNumberClasses(), 1);
  EXPECT_EQ(module->LibVersion(), 0x0BB80700ul);
  ASSERT_NE(module->LibClassDesc(0), nullptr);
  EXPECT_STREQ(module->LibClassDesc(0)->ClassName(), "Test Utility");
  // There is one class, so index 1 is the first past the end, and it answers null.
  EXPECT_EQ(module->LibClassDesc(1), nullptr);
  EXPECT_EQ(module->CallEntryPoint(DLL_THREAD_ATTACH), TRUE);
}

TEST_F(PluginModuleTest, InstanceIsTheHandleTheEntryPointGotAndLoadsTheModulesStrings) {
  std::string error;
  auto module = sim::PluginModule::Load(TEST_MODULE_PATH, &error);
  ASSERT_NE(module, nullptr) << error;
  char buffer[256];
  // The result counts the characters copied without the closing NUL: "Test Module" has 11. An id
  // that answers 0, as 2 does below, has no text to give.
  EXPECT_EQ(LoadStringA(module->Instance(), 1, buffer, sizeof buffer), 11);
  EXPECT_STREQ(buffer, "Test Module");
  EXPECT_EQ(LoadStringA(module->Instance(), 4, buffer, sizeof buffer), 10);
  EXPECT_STREQ(buffer, "Parameters");
  EXPECT_EQ(LoadStringA(module->Instance(), 2, buffer, sizeof buffer), 0);
  char small[7];
  EXPECT_EQ(LoadStringA(module->Instance(), 7, small, sizeof small), 6);  // cut, NUL kept
  EXPECT_STREQ(small, "A text");
}

TEST_F(PluginModuleTest, UnloadCallsTheEntryPointForTheDetachThenDestroysStatics) {
  {
    // The inner scope ends the module's life before the log is read, since the unload happens when
    // the unique_ptr is destroyed.
    std::string error;
    auto module = sim::PluginModule::Load(TEST_MODULE_PATH, &error);
    ASSERT_NE(module, nullptr) << error;
  }
  EXPECT_EQ(sim::DebugMessages(), (Log{"attach", "detach", "module statics destroyed"}));
}

TEST_F(PluginModuleTest, UnloadClosesTheModulesUtilityFirst) {
  // The host is declared outside the inner scope so that it outlives the module, and its pages can
  // still be examined after the unload.
  sim::Scene scene;
  sim::HostApp host(&scene);
  {
    std::string error;
    auto module = sim::PluginModule::Load(TEST_MODULE_PATH, &error);
    ASSERT_NE(module, nullptr) << error;
    ASSERT_NE(host.OpenUtility(module->LibClassDesc(0)), nullptr);
    ASSERT_EQ(host.RollupPages().size(), 1u);
    EXPECT_EQ(host.RollupPages()[0].instance, module->Instance());
  }
  // The edit must end and the page must go before "detach", because the code that handles both
  // lives in the module and has to be still loaded then.
  EXPECT_EQ(sim::DebugMessages(), (Log{"attach", "begin edit", "page init", "end edit",
                                       "page destroy", "detach", "module statics destroyed"}));
  EXPECT_TRUE(host.RollupPages().empty());
}

TEST_F(PluginModuleTest, FailuresAnswerNullWithAClearError) {
  // Each error has to contain the path as well as the reason. For the missing file the two are the
  // same text, so there the path alone is enough.
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/nonexistent/Orvelle.dlu", "/nonexistent/Orvelle.dlu"},
      {TEST_MODULE_NO_VERSION_PATH, "LibVersion"},
      {TEST_MODULE_REFUSES_PATH, "refused"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(sim::PluginModule::Load(c.path, &error), nullptr) << c.path;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
  }
  EXPECT_EQ(sim::PluginModule::Load("/nonexistent", nullptr), nullptr);  // no error wanted
  // The refusing module was told of the detach, and nothing of a module without its exports ran.
  EXPECT_EQ(std::count(sim::DebugMessages().begin(), sim::DebugMessages().end(), "detach"), 1);
  // Four loads were tried, yet only the refusing module logged an attach: two paths led to no
  // module, and the one without LibVersion was turned down before its entry point was called.
  EXPECT_EQ(std::count(sim::DebugMessages().begin(), sim::DebugMessages().end(), "attach"), 1);
}

}  // namespace
