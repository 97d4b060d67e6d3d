#pragma once
// Views and framing: where the camera of each view stands and how it fits the scene.

#include <array>

#include "preview/preview.h"

using Vec3 = std::array<float, 3>;

// An axis-aligned box in world axes; empty until a point is added.
struct Box3 {
  Vec3 lo{}, hi{};
  bool empty = true;
};

void AddPoint(Box3* box, const Vec3& p);

// A camera in world axes: right and up span the picture, forward points into it.
struct Camera {
  bool perspective = false;
  Vec3 eye{}, right{}, up{}, forward{};
  // The picture's bounds at the near plane (perspective) or in world units (orthographic),
  // around the view axis: the scene is centred in the picture, not its box's middle.
  float leftEdge = -1, rightEdge = 1, bottomEdge = -1, topEdge = 1, nearPlane = 0.5f, farPlane = 2;
};

// The axes of a single view (not FOUR): front looks along +Y with +X right and +Z up; back, left
// and right turn about +Z; top looks down -Z with +Y up, bottom up +Z with -Y up; persp looks from
// the front right and above.
void ViewAxes(View view, Vec3* right, Vec3* up, Vec3* forward);

// A camera of view that shows all of box in a picture of the given aspect (width / height).
Camera FitCamera(View view, const Box3& box, float aspect);

// The column-major 4x4 matrices OpenGL takes.
std::array<float, 16> ViewMatrix(const Camera& camera);
std::array<float, 16> ProjectionMatrix(const Camera& camera);
