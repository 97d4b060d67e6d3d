// The host's custom controls: buttons and spinners with their state, and the calls that hand
// out their interfaces.

#include "host/sim/custom_controls.h"

#include <cstdio>

#include "host/sim/host_app.h"

namespace sim {

namespace {

// These counters and the instance are plain globals, so a count covers the whole process and is
// not reset by the code here.
int gCustomControlsInits = 0;
HINSTANCE gCustomControlsInstance = nullptr;
int gCommonControlsInits = 0;

}  // namespace

int CustomControlsInitCount() { return gCustomControlsInits; }
HINSTANCE CustomControlsInstance() { return gCustomControlsInstance; }
int CommonControlsInitCount() { return gCommonControlsInits; }

void CountCommonControlsInit() { ++gCommonControlsInits; }

int SpinnerControl::Clamp(int value) const {
  if (value < min_) return min_;
  if (value > max_) return max_;
  return value;
}

// Without limitCurValue the current value may stay outside the new range until SetValue or a user
// action clamps it. With limits 0 to 50 and a value of 80, TRUE makes it 50 and FALSE keeps 80.
void SpinnerControl::SetLimits(int minValue, int maxValue, BOOL limitCurValue) {
  // Limits given the wrong way round still make a range.
  if (minValue > maxValue) std::swap(minValue, maxValue);
  min_ = minValue;
  max_ = maxValue;
  if (limitCurValue) {
    value_ = Clamp(value_);
    ShowValue();
  }
}

void SpinnerControl::SetValue(int value, int notify) {
  value_ = Clamp(value);
  ShowValue();
  if (notify) Notify();
}

void SpinnerControl::LinkToEdit(HWND edit, int editType) {
  edit_ = edit;
  editType_ = editType;
  ShowValue();
}

// The handle is resolved again at each use, so an edit field that can no longer be found gives
// null.
HWND SpinnerControl::LinkedEdit() const { return TreeWindow(edit_) ? edit_ : nullptr; }

void SpinnerControl::UserSetValue(int value) {
  value_ = Clamp(value);
  ShowValue();
  Notify();
}

void SpinnerControl::UserReset() { UserSetValue(resetValue_); }

void SpinnerControl::ShowValue() {
  Window* edit = TreeWindow(edit_);
  if (edit == nullptr) return;
  // The longest int, -2147483648, needs 11 characters and a NUL, so 16 bytes hold any value.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value_);
  edit->text = text;
}

// Calls the dialog procedure directly, so the value and edit text must be current beforehand.
// After Detach there is no window and nothing is sent. The cast to ISpinnerControl comes first
// because LPARAM keeps no type for the receiver to convert from.
void SpinnerControl::Notify() {
  Window* dialog = window_ ? DialogOf(window_) : nullptr;
  if (dialog == nullptr) return;
  dialog->dlgProc(HandleOf(dialog), SPINNER_CHANGE, MAKEWPARAM(window_->controlId, 0),
                  reinterpret_cast<LPARAM>(static_cast<ISpinnerControl*>(this)));
}

}  // namespace sim

void InitCustomControls(HINSTANCE instance) {
  ++sim::gCustomControlsInits;
  sim::gCustomControlsInstance = instance;
}

// The control object belongs to its window; release hands nothing back.
ICustButton* GetICustButton(HWND control) {
  sim::Window* w = sim::TreeWindow(control);
  return w ? w->button : nullptr;
}

void ReleaseICustButton(ICustButton*) {}

ISpinnerControl* GetISpinner(HWND control) {
  sim::Window* w = sim::TreeWindow(control);
  return w ? w->spinner : nullptr;
}

void ReleaseISpinner(ISpinnerControl*) {}
