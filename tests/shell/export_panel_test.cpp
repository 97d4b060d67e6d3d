/*
 * Checks the rollup page the utility shows in the simulated host: its controls, the limits of its
 * spinners, its buttons and its answers to window messages. The base fixture loads the module and
 * builds the host, then ExportPanelTest opens the utility, so test bodies start with a live page.
 * Spinner values are compared on both sides, in the host's controls and in the utility's fields,
 * because a change has to travel through the page's message handling to reach the utility. Closing
 * the utility clears its window and control pointers but keeps the frame range, and a newly loaded
 * module starts from the fresh range.
 */
#include <string>
#include <vector>

#include "host/sim/page_messages.h"
#include "tests/shell/module_fixture.h"

namespace {

class ExportPanelTest : public ModuleTest {
 protected:
  void SetUp() override {
    // Has to run first, since it loads the module and creates the host that OpenUtility works
    // with.
    ModuleTest::SetUp();
    ASSERT_NE(OpenUtility(), nullptr);
  }

  // Needs an open utility: with no rollup page the list is empty and back() is undefined.
  HWND Page() { return host->RollupPages().back().window; }
};

TEST_F(ExportPanelTest, OpeningAddsTheParametersPageOfTheModule) {
  // Asserted rather than expected, because the next line indexes the list.
  ASSERT_EQ(host->RollupPages().size(), 1u);
  const sim::RollupPage& page = host->RollupPages()[0];
  EXPECT_EQ(page.title, "Parameters");
  EXPECT_EQ(page.instance, module->Instance());
  EXPECT_EQ(page.param, 0);
  EXPECT_EQ(page.flags, 0u);
  EXPECT_EQ(utility->pageWindow, page.window);
  EXPECT_EQ(utility->host, host.get());
  EXPECT_NE(utility->utilityPanel, nullptr);
}

TEST_F(ExportPanelTest, PageHoldsTheControlsOfDialog101InTemplateOrder) {
  struct Control {
    int id;
    const char* windowClass;
    // A null pointer means the text is not compared, as for the three value fields.
    const char* text;
  };
  const std::vector<Control> expected = {
      {IDC_START_EDIT, "CustEdit", nullptr},
      {IDC_START_SPIN, "SpinnerControl", ""},
      {IDC_NTH_EDIT, "CustEdit", nullptr},
      {IDC_NTH_SPIN, "SpinnerControl", ""},
      {IDC_END_EDIT, "CustEdit", nullptr},
      {IDC_END_SPIN, "SpinnerControl", ""},
      {-1, "Static", "Start Frame"},
      {-1, "Static", "End Frame"},
      {-1, "Static", "Nth Frames"},
      {-1, "Button", "Vue File Export"},
      {-1, "Button", "Quillane Export"},
      {IDC_EXPORT_VUE, "CustButton", "Export VUE"},
      {IDC_EXPORT_QLN, "CustButton", "Export QLN"},
  };
  const std::vector<HWND> children = sim::WindowChildren(Page());
  // The loop indexes both lists with the same i, so unequal sizes must stop the test here.
  ASSERT_EQ(children.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("control " + std::to_string(i));
    EXPECT_EQ(sim::WindowControlId(children[i]), expected[i].id);
    EXPECT_EQ(sim::WindowClass(children[i]), expected[i].windowClass);
    // A value field shows its spinner's value, not the template's empty text.
    if (expected[i].text) {
      EXPECT_EQ(sim::WindowText(children[i]), expected[i].text);
    }
  }
}

// Relies on the fixture loading the module anew for each test; a range kept from an earlier test
// would show up here.
TEST_F(ExportPanelTest, FreshModuleShowsStartZeroEndZeroNthOne) {
  EXPECT_EQ(host->SpinnerValue(IDC_START_SPIN), 0);
  EXPECT_EQ(host->SpinnerValue(IDC_END_SPIN), 0);
  EXPECT_EQ(host->SpinnerValue(IDC_NTH_SPIN), 1);
  EXPECT_EQ(host->SpinnerFieldText(IDC_START_SPIN), "0");
  EXPECT_EQ(host->SpinnerFieldText(IDC_END_SPIN), "0");
  EXPECT_EQ(host->SpinnerFieldText(IDC_NTH_SPIN), "1");
  EXPECT_EQ(utility->startFrame, 0);
  EXPECT_EQ(utility->endFrame, 0);
  EXPECT_EQ(utility->nthFrames, 1);
}

// Three different values are used, so a spinner wired to another one's field would be noticed.
TEST_F(ExportPanelTest, EachSpinnerShowsItsValueInItsOwnField) {
  host->SetSpinner(IDC_START_SPIN, 10);
  host->SetSpinner(IDC_END_SPIN, 40);
  host->SetSpinner(IDC_NTH_SPIN, 5);
  EXPECT_EQ(sim::WindowText(GetDlgItem(Page(), IDC_START_EDIT)), "10");
  EXPECT_EQ(sim::WindowText(GetDlgItem(Page(), IDC_END_EDIT)), "40");
  EXPECT_EQ(sim::WindowText(GetDlgItem(Page(), IDC_NTH_EDIT)), "5");
}

TEST_F(ExportPanelTest, FrameRangeSurvivesClosingAndReopening) {
  host->SetSpinner(IDC_START_SPIN, 10);
  host->SetSpinner(IDC_END_SPIN, 40);
  host->SetSpinner(IDC_NTH_SPIN, 5);
  // CloseUtility sets the fixture's pointer to null, so the object is remembered here. It outlives
  // the closing, which is what lets its fields be read afterwards.
  ExportUtility* first = utility;
  CloseUtility();
  EXPECT_TRUE(host->RollupPages().empty());
  EXPECT_EQ(first->pageWindow, nullptr);
  EXPECT_EQ(first->host, nullptr);
  EXPECT_EQ(first->utilityPanel, nullptr);
  EXPECT_EQ(first->vueButton, nullptr);
  EXPECT_EQ(first->qlnButton, nullptr);
  EXPECT_EQ(first->startSpinner, nullptr);
  EXPECT_EQ(first->endSpinner, nullptr);
  EXPECT_EQ(first->nthSpinner, nullptr);
  EXPECT_EQ(first->startFrame, 10);
  EXPECT_EQ(first->endFrame, 40);
  EXPECT_EQ(first->nthFrames, 5);

  // The second opening hands back the same object, and the new spinners take their values from the
  // range it kept.
  ASSERT_EQ(OpenUtility(), first);
  EXPECT_EQ(host->SpinnerValue(IDC_START_SPIN), 10);
  EXPECT_EQ(host->SpinnerValue(IDC_END_SPIN), 40);
  EXPECT_EQ(host->SpinnerValue(IDC_NTH_SPIN), 5);
  EXPECT_EQ(host->SpinnerFieldText(IDC_END_SPIN), "40");
}

TEST_F(ExportPanelTest, ModuleLoadedAnewStartsFromTheFreshRange) {
  host->SetSpinner(IDC_START_SPIN, 12);
  // The host must let go of the module's objects before the module is unloaded on the next line.
  CloseUtility();
  // Dropping the old module before loading again is what discards the 12 set above; closing alone
  // would keep it, as the reopening test shows.
  module.reset();
  std::string error;
  module = sim::PluginModule::Load(ORVELLE_MODULE_PATH, &error);
  ASSERT_TRUE(module) << error;
  ASSERT_NE(OpenUtility(), nullptr);
  EXPECT_EQ(host->SpinnerValue(IDC_START_SPIN), 0);
  EXPECT_EQ(utility->startFrame, 0);
}

struct SpinnerCase {
  const char* label;
  int spinner;
  // May lie outside the spinner's limits; the host's SetSpinner then returns the limit instead.
  int typed;
  int held;  // what the spinner and the utility hold afterwards
  int reset;
};

class SpinnerTest : public ExportPanelTest, public ::testing::WithParamInterface<SpinnerCase> {
 protected:
  // Gives a pointer to member so that one test body can read whichever field belongs to the
  // spinner. An id other than start or end falls through to nthFrames, so a further spinner would
  // need its own case.
  static int ExportUtility::*Field(int spinner) {
    switch (spinner) {
      case IDC_START_SPIN:
        return &ExportUtility::startFrame;
      case IDC_END_SPIN:
        return &ExportUtility::endFrame;
      default:
        return &ExportUtility::nthFrames;
    }
  }
};

// For "StartAboveLimit" 30000 is typed, 25000 is held by spinner and utility alike, and the reset
// brings both to 0. For "NthZero" the typed 0 is raised to 1, which is also its reset value.
TEST_P(SpinnerTest, ValuesStayWithinLimitsAndResetToTheResetValue) {
  const SpinnerCase& c = GetParam();
  EXPECT_EQ(host->SetSpinner(c.spinner, c.typed), c.held);
  EXPECT_EQ(host->SpinnerValue(c.spinner), c.held);
  EXPECT_EQ(utility->*Field(c.spinner), c.held);
  EXPECT_EQ(host->ResetSpinner(c.spinner), c.reset);
  EXPECT_EQ(utility->*Field(c.spinner), c.reset);
}

// The rows pin the limits at 0 to 25000 for start and end, and at 50 for the top and 1 for the
// bottom of nth. The label becomes part of the test name, so it must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Spinners, SpinnerTest,
    ::testing::Values(SpinnerCase{"StartInRange", IDC_START_SPIN, 120, 120, 0},
                      SpinnerCase{"StartBelowZero", IDC_START_SPIN, -5, 0, 0},
                      SpinnerCase{"StartAboveLimit", IDC_START_SPIN, 30000, 25000, 0},
                      SpinnerCase{"EndInRange", IDC_END_SPIN, 25000, 25000, 0},
                      SpinnerCase{"EndBelowZero", IDC_END_SPIN, -1, 0, 0},
                      SpinnerCase{"EndAboveLimit", IDC_END_SPIN, 99999, 25000, 0},
                      SpinnerCase{"NthInRange", IDC_NTH_SPIN, 50, 50, 1},
                      SpinnerCase{"NthZero", IDC_NTH_SPIN, 0, 1, 1},
                      SpinnerCase{"NthAboveLimit", IDC_NTH_SPIN, 51, 50, 1}),
    [](const ::testing::TestParamInfo<SpinnerCase>& info) { return info.param.label; });

