// The host's user-interface side: rollup pages built from a dialog template, custom controls,
// the Utilities panel, the viewport and pick modes.

#include "host/sim/host_app.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "host/module_resources.h"

namespace {

constexpr int kStartEdit = 1490;
constexpr int kStartSpin = 1496;
constexpr int kNthEdit = 1491;
constexpr int kNthSpin = 1497;
constexpr int kExportButton = 1004;
constexpr DWORD kTabStop = 0x00010000;

// The order matters: tests compare children with this table by index, expect entry 0 to be the
// first tab stop and entry 5 to be the export button.
const ModuleDialogControl kControls[] = {
    {kStartEdit, "CustEdit", "", 56, 56, 29, 10, 0x50000000 | kTabStop},
    {kStartSpin, "SpinnerControl", "", 88, 56, 6, 10, 0x50000000},
    {kNthEdit, "CustEdit", "", 56, 90, 29, 10, 0x50000000 | kTabStop},
    {kNthSpin, "SpinnerControl", "", 88, 90, 6, 10, 0x50000000},
    {-1, "Static", "Start Frame", 15, 58, 40, 8, 0x50020000},
    {kExportButton, "CustButton", "Export QLN", 16, 21, 72, 14, 0x50000000 | kTabStop},
};
// The final 6 is the number of entries in kControls and has to change with it. 101 is the id
// AddPage asks for.
const ModuleDialogResource kDialogs[] = {
    {101, 108, 146, 0x50000040, "MS Sans Serif", 8, kControls, 6},
};
const ModuleStringResource kStrings[] = {{4, "Parameters"}};

}  // namespace

// The test program is its own module: the stand-in finds this table through its handle.
extern "C" __attribute__((visibility("default")))
const ModuleResources ModuleResourceTable = {kStrings, 1, kDialogs, 1};

namespace {

// dlopen with a null name gives the handle of the running program itself, through which the
// exported resource table above can be looked up.
HINSTANCE ProgramInstance() { return static_cast<HINSTANCE>(dlopen(nullptr, RTLD_NOW)); }

struct Message {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// The dialog procedure is a plain function with no object to hold state, so it logs here. SetUp
// empties the log, which lets tests count messages from zero.
std::vector<Message> gMessages;

// Logs before answering, so messages it does not handle, such as WM_DESTROY, are recorded too. The
// range test covers mouse move, left button down and left button up, which have consecutive
// values.
INT_PTR RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  gMessages.push_back({window, message, wParam, lParam});
  if (message >= WM_MOUSEMOVE && message <= WM_LBUTTONUP) return TRUE;
  return message == WM_INITDIALOG || message == WM_COMMAND || message == SPINNER_CHANGE;
}

class HostAppTest : public ::testing::Test {
 protected:
  void SetUp() override { gMessages.clear(); }
  HWND AddPage(LPARAM param = 0) {
    return host.AddRollupPage(ProgramInstance(), MAKEINTRESOURCE(101), RecordingProc, "Parameters",
                              param, 0);
  }
  // Returns copies in the order of arrival, so a result does not change when later messages are
  // logged.
  std::vector<Message> MessagesOf(UINT message) const {
    std::vector<Message> out;
    for (const Message& m : gMessages) {
      if (m.message == message) out.push_back(m);
    }
    return out;
  }

  // Declared before the host, which takes its address: the scene is built first and destroyed
  // last.
  sim::Scene scene;
  sim::HostApp host{&scene};
};

TEST_F(HostAppTest, PageHasTheTemplatesControlsInOrderAndGetsInitDialogWithItsParameter) {
  HWND page = AddPage(42);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(sim::WindowText(page), "Parameters");
  const std::vector<HWND> children = sim::WindowChildren(page);
  ASSERT_EQ(children.size(), 6u);
  // The Static with id -1 is a child like the others, so the six windows line up with the table
  // one to one.
  for (std::size_t i = 0; i < children.size(); ++i) {
    EXPECT_EQ(sim::WindowClass(children[i]), kControls[i].windowClass) << i;
    EXPECT_EQ(sim::WindowControlId(children[i]), kControls[i].id) << i;
    EXPECT_EQ(sim::WindowText(children[i]), kControls[i].text) << i;
  }
  EXPECT_EQ(GetDlgItem(page, kExportButton), children[5]);
  EXPECT_EQ(GetDlgItem(page, 9999), nullptr);
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0].message, static_cast<UINT>(WM_INITDIALOG));
  EXPECT_EQ(gMessages[0].window, page);
  EXPECT_EQ(gMessages[0].lParam, 42);
  // WM_INITDIALOG carries in wParam the control that is to receive the focus.
  EXPECT_EQ(reinterpret_cast<HWND>(gMessages[0].wParam), children[0]);  // first tab stop
  ASSERT_EQ(host.RollupPages().size(), 1u);
  EXPECT_EQ(host.RollupPages()[0].window, page);
  EXPECT_EQ(host.RollupPages()[0].title, "Parameters");
  EXPECT_EQ(host.RollupPages()[0].param, 42);
}

