// Views and framing.

#include "preview/camera.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Right-handed: x cross y gives z. The order of the arguments decides the sign of the axes built
// in ViewAxes.
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Needs a vector of nonzero length, as the division is not guarded.
Vec3 Normalized(const Vec3& a) {
  const float n = std::sqrt(Dot(a, a));
  return {a[0] / n, a[1] / n, a[2] / n};
}

struct ViewNameEntry {
  View view;
  const char* name;
};
// One table serves both directions, so a name that ParseView accepts is the name ViewName gives
// back.
constexpr ViewNameEntry VIEW_NAMES[] = {
    {View::PERSP, "persp"}, {View::FRONT, "front"}, {View::BACK, "back"},     {View::LEFT, "left"},
    {View::RIGHT, "right"}, {View::TOP, "top"},     {View::BOTTOM, "bottom"}, {View::FOUR, "four"},
};

// Room left around the scene, as a share of the picture.
constexpr float MARGIN = 1.08f;
// The perspective view's vertical field of view, and where it looks from: 30 degrees right of
// the front and 25 degrees above.
constexpr float PERSP_HALF_FOV_DEGREES = 20.0f;
constexpr float PERSP_AZIMUTH_DEGREES = 30.0f;
constexpr float PERSP_ELEVATION_DEGREES = 25.0f;

}  // namespace

// The match is exact, case included; view is left untouched when no name fits.
bool ParseView(const std::string& text, View* view) {
  for (const ViewNameEntry& e : VIEW_NAMES) {
    if (text == e.name) {
      *view = e.view;
      return true;
    }
  }
  return false;
}

const char* ViewName(View view) {
  for (const ViewNameEntry& e : VIEW_NAMES) {
    if (e.view == view) return e.name;
  }
  return "?";
}

void AddPoint(Box3* box, const Vec3& p) {
  // One NaN or infinite coordinate drops the whole point, since it would spoil the centre and
  // radius that FitCamera derives from the box.
  if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return;
  // The first point sets both corners, so whatever lo and hi held before does not widen the box.
  if (box->empty) {
    box->lo = box->hi = p;
    box->empty = false;
    return;
  }
  for (int i = 0; i < 3; ++i) {
    box->lo[i] = std::min(box->lo[i], p[i]);
    box->hi[i] = std::max(box->hi[i], p[i]);
  }
}

// The axes are unit vectors at right angles, with right = forward cross up; ViewMatrix relies on
// this when it uses them as a rotation. Z points up in the world and the front view looks along
// +Y. Top and bottom look along Z itself, so they need another up: +Y and -Y.
void ViewAxes(View view, Vec3* right, Vec3* up, Vec3* forward) {
  *up = {0, 0, 1};
  switch (view) {
    case View::FRONT:
    case View::FOUR:
      *forward = {0, 1, 0};
      *right = {1, 0, 0};
      return;
    case View::BACK:
      *forward = {0, -1, 0};
      *right = {-1, 0, 0};
      return;
    case View::LEFT:
      *forward = {1, 0, 0};
      *right = {0, -1, 0};
      return;
    case View::RIGHT:
      *forward = {-1, 0, 0};
      *right = {0, 1, 0};
      return;
    case View::TOP:
      *forward = {0, 0, -1};
      *right = {1, 0, 0};
      *up = {0, 1, 0};
      return;
    case View::BOTTOM:
      *forward = {0, 0, 1};
      *right = {1, 0, 0};
      *up = {0, -1, 0};
      return;
    case View::PERSP: {
      // With 30 and 25 degrees, toEye is about (0.45, -0.79, 0.42) and right becomes (0.87, 0.5,
      // 0). The cross product with Z has the length cos 25, about 0.91, so normalizing it is well
      // defined; an elevation of 90 degrees would make it zero.
      const float az = PERSP_AZIMUTH_DEGREES * 3.14159265f / 180.0f;
      const float el = PERSP_ELEVATION_DEGREES * 3.14159265f / 180.0f;
      // From the target towards the eye: right of the front (-Y) and above.
      const Vec3 toEye = {std::sin(az) * std::cos(el), -std::cos(az) * std::cos(el), std::sin(el)};
      *forward = {-toEye[0], -toEye[1], -toEye[2]};
      *right = Normalized(Cross(*forward, {0, 0, 1}));
      *up = Cross(toEye, *right);
      return;
    }
  }
}