TEST_F(ExportPanelTest, ButtonsAreCheckButtonsWithPaleGreenHighlight) {
  for (int id : {IDC_EXPORT_QLN, IDC_EXPORT_VUE}) {
    ICustButton* button = GetICustButton(GetDlgItem(Page(), id));
    ASSERT_NE(button, nullptr) << id;
    EXPECT_EQ(button->GetType(), CBT_CHECK) << id;
    // Red and blue are equal here, so the value reads the same in COLORREF's blue-green-red order
    // as in red-green-blue.
    EXPECT_EQ(button->GetHighlightColor(), 0xC0FFC0u) << id;
    EXPECT_FALSE(button->IsChecked()) << id;
    // Pairs with GetICustButton above. The checks in between are EXPECTs, which let the loop go on
    // to this release when they fail.
    ReleaseICustButton(button);
  }
}

// Presses on controls other than the two export buttons must start no pick and open no dialog.
TEST_F(ExportPanelTest, CommandsFromOtherControlsDoNothing) {
  host->PressButton(IDC_START_EDIT);
  host->PressButton(IDC_START_SPIN);
  EXPECT_EQ(host->ActivePickMode(), nullptr);
  EXPECT_TRUE(sim::SaveDialogCalls().empty());
  EXPECT_FALSE(host->ButtonChecked(IDC_EXPORT_QLN));
  EXPECT_FALSE(host->ButtonChecked(IDC_EXPORT_VUE));
}