TEST_F(HostAppTest, DeletingAPageSendsDestroyAndItsWindowsAreGone) {
  HWND page = AddPage();
  // Fetched while the page lives, so that the lookup below can be tried with the handle of a
  // window that is gone.
  HWND button = GetDlgItem(page, kExportButton);
  host.DeleteRollupPage(page);
  ASSERT_EQ(gMessages.size(), 2u);
  EXPECT_EQ(gMessages[1].message, static_cast<UINT>(WM_DESTROY));
  EXPECT_EQ(gMessages[1].window, page);
  EXPECT_TRUE(host.RollupPages().empty());
  EXPECT_EQ(GetDlgItem(page, kExportButton), nullptr);
  EXPECT_EQ(GetICustButton(button), nullptr);
  host.DeleteRollupPage(page);  // a page that is gone: nothing happens
  // Still the init and destroy messages only: deleting twice must not send a second WM_DESTROY.
  EXPECT_EQ(gMessages.size(), 2u);
}

TEST_F(HostAppTest, MissingTemplateOrModuleGivesNoPage) {
  // Three ways to fail: an id that is not in the table, no module, and a template given by name
  // instead of id. None may get as far as calling the dialog procedure.
  EXPECT_EQ(host.AddRollupPage(ProgramInstance(), MAKEINTRESOURCE(102), RecordingProc, "x"),
            nullptr);
  EXPECT_EQ(host.AddRollupPage(nullptr, MAKEINTRESOURCE(101), RecordingProc, "x"), nullptr);
  EXPECT_EQ(host.AddRollupPage(ProgramInstance(), "NAMED", RecordingProc, "x"), nullptr);
  EXPECT_TRUE(gMessages.empty());
  EXPECT_TRUE(host.RollupPages().empty());
}

TEST_F(HostAppTest, CustomButtonKeepsTypeHighlightAndCheckAndPressSendsCommand) {
  HWND page = AddPage();
  ICustButton* button = GetICustButton(GetDlgItem(page, kExportButton));
  ASSERT_NE(button, nullptr);
  // Asking a window for the wrong kind of control gives null instead of a mistyped pointer.
  EXPECT_EQ(GetICustButton(GetDlgItem(page, kStartEdit)), nullptr);
  EXPECT_EQ(GetISpinner(GetDlgItem(page, kExportButton)), nullptr);
  button->SetType(CBT_CHECK);
  button->SetHighlightColor(RGB(192, 255, 192));
  EXPECT_EQ(button->GetType(), CBT_CHECK);
  // RGB puts red in the low byte; 192 is 0xC0 and 255 is 0xFF. Red and blue are equal here, so the
  // value does not depend on their order.
  EXPECT_EQ(button->GetHighlightColor(), 0xC0FFC0u);
  button->SetCheck(TRUE);
  EXPECT_TRUE(host.ButtonChecked(kExportButton));
  button->SetCheck(FALSE);
  EXPECT_FALSE(button->IsChecked());

  host.PressButton(kExportButton);  // a check button changes state when pressed
  EXPECT_TRUE(button->IsChecked());
  const std::vector<Message> commands = MessagesOf(WM_COMMAND);
  // Just one command: the two SetCheck calls above changed the state without sending any, and only
  // the press counts.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(LOWORD(commands[0].wParam), kExportButton);
  EXPECT_EQ(commands[0].window, page);
  EXPECT_EQ(reinterpret_cast<HWND>(commands[0].lParam), GetDlgItem(page, kExportButton));
  ReleaseICustButton(button);
  // Releasing gives back the caller's hold but does not destroy the control, so the same pointer
  // comes back.
  EXPECT_EQ(GetICustButton(GetDlgItem(page, kExportButton)), button);  // still the window's
}

