#pragma once
// The plain reference of SetSmoothingFromNormals, for the differential test.

#include <vector>

#include "loaders/smoothing_from_normals.h"

// The same contract as SetSmoothingFromNormals, in the plain way.
SmoothingStats ReferenceSmoothingFromNormals(Mesh* mesh, const std::vector<Point3>& cornerNormals,
                                             float smoothAngleDegrees);
