#include "loaders/json_number_list.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "base/byte_search.h"
#include "base/memory_hint.h"
#include "base/text_parts.h"

namespace {

template <class T>
void ReserveBacked(std::vector<T>& v, size_t count) {
  v.reserve(count);
  BackWithMemory(v.data(), count * sizeof(T));
}

// An index read by the sweep: a whole number below limit.
bool TakeIndex(double value, size_t limit, uint32_t* index) {
  if (!(value >= 0 && value < static_cast<double>(limit))) return false;
  *index = static_cast<uint32_t>(value);
  return true;
}

// Sweeps a plain list of points into points, sized from its text first.
bool SweepPoints(std::string_view text, std::vector<Point3>& points) {
  const size_t count = CountTriples(text);
  ReserveBacked(points, count);
  return SweepPlainList<3>(text,
                           [&](const double* c, bool) {
                             if (points.size() == count) return false;
                             points.emplace_back(static_cast<float>(c[0]), static_cast<float>(c[1]),
                                                 static_cast<float>(c[2]));
                             return true;
                           }) &&
         points.size() == count;
}

// Sweeps a plain list of count corner triples into set(i, corners); *most becomes the highest
// index met, to be checked against the list it indexes once that is read.
template <class Set>
bool SweepCorners(std::string_view text, size_t count, uint32_t* most, Set set) {
  size_t i = 0;
  uint32_t highest = 0;
  const bool plain = SweepPlainList<3>(text, [&](const double* c, bool integral) {
    uint32_t corners[3] = {};
    if (i == count || !TakeCorners(c, integral, size_t{UINT32_MAX} + 1, corners)) return false;
    highest = std::max(highest, std::max(corners[0], std::max(corners[1], corners[2])));
    set(i++, corners);
    return true;
  });
  *most = highest;
  return plain && i == count;
}

// Sweeps a plain per-face list of count whole numbers up to most into set(i, value).
template <class Set>
bool SweepWords(std::string_view text, size_t count, double most, Set set) {
  size_t i = 0;
  return SweepPlainList<1>(text,
                           [&](const double* word, bool integral) {
                             if (i == count || !integral || !(*word >= 0 && *word <= most)) {
                               return false;
                             }
                             set(i++, *word);
                             return true;
                           }) &&
         i == count;
}

// The highest vertex, texture vertex and colour vertex index that the sweeps met.
struct Highest {
  uint32_t vertex = 0, textureVertex = 0, colourVertex = 0;
};

// The sweeps of the lists of lists, each writing only what is its own: its own vector, or its
// own fields of faces (corners, smoothing word, material ID), which are sized before any sweep
// starts.
std::vector<std::function<bool()>> ListSweeps(const MeshListTexts& lists, Mesh& mesh,
                                              Highest& most) {
  const size_t faceCount = mesh.faces.size();
  Face* const faces = mesh.faces.data();
  std::vector<std::function<bool()>> sweeps;
  if (lists.Has(kFaces)) {
    sweeps.push_back([&lists, faceCount, faces, &most] {
      return SweepCorners(
          lists.text[kFaces], faceCount, &most.vertex,
          [faces](size_t i, const uint32_t* c) { std::copy(c, c + 3, faces[i].v); });
    });
  }
  if (lists.Has(kVertices)) {
    sweeps.push_back([&lists, &mesh] { return SweepPoints(lists.text[kVertices], mesh.verts); });
  }
  if (lists.Has(kSmoothing)) {
    sweeps.push_back([&lists, faceCount, faces] {
      return SweepWords(lists.text[kSmoothing], faceCount, UINT32_MAX, [faces](size_t i, double w) {
        faces[i].smGroup = static_cast<uint32_t>(w);
      });
    });
  }
  if (lists.Has(kMaterialIds)) {
    sweeps.push_back([&lists, faceCount, faces] {
      return SweepWords(lists.text[kMaterialIds], faceCount, 65535, [faces](size_t i, double id) {
        faces[i].setMatID(static_cast<uint16_t>(id));
      });
    });
  }
  struct Channel {
    size_t verts, faces;
    std::vector<Point3>* points;
    std::vector<TVFace>* corners;
    uint32_t* most;
  };
  const Channel channels[] = {{kTverts, kTvFaces, &mesh.tVerts, &mesh.tvFace, &most.textureVertex},
                              {kCverts, kCvFaces, &mesh.vertCol, &mesh.vcFace, &most.colourVertex}};
  for (const Channel& c : channels) {
    if (!lists.Has(c.verts) || !lists.Has(c.faces)) continue;
    sweeps.push_back([&lists, c] { return SweepPoints(lists.text[c.verts], *c.points); });
    sweeps.push_back([&lists, c, faceCount] {
      ReserveBacked(*c.corners, faceCount);
      c.corners->resize(faceCount);
      TVFace* const out = c.corners->data();
      return SweepCorners(lists.text[c.faces], faceCount, c.most,
                          [out](size_t i, const uint32_t* t) { std::copy(t, t + 3, out[i].t); });
    });
  }
  return sweeps;
}

// Runs sweeps, side by side as the host's work items when the lists are length bytes long in
// all: true when every sweep answered true. What a sweep throws (memory running out) is thrown
// here once all have ended.
bool RunSweeps(const std::vector<std::function<bool()>>& sweeps, size_t length) {
  std::vector<char> swept(sweeps.size(), 0);
  auto run = [&sweeps, &swept](size_t t) { swept[t] = sweeps[t]() ? 1 : 0; };
  // A short mesh is swept in line, where handing out items would cost more than it saves.
  constexpr size_t kLongText = size_t{1} << 20;
  if (length < kLongText) {
    for (size_t t = 0; t < sweeps.size(); ++t) run(t);
  } else {
    RunParts(sweeps.size(), run);
  }
  return std::all_of(swept.begin(), swept.end(), [](char ok) { return ok != 0; });
}

}  // namespace

