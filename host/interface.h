#pragma once
// The host's plug-in interfaces: the host itself, utilities and their panel, class descriptors,
// custom controls, viewports and pick modes.

#include "host/containers.h"
#include "host/host_export.h"
#include "host/scene.h"
#include "host/windows_api.h"

class Interface;

// ---- Custom controls (registered by InitCustomControls) ----

inline constexpr int CBT_PUSH = 0;
inline constexpr int CBT_CHECK = 1;     // a button that stays pressed until unchecked
inline constexpr int EDITTYPE_INT = 3;  // a linked edit field that holds an integer
// Sent to the dialog procedure when the user changes a spinner: word parameter low 16 bits the
// spinner's control id, high 16 bits nonzero while dragging; long parameter the spinner.
#define SPINNER_CHANGE (WM_USER + 600)

class HOST_API ICustButton {
 public:
  virtual ~ICustButton();
  virtual void SetType(int type) = 0;
  virtual void SetHighlightColor(COLORREF color) = 0;
  virtual void SetCheck(BOOL checked) = 0;
  virtual BOOL IsChecked() = 0;
  virtual int GetType() = 0;
  virtual COLORREF GetHighlightColor() = 0;
};

class HOST_API ISpinnerControl {
 public:
  virtual ~ISpinnerControl();
  // Integer limits; limitCurValue nonzero also clamps the current value into them.
  virtual void SetLimits(int minValue, int maxValue, BOOL limitCurValue = TRUE) = 0;
  // Sets the value, clamped to the limits; notify nonzero sends SPINNER_CHANGE.
  virtual void SetValue(int value, int notify) = 0;
  virtual void SetResetValue(int value) = 0;
  // Links the spinner to an edit field that shows its value.
  virtual void LinkToEdit(HWND edit, int editType) = 0;
  virtual int GetIVal() = 0;
};

// Controls-ready registration of the host's custom control classes for a module.
HOST_API void InitCustomControls(HINSTANCE instance);
// The interface of a custom button window, or null; release it with ReleaseICustButton.
HOST_API ICustButton* GetICustButton(HWND control);
HOST_API void ReleaseICustButton(ICustButton* button);
// The interface of a spinner window, or null; release it with ReleaseISpinner.
HOST_API ISpinnerControl* GetISpinner(HWND control);
HOST_API void ReleaseISpinner(ISpinnerControl* spinner);

// ---- Viewports and picking ----

struct IPoint2 {
  int x = 0, y = 0;
};

class HOST_API ViewExp {
 public:
  virtual ~ViewExp();
  // The node of the closest hit of the last hit test, or null.
  virtual INode* GetClosestHit() = 0;
};

// A filter that the host asks, node by node, whether a node may be picked.
class HOST_API PickNodeCallback {
 public:
  virtual ~PickNodeCallback();
  virtual BOOL Filter(INode* node) = 0;
};

// A pick mode the host runs between EnterMode and ExitMode. The host calls HitTest as the mouse
// moves over a viewport and Pick on a click where HitTest answered nonzero. Pick answering
// nonzero ends the mode unless AllowMultiSelect answers nonzero; a right click whose answer is
// nonzero ends it too. ExitMode is called once when the mode ends, however it ends.
class HOST_API PickModeCallback {
 public:
  virtual ~PickModeCallback();
  virtual BOOL HitTest(Interface* ip, HWND hWnd, ViewExp* vpt, IPoint2 m, int flags) = 0;
  virtual BOOL Pick(Interface* ip, ViewExp* vpt) = 0;
  virtual BOOL RightClick(Interface* ip, ViewExp* vpt);
  virtual void EnterMode(Interface* ip);
  virtual void ExitMode(Interface* ip);
  virtual HCURSOR GetDefCursor(Interface* ip);
  virtual HCURSOR GetHitCursor(Interface* ip);
  virtual PickNodeCallback* GetFilter();
  virtual BOOL AllowMultiSelect();
};

// ---- The host ----