TEST_F(HostAppTest, SpinnerHoldsItsLimitsShowsItsValueAndNotifiesTheDialog) {
  HWND page = AddPage();
  ISpinnerControl* spin = GetISpinner(GetDlgItem(page, kNthSpin));
  ASSERT_NE(spin, nullptr);
  spin->SetLimits(1, 50, 0);
  spin->SetValue(7, 0);
  spin->SetResetValue(1);
  // The value was set before the link existed, so linking itself must put "7" into the edit field.
  spin->LinkToEdit(GetDlgItem(page, kNthEdit), EDITTYPE_INT);
  EXPECT_EQ(spin->GetIVal(), 7);
  EXPECT_EQ(host.SpinnerFieldText(kNthSpin), "7");
  EXPECT_EQ(sim::WindowText(GetDlgItem(page, kNthEdit)), "7");
  EXPECT_TRUE(MessagesOf(SPINNER_CHANGE).empty());  // set without notification

  const struct {
    int typed;
    int held;
  } cases[] = {{5, 5}, {0, 1}, {-3, 1}, {51, 50}, {25000, 50}, {50, 50}};
  // Limits are 1 to 50, so 0 and -3 become 1, while 51 and 25000 become 50. The value, the
  // control's own reading and the field text must agree after each step.
  for (const auto& c : cases) {
    EXPECT_EQ(host.SetSpinner(kNthSpin, c.typed), c.held) << c.typed;
    EXPECT_EQ(spin->GetIVal(), c.held);
    EXPECT_EQ(host.SpinnerFieldText(kNthSpin), std::to_string(c.held));
  }
  const std::vector<Message> changes = MessagesOf(SPINNER_CHANGE);
  // One notification per entry, including those that leave the held value as it was: -3 after 0
  // keeps 1, and the last 50 follows a 50.
  ASSERT_EQ(changes.size(), std::size(cases));
  EXPECT_EQ(LOWORD(changes[0].wParam), kNthSpin);
  EXPECT_EQ(HIWORD(changes[0].wParam), 0);
  EXPECT_EQ(reinterpret_cast<ISpinnerControl*>(changes[0].lParam), spin);

  // Goes back to the 1 given to SetResetValue and notifies once more.
  EXPECT_EQ(host.ResetSpinner(kNthSpin), 1);
  EXPECT_EQ(host.SpinnerValue(kNthSpin), 1);
  EXPECT_EQ(MessagesOf(SPINNER_CHANGE).size(), std::size(cases) + 1);

  // The plug-in's own values are clamped like typed ones, 99 to 50; the second argument asks for
  // the notification.
  spin->SetValue(99, 1);  // the plug-in's own change with notification
  EXPECT_EQ(spin->GetIVal(), 50);
  EXPECT_EQ(MessagesOf(SPINNER_CHANGE).size(), std::size(cases) + 2);
}

TEST_F(HostAppTest, SpinnerLimitsClampTheCurrentValueOnlyWhenAsked) {
  HWND page = AddPage();
  ISpinnerControl* spin = GetISpinner(GetDlgItem(page, kStartSpin));
  ASSERT_NE(spin, nullptr);
  spin->SetLimits(0, 25000, 0);
  spin->SetValue(100, 0);
  // Without the clamp flag, 100 stays although the new upper limit is 10; the same limits with
  // TRUE pull it down to 10.
  spin->SetLimits(0, 10, FALSE);
  EXPECT_EQ(spin->GetIVal(), 100);
  spin->SetLimits(0, 10, TRUE);
  EXPECT_EQ(spin->GetIVal(), 10);
  // The limits are taken as 5 to 20. The value 10 lies inside and stays, then 30 is held at 20 and
  // 1 at 5.
  spin->SetLimits(20, 5, TRUE);  // given the wrong way round
  EXPECT_EQ(spin->GetIVal(), 10);
  EXPECT_EQ(host.SetSpinner(kStartSpin, 30), 20);
  EXPECT_EQ(host.SetSpinner(kStartSpin, 1), 5);
}

