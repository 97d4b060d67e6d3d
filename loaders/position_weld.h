#pragma once
// Welding of mesh positions by exact equality, so that parts of one mesh that a file (or its
// reader) keeps apart meet at shared vertices and an edge between two parts is one edge.

#include <cstdint>
#include <vector>

#include "host/geometry.h"

// The welded positions of one mesh, and an open-addressing index of them.
struct PositionWeld {
  std::vector<Point3> positions;  // distinct positions, in order of first use
  std::vector<uint32_t> slots;    // index + 1 into positions, 0 for a free slot
  // Equal only bit for bit, so -0 and +0 stay apart: for texture and colour vertices, whose
  // every corner must keep the very value it had (the export writes the first it meets).
  bool bitwise = false;
};

// The index in weld->positions of position p, added when no equal position is there yet.
// Equality is the exporter's: component by component, exact, so +0 equals -0 (unless
// weld->bitwise); p must be finite. weld is non-null.
uint32_t WeldPosition(PositionWeld* weld, const Point3& p);
