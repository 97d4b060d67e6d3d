#pragma once
// The QLN export: one picked node and every node below it, written to a QLN file.

#include "host/interface.h"
#include "host/scene.h"
// The stages whose results an export caller meets by name: node indices and the refusals.
#include "qln/material_check.h"
#include "qln/node_list.h"

// The whole export of root and everything below it: the save dialog, the material check of
// every node, the file, and its sections in order. host lends the owner of the message boxes
// (host->GetMAXHWnd()); null gives no owner. root is non-null (null returns at once). A
// cancelled dialog or a failed check (materials, values no float holds, names a QLN file cannot
// hold) touches no file; a file that cannot be created or written is reported in a "QLN Export
// Error" message box.
void ExportQln(Interface* host, INode* root);