TEST_F(HostAppTest, RollupMouseMessagesAndControlRegistrationsAreCounted) {
  HWND page = AddPage();
  EXPECT_EQ(host.RollupMouseMessageCount(), 0);
  host.RollupMouseMessage(page, WM_MOUSEMOVE, 0, 0);
  host.RollupMouseMessage(page, WM_LBUTTONDOWN, 0, 0);
  EXPECT_EQ(host.RollupMouseMessageCount(), 2);

  // The count belongs to the process, not to this host, so it is compared with an earlier reading
  // and does not depend on which tests ran before.
  const int custom = sim::CustomControlsInitCount();
  InitCustomControls(ProgramInstance());
  EXPECT_EQ(sim::CustomControlsInitCount(), custom + 1);
  EXPECT_EQ(sim::CustomControlsInstance(), ProgramInstance());
}

TEST_F(HostAppTest, MainWindowIsALiveWindow) {
  HWND main = host.GetMAXHWnd();
  ASSERT_NE(main, nullptr);
  // Asking again must give the same window, not a new one.
  EXPECT_EQ(main, host.GetMAXHWnd());
  EXPECT_FALSE(sim::WindowClass(main).empty());
  EXPECT_EQ(sim::CurrentScene(), &scene);
}

// ---- The Utilities panel ----

struct UtilityLog {
  // Kept apart from the utility so that a test can read the calls in order. The two pointers are
  // those of the latest BeginEditParams.
  std::vector<std::string> calls;
  Interface* ip = nullptr;
  IUtil* iu = nullptr;
};

class TestUtility : public UtilityObj {
 public:
  explicit TestUtility(UtilityLog* log) : log_(log) {}
  void BeginEditParams(Interface* ip, IUtil* iu) override {
    log_->calls.push_back("begin");
    log_->ip = ip;
    log_->iu = iu;
  }
  void EndEditParams(Interface*, IUtil*) override { log_->calls.push_back("end"); }
  void SelectionSetChanged(Interface*, IUtil*) override {}
  // Only logs: the utility is a local of the test and must not be deleted. This also lets one
  // object be opened again after it was closed.
  void DeleteThis() override { log_->calls.push_back("delete"); }
  void SetStartupParam(CStr) override {}

 private:
  UtilityLog* log_;
};

// Hands out the same utility at each Create without owning it, and notes the loading flag of each
// call, so a test can tell whether Create ran at all.
class TestDesc : public ClassDesc2 {
 public:
  TestDesc(UtilityObj* utility, SClass_ID superClass)
      : utility_(utility), superClass_(superClass) {}
  int IsPublic() override { return 1; }
  void* Create(BOOL loading) override {
    loadingFlags.push_back(loading);
    return utility_;
  }
  const char* ClassName() override { return "Test"; }
  SClass_ID SuperClassID() override { return superClass_; }
  Class_ID ClassID() override { return Class_ID(1, 2); }
  const char* Category() override { return "Tests"; }
  std::vector<BOOL> loadingFlags;

 private:
  UtilityObj* utility_;
  SClass_ID superClass_;
};

TEST_F(HostAppTest, OpeningAUtilityCreatesItAndBeginsEditingClosingEndsIt) {
  UtilityLog log;
  TestUtility utility(&log);
  TestDesc desc(&utility, UTILITY_CLASS_ID);
  EXPECT_EQ(host.OpenUtility(&desc), &utility);
  // One call, with FALSE: a utility opened from the panel is new, not being loaded from a file.
  EXPECT_EQ(desc.loadingFlags, std::vector<BOOL>{FALSE});
  EXPECT_EQ(log.calls, std::vector<std::string>{"begin"});
  EXPECT_EQ(log.ip, &host);
  ASSERT_NE(log.iu, nullptr);
  host.CloseUtility();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"begin", "end", "delete"}));
  host.CloseUtility();  // nothing open
  EXPECT_EQ(log.calls.size(), 3u);

  // The panel's own close button, reached through IUtil.
  host.OpenUtility(&desc);
  // Uses the IUtil passed to the second begin. Closing this way must go through the same steps,
  // end before delete, as the host's own CloseUtility.
  log.iu->CloseUtility();
  EXPECT_EQ(log.calls,
            (std::vector<std::string>{"begin", "end", "delete", "begin", "end", "delete"}));
}

