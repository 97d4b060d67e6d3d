#pragma once
// Several QLN files (the parts a whole scene was exported as, one file per node) as one file's
// model, for the tools that show the scene whole. A part's root line names a parent outside its
// file, relative to which its transform stands; the placement file (a VUE file of frame 0 naming
// each exported root, as `orvelle qln` writes beside several files) gives the root's world
// placement, which then stands in for its transform.

#include <string>
#include <vector>

#include "qlnfile/qln_file.h"
#include "qlnfile/vue_file.h"

// The parts one after the other: their hierarchy lines in order, each part's roots made roots of
// the whole (parent "NONE"), their material tables one after the other (surfaces' indices moved
// along), and every surface kept, with a run (empty outside its part) for every node of the
// whole. A root whose parent is not "NONE" takes the placement of the next unused VUE line of its
// name (in part order), when placement is given; one that finds none keeps its own transform,
// with a warning naming it. parts and placement hold the invariants their readers give.
QlnFile JoinQlnFiles(const std::vector<QlnFile>& parts, const VueFile* placement,
                     std::vector<std::string>& warnings);

// The placement file beside the parts of a whole scene: "placement.vue" in the folder of the first.
std::string PlacementFileBeside(const std::string& firstPart);

// The folders of the parts after the first that are not the first's: where their textures are
// looked for (FindTextureFile), after the first's folder.
std::vector<std::string> PartFolders(const std::vector<std::string>& paths);
