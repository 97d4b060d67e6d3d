/*
 * Runs an export plugin's module through the calls a host makes and checks each answer. The
 * library calls report version, class count and description, the class descriptor comes from index
 * zero, and Create on that descriptor yields the utility object. The fixture supplies the loaded
 * module and a host, and one test drops that module and loads it again. Counters in the simulated
 * host outlive a module, so they are compared with values read earlier. The last test bypasses the
 * calls and reads the module's resource table directly.
 */
#include <dlfcn.h>

#include <climits>
#include <cstring>
#include <vector>

#include "host/module_resources.h"
#include "tests/shell/module_fixture.h"

namespace {

using PluginEntryTest = ModuleTest;

TEST_F(PluginEntryTest, LibVersionAnswersRelease3000Interface7) {
  // The version packs three parts into one number: 3000 * 65536 = 196608000, plus 7 * 256 = 1792,
  // plus 0 gives 196609792. The literal and the sum are both checked so that the packing stays
  // readable.
  EXPECT_EQ(module->LibVersion(), 196609792ul);
  EXPECT_EQ(module->LibVersion(), 3000ul * 65536ul + 7ul * 256ul);
}

TEST_F(PluginEntryTest, LibNumberClassesAnswersOne) { EXPECT_EQ(module->LibNumberClasses(), 1); }

TEST_F(PluginEntryTest, LibClassDescAnswersDescriptorOnlyForIndexZero) {
  ClassDesc* first = module->LibClassDesc(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(module->LibClassDesc(0), first);
  // Index 1 is the first one past the single class that LibNumberClasses reports. The negative
  // values and the int limits catch a bounds test that looks at one side only.
  for (int index : {1, -1, 2, INT_MIN, INT_MAX}) {
    EXPECT_EQ(module->LibClassDesc(index), nullptr) << "index " << index;
  }
}

TEST_F(PluginEntryTest, LibDescriptionIsStringOne) {
  ASSERT_NE(module->LibDescription(), nullptr);
  EXPECT_STREQ(module->LibDescription(), "Veskaro Export Tools");
}

TEST_F(PluginEntryTest, DescriptorAnswersItsOwnOperations) {
  ClassDesc* desc = Descriptor();
  EXPECT_EQ(desc->IsPublic(), 1);
  EXPECT_EQ(desc->SuperClassID(), UTILITY_CLASS_ID);
  // The literal pins the value behind UTILITY_CLASS_ID, so a changed header constant fails here
  // even though the line above would still pass.
  EXPECT_EQ(desc->SuperClassID(), 0x1020u);
  EXPECT_EQ(desc->ClassID(), Class_ID(0x3FBAED09, 0x456D6A9F));
  EXPECT_STREQ(desc->ClassName(), "Orvelle");
  EXPECT_STREQ(desc->Category(), "Veskaro");
  EXPECT_STREQ(desc->InternalName(), "Orvelle");
  EXPECT_EQ(desc->HInstance(), module->Instance());
  // Two null handles would compare equal above, so the handle is also required to be set.
  EXPECT_NE(desc->HInstance(), nullptr);
}

TEST_F(PluginEntryTest, DescriptorKeepsTheBaseAnswers) {
  ClassDesc* desc = Descriptor();
  EXPECT_EQ(desc->BeginCreate(host.get()), 0);
  EXPECT_EQ(desc->EndCreate(host.get()), 0);
  EXPECT_EQ(desc->OkToCreate(host.get()), 1);
  EXPECT_EQ(desc->HasClassParams(), 0);
  // These three calls return nothing to compare; the test only needs them to come back without
  // harm, with a null window and with both flag values.
  desc->EditClassParams(nullptr);
  desc->ResetClassParams(FALSE);
  desc->ResetClassParams(TRUE);
  EXPECT_EQ(desc->NumActionTables(), 0);
  EXPECT_EQ(desc->GetActionTable(0), nullptr);
  EXPECT_EQ(desc->IsManipulator(), 0);
  EXPECT_EQ(desc->CanManipulate(nullptr), 0);
  EXPECT_EQ(desc->CanManipulateNode(nullptr), 0);
  EXPECT_EQ(desc->InitialRollupPageState(), 0x7FFFFFFFu);
  EXPECT_EQ(desc->NumParamBlockDescs(), 0);
  EXPECT_EQ(desc->GetParamBlockDesc(0), nullptr);
  EXPECT_EQ(desc->GetParamBlockDescByID(0), nullptr);
  EXPECT_EQ(desc->NumParamMaps(), 0);
  EXPECT_EQ(desc->GetParamMap(0), nullptr);
  EXPECT_EQ(desc->GetUserDlgProc(nullptr), nullptr);
  EXPECT_FALSE(desc->DrawRepresentation(0, nullptr, 16));
  EXPECT_EQ(desc->Execute(1, 2, 3, 4), 0);
}

TEST_F(PluginEntryTest, CreateAnswersTheOneStaticUtilityWhateverTheFlag) {
  ClassDesc* desc = Descriptor();
  void* first = desc->Create(FALSE);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(desc->Create(TRUE), first);
  // The host may ask the object to delete itself; it is static and stays usable.
  static_cast<UtilityObj*>(first)->DeleteThis();
  EXPECT_EQ(desc->Create(FALSE), first);
  // The fixture's way of opening the utility must reach the same object as a direct Create, even
  // after DeleteThis.
  EXPECT_EQ(OpenUtility(), first);
}

// Each text load overwrites the one before, so a returned pointer is good only until the next
// load. Here name reads "Orvelle", then "Veskaro" once Category has run, then the description. A
// caller that needs two texts at once must copy the first.
TEST_F(PluginEntryTest, TextsLoadedInARowShareOneBuffer) {
  ClassDesc* desc = Descriptor();
  const char* name = desc->ClassName();
  ASSERT_STREQ(name, "Orvelle");
  const char* category = desc->Category();
  // EXPECT_EQ on char pointers compares addresses, which is the point here; EXPECT_STREQ compares
  // the characters.
  EXPECT_EQ(category, name);
  EXPECT_STREQ(name, "Veskaro");
  const char* description = module->LibDescription();
  EXPECT_EQ(description, name);
  EXPECT_STREQ(category, "Veskaro Export Tools");
}

TEST_F(PluginEntryTest, EntryPointSetsUpControlsOnlyOnFirstCall) {
  // This module's load registered the controls once; a fresh load starts over.
  const int custom = sim::CustomControlsInitCount();
  const int common = sim::CommonControlsInitCount();
  EXPECT_GE(custom, 1);
  EXPECT_GE(common, 1);
  EXPECT_EQ(sim::CustomControlsInstance(), module->Instance());
  // Even a repeated process attach must answer TRUE and leave both counters alone, because the
  // set-up is tied to the first call and not to the reason.
  for (DWORD reason : {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH}) {
    EXPECT_EQ(module->CallEntryPoint(reason), TRUE) << "reason " << reason;
  }
  EXPECT_EQ(sim::CustomControlsInitCount(), custom);
  EXPECT_EQ(sim::CommonControlsInitCount(), common);
  EXPECT_EQ(Descriptor()->HInstance(), module->Instance());

  // The old module has to go before the new load. While a shared library stays loaded, opening its
  // path again yields the same image with its statics kept, and the first-call state would not
  // start over.
  module.reset();
  std::string error;
  module = sim::PluginModule::Load(ORVELLE_MODULE_PATH, &error);
  ASSERT_TRUE(module) << error;
  EXPECT_EQ(sim::CustomControlsInitCount(), custom + 1);
  EXPECT_EQ(sim::CommonControlsInitCount(), common + 1);
}

TEST_F(PluginEntryTest, UnknownModuleFileIsRefusedWithReason) {
  std::string error;
  EXPECT_EQ(sim::PluginModule::Load(OutPath("absent.dlu"), &error), nullptr);
  EXPECT_FALSE(error.empty());
}

// The table the host's loader reads stands for the resource script: same texts, same dialog.
TEST_F(PluginEntryTest, ResourceTableHoldsStringsAndDialog101) {
  // RTLD_NOLOAD yields a handle only if the library is already in memory, so this looks at the
  // fixture's loaded module and never brings in a second one.
  void* handle = dlopen(ORVELLE_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  const auto* table = static_cast<const ModuleResources*>(dlsym(handle, kModuleResourcesSymbol));
  // This gives back only the reference taken above. The table lies inside the module's image and
  // stays readable because the fixture still holds the module.
  dlclose(handle);
  ASSERT_NE(table, nullptr);

  ASSERT_EQ(table->stringCount, 4);
  const char* texts[] = {"Veskaro Export Tools", "Veskaro", "Orvelle", "Parameters"};
  for (int i = 0; i < 4; ++i) {
    // String ids count from 1 while the array counts from 0: index 0 has id 1, the library
    // description, and index 3 has id 4.
    EXPECT_EQ(table->strings[i].id, static_cast<UINT>(i + 1));
    EXPECT_STREQ(table->strings[i].text, texts[i]);
  }

  ASSERT_EQ(table->dialogCount, 1);
  const ModuleDialogResource& dialog = table->dialogs[0];
  EXPECT_EQ(dialog.id, 101);
  EXPECT_EQ(dialog.cx, 108);
  EXPECT_EQ(dialog.cy, 146);
  EXPECT_EQ(dialog.style, 0x50000040u);
  EXPECT_STREQ(dialog.fontName, "MS Sans Serif");
  EXPECT_EQ(dialog.fontSize, 8);

  // Ids do not follow the order on screen. By their y values, edit 1490 (56) sits beside "Start
  // Frame" (58), 1492 (73) beside "End Frame" (75) and 1491 (90) beside "Nth Frames" (91). Each
  // spinner's id is its edit's id plus 6.
  const ModuleDialogControl expected[] = {
      {1490, "CustEdit", "", 56, 56, 29, 10, 0x50010000},
      {1496, "SpinnerControl", "", 88, 56, 6, 10, 0x50000000},
      {1491, "CustEdit", "", 56, 90, 29, 10, 0x50010000},
      {1497, "SpinnerControl", "", 88, 90, 6, 10, 0x50000000},
      {1492, "CustEdit", "", 56, 73, 29, 10, 0x50010000},
      {1498, "SpinnerControl", "", 88, 73, 6, 10, 0x50000000},
      {-1, "Static", "Start Frame", 15, 58, 40, 8, 0x50020000},
      {-1, "Static", "End Frame", 17, 75, 40, 8, 0x50020000},
      {-1, "Static", "Nth Frames", 17, 91, 40, 8, 0x50020000},
      {-1, "Button", "Vue File Export", 7, 50, 93, 85, 0x50000007},
      {-1, "Button", "Quillane Export", 7, 7, 93, 36, 0x50000007},
      {1003, "CustButton", "Export VUE", 16, 110, 72, 14, 0x50010000},
      {1004, "CustButton", "Export QLN", 16, 21, 72, 14, 0x50010000},
  };
  const int count = static_cast<int>(sizeof(expected) / sizeof(expected[0]));
  // A differing count must stop the test here, since the loop indexes both arrays up to count.
  ASSERT_EQ(dialog.controlCount, count);
  for (int i = 0; i < count; ++i) {
    const ModuleDialogControl& got = dialog.controls[i];
    const ModuleDialogControl& want = expected[i];
    // Five controls share the id -1, so a failure is labelled with the position in the list, not
    // with the id.
    SCOPED_TRACE("control " + std::to_string(i));
    EXPECT_EQ(got.id, want.id);
    EXPECT_STREQ(got.windowClass, want.windowClass);
    EXPECT_STREQ(got.text, want.text);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.cx, want.cx);
    EXPECT_EQ(got.cy, want.cy);
    EXPECT_EQ(got.style, want.style);
  }
}

}  // namespace