TEST_F(HostAppTest, OpeningAnotherUtilityClosesTheFirstAndOnlyUtilitiesOpen) {
  UtilityLog first, second;
  TestUtility a(&first), b(&second);
  // The third descriptor has another superclass id. It must be refused before Create is called,
  // which its empty flag list shows.
  TestDesc descA(&a, UTILITY_CLASS_ID), descB(&b, UTILITY_CLASS_ID), notUtility(&b, 0x10);
  host.OpenUtility(&descA);
  host.OpenUtility(&descB);
  EXPECT_EQ(first.calls, (std::vector<std::string>{"begin", "end", "delete"}));
  EXPECT_EQ(second.calls, std::vector<std::string>{"begin"});
  EXPECT_EQ(host.OpenUtility(&notUtility), nullptr);
  EXPECT_TRUE(notUtility.loadingFlags.empty());
  EXPECT_EQ(host.OpenUtility(nullptr), nullptr);
}

// ---- Viewport and pick modes ----

// A pick mode as plug-ins write one: hit test through the host's PickNode with the filter, pick
// the viewport's closest hit. Every call is logged.
class TestPickMode : public PickModeCallback {
 public:
  // The answer decides what follows: a nonzero result leads to Pick, zero leaves the click without
  // one.
  BOOL HitTest(Interface* ip, HWND hWnd, ViewExp*, IPoint2 m, int) override {
    log.push_back("hit");
    hitWindow = hWnd;
    return ip->PickNode(hWnd, m, filter) != nullptr;
  }
  BOOL Pick(Interface*, ViewExp* vpt) override {
    log.push_back("pick");
    picked.push_back(vpt->GetClosestHit());
    return pickAnswer;
  }
  BOOL RightClick(Interface*, ViewExp*) override {
    log.push_back("right");
    return rightAnswer;
  }
  void EnterMode(Interface*) override { log.push_back("enter"); }
  // The two switches make the mode call back into the host while it is being ended, the case in
  // which a host could exit twice or lose track of the running mode.
  void ExitMode(Interface* ip) override {
    log.push_back("exit");
    if (clearInExit) ip->ClearPickMode();
    if (PickModeCallback* next = enterInExit) {
      // Emptied before the call, so that a later exit of this object does not enter the other mode
      // again.
      enterInExit = nullptr;
      ip->SetPickMode(next);
    }
  }
  PickNodeCallback* GetFilter() override { return filter; }
  BOOL AllowMultiSelect() override { return multi; }

  std::vector<std::string> log;
  std::vector<INode*> picked;
  HWND hitWindow = nullptr;
  PickNodeCallback* filter = nullptr;
  BOOL pickAnswer = TRUE;
  BOOL rightAnswer = TRUE;
  BOOL multi = FALSE;
  bool clearInExit = false;
  PickModeCallback* enterInExit = nullptr;
};

// Accepts a node only if its object at time 0 is geometry; a node without an object is refused.
// The counter shows how often the host asked.
class GeometryOnly : public PickNodeCallback {
 public:
  BOOL Filter(INode* node) override {
    ++calls;
    Object* obj = node->EvalWorldState(0).obj;
    return obj && obj->SuperClassID() == GEOMOBJECT_CLASS_ID;
  }
  int calls = 0;
};

using Log = std::vector<std::string>;

// Adds a box, a camera and a lid that is a child of the box. The references are kept while more
// nodes are added, so AddNode must not move earlier nodes.
class PickModeTest : public HostAppTest {
 protected:
  PickModeTest()
      : box(scene.AddNode("Box")),
        camera(scene.AddNode("Camera")),
        lid(scene.AddNode("Lid", &box)) {
    box.MeshObject();
    camera.SetObject(sim::ObjectKind::Camera);
    lid.MeshObject();
  }
  // The host must not end a mode after the test's mode object is gone.
  void TearDown() override { host.ClearPickMode(); }
  sim::Node& box;
  sim::Node& camera;
  sim::Node& lid;
  TestPickMode mode;
};

