// Out-of-line parts of the host's plug-in interfaces: destructors and the answers of the
// descriptor and pick-mode base classes.

#include "host/interface.h"

// Where the compiler follows the Itanium C++ ABI, defining a class's first non-pure, non-inline
// virtual function here also places its vtable and type information in this library, so plug-in
// classes derived from it link against one copy.
ICustButton::~ICustButton() = default;
ISpinnerControl::~ISpinnerControl() = default;
ViewExp::~ViewExp() = default;
PickNodeCallback::~PickNodeCallback() = default;

PickModeCallback::~PickModeCallback() = default;
// FALSE keeps the mode running after a right click; a mode that should end on one has to override
// this.
BOOL PickModeCallback::RightClick(Interface*, ViewExp*) { return FALSE; }
void PickModeCallback::EnterMode(Interface*) {}
void PickModeCallback::ExitMode(Interface*) {}
HCURSOR PickModeCallback::GetDefCursor(Interface*) { return nullptr; }
HCURSOR PickModeCallback::GetHitCursor(Interface*) { return nullptr; }
PickNodeCallback* PickModeCallback::GetFilter() { return nullptr; }
// With FALSE, the first Pick that answers nonzero ends the mode.
BOOL PickModeCallback::AllowMultiSelect() { return FALSE; }

Interface::~Interface() = default;
IUtil::~IUtil() = default;
UtilityObj::~UtilityObj() = default;

ClassDesc::~ClassDesc() = default;
int ClassDesc::BeginCreate(Interface*) { return 0; }
int ClassDesc::EndCreate(Interface*) { return 0; }
// Unlike the zero answers around it, this default permits: a descriptor that wants to forbid
// creation must override it.
BOOL ClassDesc::OkToCreate(Interface*) { return 1; }
BOOL ClassDesc::HasClassParams() { return 0; }
void ClassDesc::EditClassParams(HWND) {}
void ClassDesc::ResetClassParams(BOOL) {}
int ClassDesc::NumActionTables() { return 0; }
ActionTable* ClassDesc::GetActionTable(int) { return nullptr; }
BOOL ClassDesc::IsManipulator() { return 0; }
BOOL ClassDesc::CanManipulate(ReferenceTarget*) { return 0; }
BOOL ClassDesc::CanManipulateNode(INode*) { return 0; }
// The low 31 bits are set and the top bit is clear, so the value is also the largest positive
// 32-bit signed integer.
DWORD ClassDesc::InitialRollupPageState() { return 0x7FFFFFFF; }
const char* ClassDesc::InternalName() { return nullptr; }
HINSTANCE ClassDesc::HInstance() { return nullptr; }
int ClassDesc::NumParamBlockDescs() { return 0; }
ParamBlockDesc2* ClassDesc::GetParamBlockDesc(int) { return nullptr; }
ParamBlockDesc2* ClassDesc::GetParamBlockDescByID(BlockID) { return nullptr; }
// The base drops the description, which agrees with its count of 0 above; ClassDesc2 overrides
// this to keep it.
void ClassDesc::AddParamBlockDesc(ParamBlockDesc2*) {}
void ClassDesc::BeginEditParams(Interface*, ReferenceTarget*, unsigned, ReferenceTarget*) {}
void ClassDesc::EndEditParams(Interface*, ReferenceTarget*, unsigned, ReferenceTarget*) {}
void ClassDesc::InvalidateUI(ParamBlockDesc2*) {}
void ClassDesc::MakeAutoParamBlocks(ReferenceTarget*) {}
int ClassDesc::NumParamMaps() { return 0; }
IParamMap2* ClassDesc::GetParamMap(ParamBlockDesc2*, MapID) { return nullptr; }
IParamMap2* ClassDesc::GetParamMap(int) { return nullptr; }
// The procedure is not stored, so GetUserDlgProc still answers null afterwards, and FALSE tells
// the caller so.
BOOL ClassDesc::SetUserDlgProc(ParamBlockDesc2*, MapID, ParamMap2UserDlgProc*) { return FALSE; }
ParamMap2UserDlgProc* ClassDesc::GetUserDlgProc(ParamBlockDesc2*, MapID) { return nullptr; }
bool ClassDesc::DrawRepresentation(COLORREF, HWND, int) { return false; }
int ClassDesc::Execute(int, uintptr_t, uintptr_t, uintptr_t) { return 0; }

// The parameter-block side of the descriptor: the descriptions it was given, and nothing
// built from them (no parameter maps exist without the host's parameter system).
ClassDesc2::ClassDesc2() = default;
// Destroying paramBlockDescs_ frees the table of pointers only. The descriptions themselves are
// not deleted and remain the business of whoever added them.
ClassDesc2::~ClassDesc2() = default;
void ClassDesc2::ResetClassParams(BOOL) {}
// Counts the non-null descriptions stored by AddParamBlockDesc, so it bounds the indices that
// GetParamBlockDesc accepts.
int ClassDesc2::NumParamBlockDescs() { return paramBlockDescs_.Count(); }
ParamBlockDesc2* ClassDesc2::GetParamBlockDesc(int i) {
  // Tab's operator[] checks no bounds, so the range is tested first. After two additions, 0 and 1
  // give descriptions, while -1 and 2 give null.
  return i >= 0 && i < paramBlockDescs_.Count() ? paramBlockDescs_[i] : nullptr;
}
// A description's id lives in the parameter system, which the stand-in does not have.
ParamBlockDesc2* ClassDesc2::GetParamBlockDescByID(BlockID) { return nullptr; }
void ClassDesc2::AddParamBlockDesc(ParamBlockDesc2* pbd) {
  // Append copies the pointer's bytes into the table, so passing the address of the parameter is
  // fine. Skipping null means that a null from GetParamBlockDesc stands for an index out of range.
  // Adding the same description twice makes two entries.
  if (pbd != nullptr) paramBlockDescs_.Append(1, &pbd);
}
void ClassDesc2::BeginEditParams(Interface*, ReferenceTarget*, unsigned, ReferenceTarget*) {}
void ClassDesc2::EndEditParams(Interface*, ReferenceTarget*, unsigned, ReferenceTarget*) {}
void ClassDesc2::InvalidateUI(ParamBlockDesc2*) {}
void ClassDesc2::MakeAutoParamBlocks(ReferenceTarget*) {}
// Stays 0 however many descriptions were added, in step with the two GetParamMap overloads, which
// answer null for any argument.
int ClassDesc2::NumParamMaps() { return 0; }
IParamMap2* ClassDesc2::GetParamMap(ParamBlockDesc2*, MapID) { return nullptr; }
IParamMap2* ClassDesc2::GetParamMap(int) { return nullptr; }
BOOL ClassDesc2::SetUserDlgProc(ParamBlockDesc2*, MapID, ParamMap2UserDlgProc*) { return FALSE; }
ParamMap2UserDlgProc* ClassDesc2::GetUserDlgProc(ParamBlockDesc2*, MapID) { return nullptr; }