struct PageMessageCase {
  const char* label;
  UINT message;
  WPARAM wParam;
  INT_PTR answer;
  // By how much the rollup's count of mouse messages grows.
  int mouseMessagesPassedOn;
};

class PageMessageTest : public ExportPanelTest,
                        public ::testing::WithParamInterface<PageMessageCase> {};

// The counter is compared as a difference, so messages counted earlier do not matter. The later
// checks make sure no message has a side effect; sending WM_INITDIALOG a second time, for
// instance, leaves the range at 0, 0, 1.
TEST_P(PageMessageTest, ProcedureAnswersAndPassesMouseMessagesToTheRollup) {
  const PageMessageCase& c = GetParam();
  const int before = host->RollupMouseMessageCount();
  EXPECT_EQ(sim::SendPageMessage(Page(), c.message, c.wParam, 0), c.answer);
  EXPECT_EQ(host->RollupMouseMessageCount() - before, c.mouseMessagesPassedOn);
  EXPECT_EQ(host->ActivePickMode(), nullptr);
  EXPECT_TRUE(sim::SaveDialogCalls().empty());
  EXPECT_EQ(utility->startFrame, 0);
  EXPECT_EQ(utility->endFrame, 0);
  EXPECT_EQ(utility->nthFrames, 1);
}