TEST_F(PickModeTest, PickThatAnswersNonzeroEndsASingleSelectMode) {
  host.SetPickMode(&mode);
  EXPECT_EQ(host.ActivePickMode(), &mode);
  EXPECT_TRUE(host.ClickNode(&lid));
  // One click runs the whole course: hit test, pick, and the exit because the pick answered
  // nonzero in a mode without multiple selection.
  EXPECT_EQ(mode.log, (Log{"enter", "hit", "pick", "exit"}));
  EXPECT_EQ(mode.picked, std::vector<INode*>{&lid});
  EXPECT_EQ(mode.hitWindow, host.GetViewportWindow());
  EXPECT_EQ(host.ActivePickMode(), nullptr);
  EXPECT_FALSE(host.ClickNode(&box));  // no mode running: nothing is called
  EXPECT_EQ(mode.log.size(), 4u);
}

TEST_F(PickModeTest, PickThatAnswersZeroKeepsTheModeRunning) {
  mode.pickAnswer = FALSE;
  host.SetPickMode(&mode);
  host.ClickNode(&box);
  // A pick answering zero asks for another click, so exit appears in the log only after
  // ClearPickMode.
  EXPECT_EQ(host.ActivePickMode(), &mode);
  host.ClearPickMode();
  EXPECT_EQ(mode.log, (Log{"enter", "hit", "pick", "exit"}));
}

TEST_F(PickModeTest, MultiSelectModeCollectsUntilRightClickEndsIt) {
  mode.multi = TRUE;
  host.SetPickMode(&mode);
  host.ClickNode(&lid);
  host.ClickNode(&box);
  host.ClickNode(&lid);
  EXPECT_EQ(host.ActivePickMode(), &mode);
  // The lid appears twice: picks are reported in click order and repeated nodes are not dropped.
  EXPECT_EQ(mode.picked, (std::vector<INode*>{&lid, &box, &lid}));
  host.RightClickViewport();
  EXPECT_EQ(host.ActivePickMode(), nullptr);
  EXPECT_EQ(mode.log.back(), "exit");
  // Looking at the last entry alone would miss an earlier exit, so the exits are counted.
  EXPECT_EQ(std::count(mode.log.begin(), mode.log.end(), "exit"), 1);
}

TEST_F(PickModeTest, RightClickAnsweringZeroKeepsTheMode) {
  mode.rightAnswer = FALSE;
  host.SetPickMode(&mode);
  host.RightClickViewport();
  EXPECT_EQ(host.ActivePickMode(), &mode);
  EXPECT_EQ(mode.log, (Log{"enter", "right"}));
  host.RightClickViewport();  // still running
  host.ClearPickMode();
  // No mode is running any more, so the second call must not log another exit.
  host.ClearPickMode();
  EXPECT_EQ(mode.log, (Log{"enter", "right", "right", "exit"}));
}

TEST_F(PickModeTest, FilterDecidesWhatThePointFindsAndARefusedNodeIsNotPicked) {
  GeometryOnly filter;
  mode.filter = &filter;
  mode.multi = TRUE;
  host.SetPickMode(&mode);
  EXPECT_FALSE(host.ClickNode(&camera));
  EXPECT_TRUE(host.ClickNode(&box));
  EXPECT_EQ(mode.picked, std::vector<INode*>{&box});
  // One question for each click, each about the node under the point. The refused camera shows in
  // the log as a "hit" with no "pick" after it.
  EXPECT_EQ(filter.calls, 2);
  EXPECT_EQ(mode.log, (Log{"enter", "hit", "hit", "pick"}));
}

TEST_F(PickModeTest, SettingAModeEndsTheRunningOneFirst) {
  TestPickMode other;
  host.SetPickMode(&mode);
  host.SetPickMode(&other);
  EXPECT_EQ(mode.log, (Log{"enter", "exit"}));
  EXPECT_EQ(other.log, Log{"enter"});
  // The same mode again is a new run: it ends, then enters again.
  host.SetPickMode(&other);
  EXPECT_EQ(other.log, (Log{"enter", "exit", "enter"}));
  // A null mode ends the running one and starts nothing. It also takes the local object out of the
  // host before the test returns.
  host.SetPickMode(nullptr);
  EXPECT_EQ(other.log, (Log{"enter", "exit", "enter", "exit"}));
  EXPECT_EQ(host.ActivePickMode(), nullptr);
}