class HOST_API Interface {
 public:
  virtual ~Interface();
  // The host's main window, owner of the plug-in's message boxes.
  virtual HWND GetMAXHWnd() = 0;
  // Adds a rollup page built from dialog template dlgTemplate of module instance, run by
  // dlgProc (which receives WM_INITDIALOG with param); answers the page window.
  virtual HWND AddRollupPage(HINSTANCE instance, LPCSTR dlgTemplate, DLGPROC dlgProc, LPCSTR title,
                             LPARAM param = 0, DWORD flags = 0) = 0;
  // Removes the page (the dialog procedure receives WM_DESTROY).
  virtual void DeleteRollupPage(HWND page) = 0;
  // The rollup's own handling of mouse messages that a page passes on (scrolling the panel).
  virtual void RollupMouseMessage(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // The node under screen point pt of viewport window hWnd that filter accepts, or null.
  virtual INode* PickNode(HWND hWnd, IPoint2 pt, PickNodeCallback* filter = nullptr) = 0;
  // Enters the pick mode; a pick mode that is running ends first (its ExitMode is called).
  virtual void SetPickMode(PickModeCallback* mode) = 0;
  // Ends the running pick mode, if any.
  virtual void ClearPickMode() = 0;
  virtual TimeValue GetTime() = 0;
};

// ---- Utilities ----

// The host's Utilities panel as a utility sees it.
class HOST_API IUtil {
 public:
  virtual ~IUtil();
  virtual void CloseUtility() = 0;
};

class HOST_API UtilityObj {
 public:
  virtual ~UtilityObj();
  virtual void BeginEditParams(Interface* ip, IUtil* iu) = 0;
  virtual void EndEditParams(Interface* ip, IUtil* iu) = 0;
  virtual void SelectionSetChanged(Interface* ip, IUtil* iu) = 0;
  virtual void DeleteThis() = 0;
  virtual void SetStartupParam(CStr param) = 0;
};

// ---- Class descriptors ----

class ParamBlockDesc2;
class IParamMap2;
class ParamMap2UserDlgProc;
class ActionTable;
typedef uint16_t BlockID;
typedef uint16_t MapID;

// What the host learns about a plug-in class. The operations that have no default are the
// descriptor's own; the others answer as listed on each.
class HOST_API ClassDesc {
 public:
  virtual ~ClassDesc();
  virtual int IsPublic() = 0;
  virtual void* Create(BOOL loading = FALSE) = 0;
  virtual int BeginCreate(Interface* ip);  // 0
  virtual int EndCreate(Interface* ip);    // 0
  virtual const char* ClassName() = 0;
  virtual SClass_ID SuperClassID() = 0;
  virtual Class_ID ClassID() = 0;
  virtual const char* Category() = 0;
  virtual BOOL OkToCreate(Interface* ip);                      // 1
  virtual BOOL HasClassParams();                               // 0
  virtual void EditClassParams(HWND parent);                   // nothing
  virtual void ResetClassParams(BOOL fileReset = FALSE);       // nothing
  virtual int NumActionTables();                               // 0
  virtual ActionTable* GetActionTable(int i);                  // null
  virtual BOOL IsManipulator();                                // 0
  virtual BOOL CanManipulate(ReferenceTarget* target);         // 0
  virtual BOOL CanManipulateNode(INode* node);                 // 0
  virtual DWORD InitialRollupPageState();                      // 0x7FFFFFFF: every page open
  virtual const char* InternalName();                          // null
  virtual HINSTANCE HInstance();                               // null
  virtual int NumParamBlockDescs();                            // 0
  virtual ParamBlockDesc2* GetParamBlockDesc(int i);           // null
  virtual ParamBlockDesc2* GetParamBlockDescByID(BlockID id);  // null
  virtual void AddParamBlockDesc(ParamBlockDesc2* pbd);        // nothing
  virtual void BeginEditParams(Interface* ip, ReferenceTarget* obj, unsigned flags,
                               ReferenceTarget* prev);  // nothing
  virtual void EndEditParams(Interface* ip, ReferenceTarget* obj, unsigned flags,
                             ReferenceTarget* next);                    // nothing
  virtual void InvalidateUI(ParamBlockDesc2* pbd);                      // nothing
  virtual void MakeAutoParamBlocks(ReferenceTarget* owner);             // nothing
  virtual int NumParamMaps();                                           // 0
  virtual IParamMap2* GetParamMap(ParamBlockDesc2* pbd, MapID id = 0);  // null
  virtual IParamMap2* GetParamMap(int i);                               // null
  virtual BOOL SetUserDlgProc(ParamBlockDesc2* pbd, MapID id, ParamMap2UserDlgProc* proc);
  virtual ParamMap2UserDlgProc* GetUserDlgProc(ParamBlockDesc2* pbd, MapID id = 0);  // null
  virtual bool DrawRepresentation(COLORREF background, HWND window, int size);       // false
  virtual int Execute(int cmd, uintptr_t arg1, uintptr_t arg2, uintptr_t arg3);      // 0
};

// The descriptor base of classes with parameter blocks; here with none to work on.
class HOST_API ClassDesc2 : public ClassDesc {
 public:
  ClassDesc2();
  ~ClassDesc2() override;
  // The descriptor's parameter block descriptions (always none here) and its own state.
  void ResetClassParams(BOOL fileReset = FALSE) override;
  int NumParamBlockDescs() override;
  ParamBlockDesc2* GetParamBlockDesc(int i) override;
  ParamBlockDesc2* GetParamBlockDescByID(BlockID id) override;
  void AddParamBlockDesc(ParamBlockDesc2* pbd) override;
  void BeginEditParams(Interface* ip, ReferenceTarget* obj, unsigned flags,
                       ReferenceTarget* prev) override;
  void EndEditParams(Interface* ip, ReferenceTarget* obj, unsigned flags,
                     ReferenceTarget* next) override;
  void InvalidateUI(ParamBlockDesc2* pbd) override;
  void MakeAutoParamBlocks(ReferenceTarget* owner) override;
  int NumParamMaps() override;
  IParamMap2* GetParamMap(ParamBlockDesc2* pbd, MapID id = 0) override;
  IParamMap2* GetParamMap(int i) override;
  BOOL SetUserDlgProc(ParamBlockDesc2* pbd, MapID id, ParamMap2UserDlgProc* proc) override;
  ParamMap2UserDlgProc* GetUserDlgProc(ParamBlockDesc2* pbd, MapID id = 0) override;

 private:
  Tab<ParamBlockDesc2*> paramBlockDescs_;
};

// The module's entry, exports and their signatures, as the host's loader calls them.
typedef BOOL (*DllMainProc)(HINSTANCE instance, DWORD reason, LPVOID reserved);
typedef const char* (*LibDescriptionProc)();
typedef int (*LibNumberClassesProc)();
typedef ClassDesc* (*LibClassDescProc)(int i);
typedef unsigned long (*LibVersionProc)();