// Commands and spinner changes are answered TRUE even when the control is unknown. Move, left
// button down and left button up are also passed to the rollup, while a double click is neither
// answered nor passed on.
INSTANTIATE_TEST_SUITE_P(
    Messages, PageMessageTest,
    ::testing::Values(PageMessageCase{"InitDialog", WM_INITDIALOG, 0, TRUE, 0},
                      PageMessageCase{"Destroy", WM_DESTROY, 0, TRUE, 0},
                      PageMessageCase{"CommandFromOtherControl", WM_COMMAND,
                                      MAKEWPARAM(IDC_START_EDIT, 0), TRUE, 0},
                      PageMessageCase{"CommandWithoutControl", WM_COMMAND, 0, TRUE, 0},
                      PageMessageCase{"SpinnerChangeFromOtherControl", SPINNER_CHANGE,
                                      MAKEWPARAM(IDC_EXPORT_VUE, 0), TRUE, 0},
                      PageMessageCase{"MouseMove", WM_MOUSEMOVE, 0, TRUE, 1},
                      PageMessageCase{"LeftButtonDown", WM_LBUTTONDOWN, 1, TRUE, 1},
                      PageMessageCase{"LeftButtonUp", WM_LBUTTONUP, 0, TRUE, 1},
                      PageMessageCase{"LeftDoubleClick", 0x0203, 0, FALSE, 0},
                      PageMessageCase{"Paint", 0x000F, 0, FALSE, 0},
                      PageMessageCase{"UserMessageBesideSpinnerChange", WM_USER + 599, 0, FALSE,
                                      0}),
    [](const ::testing::TestParamInfo<PageMessageCase>& info) { return info.param.label; });

TEST_F(ExportPanelTest, HighWordOfTheWordParameterIsNotLookedAt) {
  // A spinner dragged sends its change with a nonzero high word.
  ISpinnerControl* spinner = GetISpinner(GetDlgItem(Page(), IDC_END_SPIN));
  ASSERT_NE(spinner, nullptr);
  // With FALSE the spinner does not notify the page, so the utility still holds 0 until the
  // message is sent by hand below.
  spinner->SetValue(77, FALSE);
  EXPECT_EQ(utility->endFrame, 0);
  EXPECT_EQ(sim::SendPageMessage(Page(), SPINNER_CHANGE, MAKEWPARAM(IDC_END_SPIN, 1), 0), TRUE);
  EXPECT_EQ(utility->endFrame, 77);
  ReleaseISpinner(spinner);

  // A high word of 5 does not keep the press from starting a pick, and the refusal of multiple
  // selection shows it is the QLN one.
  EXPECT_EQ(sim::SendPageMessage(Page(), WM_COMMAND, MAKEWPARAM(IDC_EXPORT_QLN, 5), 0), TRUE);
  ASSERT_NE(host->ActivePickMode(), nullptr);
  EXPECT_EQ(host->ActivePickMode()->AllowMultiSelect(), FALSE);
}

}  // namespace
