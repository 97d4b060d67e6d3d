#pragma once
// Simulator internals: the host's custom button and spinner behind their windows.

#include "host/interface.h"
#include "host/sim/window_tree.h"

namespace sim {

class ButtonControl : public ICustButton {
 public:
  explicit ButtonControl(Window* window) : window_(window) {}
  void SetType(int type) override { type_ = type; }
  void SetHighlightColor(COLORREF color) override { highlight_ = color; }
  void SetCheck(BOOL checked) override { checked_ = checked ? TRUE : FALSE; }
  BOOL IsChecked() override { return checked_; }
  int GetType() override { return type_; }
  COLORREF GetHighlightColor() override { return highlight_; }
  Window* GetWindow() const { return window_; }
  // The window is gone; the object stays valid for pointers the plug-in still holds.
  void Detach() { window_ = nullptr; }

 private:
  Window* window_;
  int type_ = CBT_PUSH;
  COLORREF highlight_ = RGB(255, 255, 255);
  BOOL checked_ = FALSE;
};

class SpinnerControl : public ISpinnerControl {
 public:
  explicit SpinnerControl(Window* window) : window_(window) {}
  void SetLimits(int minValue, int maxValue, BOOL limitCurValue = TRUE) override;
  void SetValue(int value, int notify) override;
  void SetResetValue(int value) override { resetValue_ = value; }
  void LinkToEdit(HWND edit, int editType) override;
  int GetIVal() override { return value_; }

  int MinValue() const { return min_; }
  int MaxValue() const { return max_; }
  int ResetValue() const { return resetValue_; }
  HWND LinkedEdit() const;
  int LinkedEditType() const { return editType_; }
  // What a user does: types a value (clamped) or resets the spinner; both notify the dialog.
  void UserSetValue(int value);
  void UserReset();
  Window* GetWindow() const { return window_; }
  void Detach() { window_ = nullptr; }

 private:
  int Clamp(int value) const;
  void ShowValue();
  void Notify();

  Window* window_;
  int min_ = 0, max_ = 100;
  int value_ = 0;
  int resetValue_ = 0;
  HWND edit_ = nullptr;
  int editType_ = 0;
};

}  // namespace sim