// Places the eye on the line through the box's centre and chooses the window so that all eight
// corners fit with the margin. Corners are measured from the centre along the camera's axes, first
// to find the distance, then to find the extents seen from there. aspect is width over height and
// must be positive.
Camera FitCamera(View view, const Box3& box, float aspect) {
  Camera cam;
  cam.perspective = view == View::PERSP;
  ViewAxes(view, &cam.right, &cam.up, &cam.forward);
  Vec3 lo = box.lo, hi = box.hi;
  if (box.empty) lo = {-1, -1, -1}, hi = {1, 1, 1};
  const Vec3 centre = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  const Vec3 half = {(hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, (hi[2] - lo[2]) / 2};
  // Half the diagonal: a sphere of this radius around the centre holds the box from every
  // direction.
  float radius = std::sqrt(Dot(half, half));
  // A point, or a box too small against its distance from the origin for float depth, is shown
  // as a box of a thousandth of that distance (at least 0.001).
  const float reach = std::max({std::fabs(centre[0]), std::fabs(centre[1]), std::fabs(centre[2])});
  // The negated comparison also catches a NaN radius. A single point at (1000, 0, 0) has reach
  // 1000 and gets radius 1.
  if (!(radius > reach * 1e-6f) || radius == 0) radius = std::max(reach, 1.0f) * 1e-3f;
  const Vec3 back = {-cam.forward[0], -cam.forward[1], -cam.forward[2]};
  const float tanV = std::tan(PERSP_HALF_FOV_DEGREES * 3.14159265f / 180.0f);
  const float tanH = tanV * aspect;
  Vec3 corners[8];
  float distance = 0;
  for (int corner = 0; corner < 8; ++corner) {
    // The bits of corner choose the signs: corner 5 is +x, -y, +z.
    const Vec3 c = {(corner & 1) ? half[0] : -half[0], (corner & 2) ? half[1] : -half[1],
                    (corner & 4) ? half[2] : -half[2]};
    corners[corner] = {Dot(c, cam.right), Dot(c, cam.up), Dot(c, back)};
    const Vec3& p = corners[corner];
    // A corner p lies distance - p[2] in front of the eye and fits the height when |p[1]| <= tanV
    // * (distance - p[2]). Solved for distance, this is the term used here: p[1] = 2 and p[2] = 1
    // with tanV 0.364 need about 6.5. The width works the same way with tanH.
    distance = std::max({distance, p[2] + std::fabs(p[0]) / tanH, p[2] + std::fabs(p[1]) / tanV});
  }
  if (cam.perspective) {
    // Keeps the eye outside the enclosing sphere, so distance - p[2] stays positive when it
    // divides below.
    distance = std::max(distance, radius * 1.05f);
  } else {
    // Distance does not change sizes in a parallel view; it only has to put the whole sphere in
    // front of the eye.
    distance = 2 * radius;
  }
  // Near and far enclose the sphere with one percent to spare. A parallel view with radius 10 has
  // distance 20, near 9.9 and far 30.1.
  cam.nearPlane = std::max(distance - radius * 1.01f, distance * 1e-3f);
  cam.farPlane = distance + radius * 1.01f;
  // Extents of the box as the camera sees it: at unit distance (perspective) or in world units.
  float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3& p = corners[corner];
    const float scale = cam.perspective ? 1.0f / (distance - p[2]) : 1.0f;
    const float x = p[0] * scale, y = p[1] * scale;
    // The first corner replaces the zeros, so the range holds only real corners and not the
    // starting value.
    if (corner == 0) x0 = x1 = x, y0 = y1 = y;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  // A flat or tiny box could leave a window without width, and ProjectionMatrix divides by that
  // width and height.
  const float floorExtent = cam.perspective ? 1e-3f : radius * 1e-3f;
  // The height is turned into the width it demands, and the larger demand wins. With aspect 2 and
  // extents of 4 by 4, the width asks for 2.16 and the height for 4.32, so halfW is 4.32 and halfH
  // 2.16.
  const float halfW =
      std::max({(x1 - x0) / 2 * MARGIN, (y1 - y0) / 2 * MARGIN * aspect, floorExtent});
  const float halfH = halfW / aspect;
  // In perspective, nearer corners look larger, so the middle of the picture need not be the box's
  // centre. The window is shifted instead of the eye, which makes its edges uneven around zero.
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  // Perspective extents were taken at unit distance, while the edges are wanted on the near plane;
  // similar triangles make the factor nearPlane.
  const float unit = cam.perspective ? cam.nearPlane : 1.0f;
  cam.leftEdge = (cx - halfW) * unit;
  cam.rightEdge = (cx + halfW) * unit;
  cam.bottomEdge = (cy - halfH) * unit;
  cam.topEdge = (cy + halfH) * unit;
  for (int i = 0; i < 3; ++i) cam.eye[i] = centre[i] + back[i] * distance;
  return cam;
}

// Stored column by column. The camera's axes form the rows of the rotation, and the last column
// moves the eye to the origin. The camera then looks along -Z, because the third row is the
// backward axis.
std::array<float, 16> ViewMatrix(const Camera& c) {
  const Vec3 b = {-c.forward[0], -c.forward[1], -c.forward[2]};
  return {c.right[0], c.up[0], b[0], 0, c.right[1],           c.up[1],           b[1],           0,
          c.right[2], c.up[2], b[2], 0, -Dot(c.right, c.eye), -Dot(c.up, c.eye), -Dot(b, c.eye), 1};
}

// Also column by column. Both forms map the window to -1..1 and depth from near to far to -1..1.
// Left and right, bottom and top, and near and far must differ, which the floors in FitCamera see
// to.
std::array<float, 16> ProjectionMatrix(const Camera& c) {
  const float n = c.nearPlane, f = c.farPlane, l = c.leftEdge, r = c.rightEdge, b = c.bottomEdge,
              t = c.topEdge;
  // The -1 puts the distance in front of the eye into w, so the later division shrinks what is far
  // away. At the near plane, z comes out as -n and w as n, which gives -1.
  if (c.perspective) {
    return {2 * n / (r - l),
            0,
            0,
            0,
            0,
            2 * n / (t - b),
            0,
            0,
            (r + l) / (r - l),
            (t + b) / (t - b),
            -(f + n) / (f - n),
            -1,
            0,
            0,
            -2 * f * n / (f - n),
            0};
  }
  // Here w stays 1, so size does not depend on depth; the last column shifts the middle of the
  // window to zero.
  return {2 / (r - l),
          0,
          0,
          0,
          0,
          2 / (t - b),
          0,
          0,
          0,
          0,
          -2 / (f - n),
          0,
          -(r + l) / (r - l),
          -(t + b) / (t - b),
          -(f + n) / (f - n),
          1};
}
