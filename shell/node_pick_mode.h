#pragma once
// Node picking: the pick mode that the panel's buttons configure and the host runs, and the
// filter that lets only renderable geometric nodes be picked.

#include "host/containers.h"
#include "host/interface.h"
#include "host/scene.h"

// Called with every picked node (borrowed). Its result, where it has one, is not looked at.
typedef void (*PerPickCallback)(INode* node);
// Called once when the pick mode ends, with the pick mode's own list of the nodes picked.
typedef void (*EndOfPickingCallback)(Tab<INode*>* nodes);

// Accepts a node whose object, evaluated at time 0 with hidden nodes included, is a renderable
// geometric object (super class GEOMOBJECT_CLASS_ID): JudgePickNode. Has no state.
class GeomNodeFilter : public PickNodeCallback {
 public:
  // node null is refused. Answers 1 to accept, 0 to refuse.
  BOOL Filter(INode* node) override;
};

// The one pick mode of the panel. The panel sets the configuration fields before each start;
// the host then calls the operations between EnterMode and ExitMode.
class NodePickMode : public PickModeCallback {
 public:
  // Picks the node under m in hWnd through filter; answers 1 when the host finds one, else 0.
  BOOL HitTest(Interface* ip, HWND hWnd, ViewExp* vpt, IPoint2 m, int flags) override;
  // Hands the viewport's closest hit to perPickCallback and, when collecting, appends it to
  // pickedNodes. Always answers 1.
  BOOL Pick(Interface* ip, ViewExp* vpt) override;
  BOOL RightClick(Interface* ip, ViewExp* vpt) override;  // 1
  // Shows button (when set) checked.
  void EnterMode(Interface* ip) override;
  // When collecting, hands pickedNodes to endOfPickingCallback and then empties it; then shows
  // button (when set) unchecked.
  void ExitMode(Interface* ip) override;
  HCURSOR GetDefCursor(Interface* ip) override;  // null: the host's cursor
  HCURSOR GetHitCursor(Interface* ip) override;  // null: the host's cursor
  PickNodeCallback* GetFilter() override;        // filter
  BOOL AllowMultiSelect() override;              // multipleSelection

  // Picks are collected only when collectPicks is 1 and an end-of-picking callback is set.
  bool Collecting() const { return collectPicks == 1 && endOfPickingCallback != nullptr; }

  ICustButton* button = nullptr;       // borrowed from the panel; null: no button to show
  PickNodeCallback* filter = nullptr;  // the GeomNodeFilter object, handed to the host
  Tab<INode*> pickedNodes;             // in pick order; storage kept between picks, freed at unload
  int multipleSelection = 0;
  int collectPicks = 0;
  PerPickCallback perPickCallback = nullptr;            // null: none
  EndOfPickingCallback endOfPickingCallback = nullptr;  // null: none
  // 1 between the host's EnterMode and ExitMode, so the panel can end a running pick first.
  int active = 0;
};
