#pragma once
// The VUE export: the world placement of picked nodes, frame by frame, as a text file.

#include <cstdio>

#include "host/containers.h"
#include "host/interface.h"
#include "host/scene.h"

// Asks for a path with the save dialog and writes, for the scene frames startFrame,
// startFrame + nthFrames, ... not past endFrame, a "FRAME %d" line numbered from 0 and then
// WriteVueFrame's lines. nodes null: returns at once, no dialog. Cancel: nothing is touched.
// A file that cannot be created gives the "VUE Export Error" message box, owned by ip's main
// window (ip nullable: no owner), and nothing is written; a write error (a full disk) gives
// "Unable to write file " and the path in the same box. A node name that the file cannot hold
// (UnwritableCharacter) gives a box naming the node before the file is created. A transform that is
// not a finite number at some frame gives a box naming the node and the frame. Either way an
// existing file stays as it was: the file is written beside it and replaces it whole at the end.
// nthFrames below 1 counts as 1. The nodes are borrowed; the list is only read.
void ExportVue(Interface* ip, Tab<INode*>* nodes, int startFrame, int endFrame, int nthFrames);

// Writes one "transform" line per node of nodes, in list order, at scene frame frame: the
// object transform's three axis rows and the node transform's translation. Writes no frame
// line. nodes null writes nothing; file must be open for writing. Answers the first node whose
// twelve values are not all finite numbers (its line and those after it are not written), or
// null.
INode* WriteVueFrame(Tab<INode*>* nodes, std::FILE* file, int frame);