size_t CountTriples(std::string_view text) {
  const size_t opening =
      static_cast<size_t>(CountByte(text.data(), text.data() + text.size(), '['));
  return opening > 0 ? opening - 1 : 0;
}

bool TakeCorners(const double* values, bool integral, size_t limit, uint32_t corners[3]) {
  return integral && TakeIndex(values[0], limit, &corners[0]) &&
         TakeIndex(values[1], limit, &corners[1]) && TakeIndex(values[2], limit, &corners[2]);
}

// What one list says of another (indices in range) is checked once all sweeps are done.
bool SweepMeshLists(const MeshListTexts& lists, Mesh& mesh) {
  const size_t faceCount = lists.Has(kFaces) ? CountTriples(lists.text[kFaces]) : 0;
  ReserveBacked(mesh.faces, faceCount);
  mesh.faces.resize(faceCount);
  Highest most;
  const std::vector<std::function<bool()>> sweeps = ListSweeps(lists, mesh, most);
  size_t length = 0;
  for (size_t k = kVertices; k <= kCvFaces; ++k) {
    if (lists.Has(k)) length += lists.text[k].size();
  }
  auto inRange = [](size_t count, uint32_t highest, size_t limit) {
    return count == 0 || highest < limit;
  };
  if (RunSweeps(sweeps, length) && inRange(mesh.faces.size(), most.vertex, mesh.verts.size()) &&
      inRange(mesh.tvFace.size(), most.textureVertex, mesh.tVerts.size()) &&
      inRange(mesh.vcFace.size(), most.colourVertex, mesh.vertCol.size())) {
    return true;
  }
  mesh.verts.clear();
  mesh.faces.clear();
  mesh.tVerts.clear();
  mesh.tvFace.clear();
  mesh.vertCol.clear();
  mesh.vcFace.clear();
  return false;
}
