#pragma once
// Drives the module as the host does: a fresh load of build/Orvelle.dlu per test (so its static
// objects start anew), a scene, and the host application around it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "host/sim/debug_output.h"
#include "host/sim/dialogs.h"
#include "host/sim/host_app.h"
#include "host/sim/scene.h"
#include "resources/resource.h"
#include "shell/export_utility.h"
#include "shell/node_pick_mode.h"
#include "tests/test_folder.h"

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::ResetDialogs();
    sim::ClearDebugMessages();
    sim::SetCurrentScene(&scene);
    std::string error;
    module = sim::PluginModule::Load(ORVELLE_MODULE_PATH, &error);
    ASSERT_TRUE(module) << error;
    host = std::make_unique<sim::HostApp>(&scene);
    dir = TestFolderPath("shell");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }

  void TearDown() override {
    // The host lets go of the module's objects before the module is unloaded.
    if (host && utility) host->CloseUtility();
    host.reset();
    module.reset();
    sim::SetCurrentScene(nullptr);
    sim::ResetDialogs();
    std::filesystem::remove_all(dir);
  }

  ClassDesc* Descriptor() { return module->LibClassDesc(0); }

  // Opens the utility in the Utilities panel; the object is the module's ExportUtility.
  ExportUtility* OpenUtility() {
    utility = static_cast<ExportUtility*>(host->OpenUtility(Descriptor()));
    return utility;
  }

  void CloseUtility() {
    host->CloseUtility();
    utility = nullptr;
  }

  // The running pick mode, which is the module's NodePickMode when one of the buttons started it.
  NodePickMode* RunningPick() { return static_cast<NodePickMode*>(host->ActivePickMode()); }

  std::string OutPath(const std::string& name) const { return (dir / name).string(); }

  static std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  sim::Scene scene;
  std::unique_ptr<sim::PluginModule> module;
  std::unique_ptr<sim::HostApp> host;
  ExportUtility* utility = nullptr;
  std::filesystem::path dir;
};

// "transform" line of a node with no rotation or scale at x, y, z as the VUE file holds it.
inline std::string VueLine(const std::string& name, const std::string& translation) {
  return "transform \"" + name +
         "\" 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000 " +
         translation + "\r\n";
}
