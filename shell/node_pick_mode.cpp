#include "shell/node_pick_mode.h"

#include "shell/pick_rule.h"

BOOL GeomNodeFilter::Filter(INode* node) {
  if (!node) return FALSE;
  return JudgePickNode(node) == PICK_ACCEPTED ? TRUE : FALSE;
}

BOOL NodePickMode::HitTest(Interface* ip, HWND hWnd, ViewExp* /*vpt*/, IPoint2 m, int /*flags*/) {
  return ip->PickNode(hWnd, m, filter) ? TRUE : FALSE;
}

BOOL NodePickMode::Pick(Interface* /*ip*/, ViewExp* vpt) {
  INode* node = vpt->GetClosestHit();
  if (!node) return TRUE;
  if (perPickCallback) perPickCallback(node);
  // Not searched: a node picked twice stands in the list twice.
  if (Collecting()) pickedNodes.Append(1, &node);
  return TRUE;
}

BOOL NodePickMode::RightClick(Interface* /*ip*/, ViewExp* /*vpt*/) { return TRUE; }

void NodePickMode::EnterMode(Interface* /*ip*/) {
  active = 1;
  if (button) button->SetCheck(TRUE);
}

void NodePickMode::ExitMode(Interface* /*ip*/) {
  active = 0;
  // The export runs before the button is unchecked; the list is handed over even when empty.
  if (Collecting()) {
    endOfPickingCallback(&pickedNodes);
    pickedNodes.SetCount(0);
  }
  if (button) button->SetCheck(FALSE);
}

HCURSOR NodePickMode::GetDefCursor(Interface* /*ip*/) { return nullptr; }

HCURSOR NodePickMode::GetHitCursor(Interface* /*ip*/) { return nullptr; }

PickNodeCallback* NodePickMode::GetFilter() { return filter; }

BOOL NodePickMode::AllowMultiSelect() { return multipleSelection; }
