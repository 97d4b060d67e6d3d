#pragma once
// A VUE file read back: per frame, per node, the world placement the VUE export wrote. A frame
// is a "FRAME %d" line (numbered 0, 1, 2 and so on) followed by one line
// `transform "NAME" v1 ... v12` per node; every frame names the same nodes in the same order.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qlnfile/qln_file.h"  // ReadError

// Twelve values of one transform line, in the host's axes: rows 0 to 2 the object's X, Y and Z
// axes, row 3 the node's pivot position (p' = p M for a row vector p).
struct VuePlacement {
  float values[12];
  int64_t line = 0;
};

struct VueFrame {
  std::vector<VuePlacement> placements;  // placements[k] belongs to VueFile::nodes[k]
  int64_t line = 0;                      // the "FRAME" line
};

struct VueFile {
  std::vector<std::string> nodes;  // names in line order (a name may repeat: picked twice)
  std::vector<VueFrame> frames;    // frames[i] is the frame numbered i; may be empty
};

// Reads the VUE file at path (CR LF or LF line ends). true: file holds it whole; false: errors
// (cleared first) holds the first fault with its line, and file is emptied. Numbers must be
// finite decimals; names are taken as written between the first and the last quote before the
// numbers.
bool ReadVueFile(const std::string& path, VueFile& file, std::vector<ReadError>& errors);
// The same from a stream opened for reading, from its current position. file is borrowed.
bool ReadVueStream(std::FILE* stream, VueFile& file, std::vector<ReadError>& errors);