TEST_F(PickModeTest, ExitModeRunsOnceEvenWhenItEndsTheModeItself) {
  // ExitMode now calls ClearPickMode itself. If the host still held the mode as running at that
  // moment, it would call ExitMode again, without end.
  mode.clearInExit = true;
  host.SetPickMode(&mode);
  host.ClickNode(&box);
  EXPECT_EQ(std::count(mode.log.begin(), mode.log.end(), "exit"), 1);
  host.SetPickMode(&mode);
  host.ClearPickMode();
  // The total goes from 1 to 2: one exit for the run ended by a click and one for the run ended by
  // ClearPickMode.
  EXPECT_EQ(std::count(mode.log.begin(), mode.log.end(), "exit"), 2);
}

TEST_F(PickModeTest, ModeEnteredByAnEndingModeEndsBeforeTheNewOneEnters) {
  TestPickMode entered, next;
  mode.enterInExit = &entered;
  host.SetPickMode(&mode);
  // Ending the first mode makes its ExitMode enter another, so the host has to end that one too
  // before the new mode enters. Otherwise two modes would have been entered with only one
  // remembered.
  host.SetPickMode(&next);
  EXPECT_EQ(mode.log, (Log{"enter", "exit"}));
  EXPECT_EQ(entered.log, (Log{"enter", "exit"}));
  EXPECT_EQ(next.log, Log{"enter"});
  EXPECT_EQ(host.ActivePickMode(), &next);
  // The mode still running is a local that is gone before TearDown, so it has to be ended here.
  host.ClearPickMode();
}

TEST_F(PickModeTest, ShutDownEndsTheRunningMode) {
  {
    sim::Scene other;
    sim::HostApp shortLived(&other);
    // The inner block destroys this host while the mode object lives on, so the exit logged
    // afterwards can only come from the host's destruction.
    shortLived.SetPickMode(&mode);
  }
  EXPECT_EQ(mode.log, (Log{"enter", "exit"}));
}

TEST_F(PickModeTest, PickNodeFindsEachNodeAtItsOwnPointAndNothingElsewhere) {
  HWND viewport = host.GetViewportWindow();
  // Without a filter the camera is found as well as the meshes. The same point in the main window
  // must find nothing, since only the viewport has nodes to pick.
  for (sim::Node* node : scene.AllNodes()) {
    IPoint2 point;
    ASSERT_TRUE(host.NodeScreenPoint(node, &point));
    EXPECT_EQ(host.PickNode(viewport, point), node) << node->Name();
    EXPECT_EQ(host.PickNode(host.GetMAXHWnd(), point), nullptr);  // not the viewport
  }
  EXPECT_EQ(host.PickNode(viewport, IPoint2{-5, 3}), nullptr);
  EXPECT_EQ(host.PickNode(viewport, IPoint2{100000, 100000}), nullptr);
  // The extreme coordinates are there for the arithmetic: turning a point into a node must not
  // overflow or wrap round to a real one.
  EXPECT_EQ(host.PickNode(viewport, IPoint2{INT_MIN, INT_MIN}), nullptr);
  EXPECT_EQ(host.PickNode(viewport, IPoint2{INT_MAX, INT_MAX}), nullptr);
  IPoint2 point;
  sim::Scene elsewhere;
  // A node of another scene has no place in this viewport, nor has the scene's own root, although
  // it belongs to the scene.
  EXPECT_FALSE(host.NodeScreenPoint(&elsewhere.AddNode("Stranger"), &point));
  EXPECT_FALSE(host.NodeScreenPoint(scene.Root(), &point));
}

TEST_F(PickModeTest, ManyNodesEachHaveTheirOwnPoint) {
  for (int i = 0; i < 1000; ++i) scene.AddNode("n" + std::to_string(i)).MeshObject();
  mode.multi = TRUE;
  host.SetPickMode(&mode);
  // The 1000 new nodes and the fixture's three. If two of them shared a point, one click would
  // pick the wrong node and the comparison by index would show which.
  const std::vector<sim::Node*> all = scene.AllNodes();
  for (sim::Node* node : all) host.ClickNode(node);
  ASSERT_EQ(mode.picked.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(mode.picked[i], all[i]);
}

}  // namespace
