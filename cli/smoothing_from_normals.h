#pragma once
// Smoothing words from a mesh's authored normals. The exporter shares vertices and averages
// normals only among faces of one smoothing pass, so a file's normals must become smoothing
// words: faces joined by smooth edges form smooth regions, every face gets one group bit, and
// two regions that meet at a position where their normals differ never share a bit.

#include <cstdint>
#include <vector>

#include "host/scene.h"

// Two corner normals at one position are one normal within this angle: wide enough for normals
// stored with a few decimals or quantised to 8 bits, far below any crease an artist models.
inline constexpr float kNormalsAgreeDegrees = 1.0f;

// The default largest angle between two faces that are smooth across their edge, for meshes
// without normals.
inline constexpr float kDefaultSmoothAngleDegrees = 30.0f;

struct SmoothingStats {
  int regions = 0;              // smooth regions, after splitting regions that meet themselves
  int bitsUsed = 0;             // distinct group bits given
  int64_t edges = 0;            // pairs of faces that share an edge (both end positions)
  int64_t edgesNotKept = 0;     // of them, smooth in the source but not in the groups, or hard
                                // in the source but smooth in the groups
  int64_t smoothEdgesCut = 0;   // smooth in the source, between two regions (a region split
                                // where it met itself across a crease)
  int64_t blendedMeetings = 0;  // pairs of regions whose normals differ where they meet but that
                                // had to share a bit (more than 32 bits would be needed)
  int64_t positionsApart = 0;   // positions where corners with one normal got different bits
                                // (regions that must differ elsewhere meet there smoothly)
  bool fromFaceAngles = false;  // the mesh had no normals: the smooth angle decided
};

// Sets the smoothing word of every face of mesh (non-null; positions welded, so that faces that
// share an edge share its two vertex indices) from cornerNormals: three per face, corners 0, 1,
// 2 (a zero or non-finite one stands for the face's own normal). With no corner normals (empty),
// two faces are smooth across an edge when the angle between them is below smoothAngleDegrees,
// and the same rules apply to the normals such smoothing would give. Answers what it did.
SmoothingStats SetSmoothingFromNormals(Mesh* mesh, const std::vector<Point3>& cornerNormals,
                                       float smoothAngleDegrees);
