#pragma once
// The QLN file's rules against the host's axes, undone: the file exchanges the host's Y and Z in
// positions, normals and transforms, writes triangle corners in the order 0, 2, 1, and writes
// texture v and vertex colour g as 1 minus the host's value. Results are in the host's terms:
// right-handed, +Z up, points as row vectors (p' = p L), corners counter-clockwise seen from the
// front.

#include "qlnfile/qln_file.h"

// A stored position or normal (x, z, y) as the host's (x, y, z). stored and host may alias.
// Inline, as the next two: the glTF writer calls them for every vertex and face.
inline void HostPoint(const float stored[3], float host[3]) {
  const float x = stored[0], z = stored[1], y = stored[2];
  host[0] = x;
  host[1] = y;
  host[2] = z;
}

// A stored texture coordinate (u, 1 - v, w) as the host's (u, v, w). May alias.
void HostTexture(const float stored[3], float host[3]);

// A stored vertex colour (r, 1 - g, b) as the host's (r, g, b). May alias.
inline void HostVertexColour(const float stored[3], float host[3]) {
  host[0] = stored[0];
  host[1] = 1.0f - stored[1];
  host[2] = stored[2];
}

// Whether count vertices show their vertex colours: some differ from black (what a mesh without
// colour vertices gets) or from white (no tint). Otherwise they show their material colour.
bool ShowsVertexColours(const QlnVertex* vertices, size_t count);

// The face's vertex indices in the host's corner order 0, 1, 2.
inline void HostCorners(const QlnFace& face, int32_t corners[3]) {
  corners[0] = face.vertex[0];
  corners[1] = face.vertex[2];
  corners[2] = face.vertex[1];
}

// A stored transform as the host's 4x3 matrix L (rows X, Y, Z axis, translation; p' = p L).
// stored and host must not alias.
void HostTransform(const float stored[12], float host[12]);
