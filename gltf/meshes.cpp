// Geometry: per node, one primitive for each surface it has a run of vertices in.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>

#include "base/memory_hint.h"
#include "base/text_parts.h"
#include "gltf/gltf_build.h"
#include "qlnfile/qln_axes.h"

namespace {

using tinygltf::Primitive;

// A normal of zero length (a face of no area) has no direction to keep; glTF needs unit normals.
// The face's own normal stands in when it has one, else +Y. Other normals are kept as stored.
bool MendNormal(float n[3], const float fallback[3]) {
  const double length = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
  if (std::fabs(length - 1.0) <= 1e-4) return false;
  if (length > 1e-6) {
    for (int i = 0; i < 3; ++i) n[i] = static_cast<float>(n[i] / length);
  } else {
    std::copy(fallback, fallback + 3, n);
  }
  return true;
}

void FaceNormal(const float* p0, const float* p1, const float* p2, float out[3]) {
  const double a[3] = {double(p1[0]) - p0[0], double(p1[1]) - p0[1], double(p1[2]) - p0[2]};
  const double b[3] = {double(p2[0]) - p0[0], double(p2[1]) - p0[1], double(p2[2]) - p0[2]};
  const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                       a[0] * b[1] - a[1] * b[0]};
  const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  if (length > 0 && std::isfinite(length)) {
    for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(c[i] / length);
  } else {
    out[0] = 0, out[1] = 1, out[2] = 0;
  }
}

// Vertices and faces per part of a large primitive, filled side by side; the parts depend on
// the counts alone.
constexpr size_t kVerticesPerPart = size_t{1} << 16;
constexpr size_t kFacesPerPart = size_t{1} << 17;

size_t PartsOf(size_t count, size_t perPart) { return (count + perPart - 1) / perPart; }

void StoreFloats(unsigned char* view, size_t index, const float* values, int components) {
  std::memcpy(view + index * sizeof(float) * static_cast<size_t>(components), values,
              sizeof(float) * static_cast<size_t>(components));
}

// Indices of the smallest type that holds them. The largest value of each type is left out: it
// is the primitive restart value, which glTF forbids as an index.
int IndexComponentType(size_t vertexCount) {
  if (vertexCount < UINT8_MAX) return TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  if (vertexCount < UINT16_MAX) return TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
  return TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
}

template <class Index>
void StoreIndices(unsigned char* view, size_t face, const uint32_t local[3]) {
  const Index narrow[3] = {static_cast<Index>(local[0]), static_cast<Index>(local[1]),
                           static_cast<Index>(local[2])};
  std::memcpy(view + face * sizeof narrow, narrow, sizeof narrow);
}

// The faces of each run of surface, in file order. The run of a face's first corner owns it:
// all three corners lie in one run.
std::vector<std::vector<uint32_t>> FacesOfRuns(const QlnSurface& surface) {
  std::vector<uint32_t> ownerOf(surface.vertices.size());
  for (size_t k = 0; k < surface.runs.size(); ++k) {
    const QlnRun& run = surface.runs[k];
    std::fill_n(ownerOf.begin() + run.firstVertex, run.vertexCount, static_cast<uint32_t>(k));
  }
  std::vector<size_t> counts(surface.runs.size());
  for (const QlnFace& face : surface.faces) ++counts[ownerOf[static_cast<size_t>(face.vertex[0])]];
  std::vector<std::vector<uint32_t>> facesOf(surface.runs.size());
  for (size_t k = 0; k < facesOf.size(); ++k) facesOf[k].reserve(counts[k]);
  for (size_t f = 0; f < surface.faces.size(); ++f) {
    facesOf[ownerOf[static_cast<size_t>(surface.faces[f].vertex[0])]].push_back(
        static_cast<uint32_t>(f));
  }
  return facesOf;
}

// The least and largest position of a part of a primitive's vertices, and how many of its
// normals are not of unit length.
struct Bounds {
  float min[3] = {0, 0, 0};
  float max[3] = {0, 0, 0};
  size_t unitless = 0;
};

// One primitive on its way: the vertices [first, first + count) of a surface and the faces
// among them. Its views are made first; its parts are then filled side by side with those of
// every other primitive.
struct PrimitiveJob {
  const QlnSurface* surface = nullptr;
  int32_t first = 0;
  int32_t count = 0;
  const std::vector<uint32_t>* faces = nullptr;  // indices into surface->faces
  int material = -1;
  size_t node = 0;  // the QLN node whose mesh it joins
  int indexType = 0;
  size_t indexBytes = 0;
  bool textured = false;  // its material has a texture: TEXCOORD_0, and no material colour
  // COLOR_0 from: the vertex colours where they show (ShowsVertexColours), else, untextured, the
  // material colours when they differ among its vertices; else none.
  enum class Colour { kNone, kVertex, kMaterial } colour = Colour::kNone;
  int views[5] = {-1, -1, -1, -1, -1};  // POSITION, NORMAL, TEXCOORD_0, COLOR_0, indices
  int sameAs = -1;  // an earlier job of the same geometry, whose accessors it shares; or -1
  // Flat (every corner's normal is its face's): no NORMAL, which a viewer then takes from the
  // faces, and the vertices welded where nothing else tells them apart: kept lists the surface
  // vertices written (relative to first), localOf each vertex's index among them.
  bool flat = false;
  std::vector<uint32_t> kept, localOf;
  std::vector<uint8_t> unitless;  // per vertex: its normal is not of unit length
  std::vector<Bounds> bounds;     // per part of kVerticesPerPart vertices
};

bool SameMaterialColour(const QlnVertex* v, size_t n) {
  for (size_t i = 1; i < n; ++i) {
    if (!std::equal(v[i].materialColour, v[i].materialColour + 3, v[0].materialColour)) {
      return false;
    }
  }
  return true;
}

// Where the primitive's colour comes from, and its material: a colour that all its vertices
// share goes into the material's factor rather than into every vertex.
void ChooseColour(PrimitiveJob& job, GltfBuild& build) {
  const QlnVertex* v = job.surface->vertices.data() + job.first;
  const size_t n = static_cast<size_t>(job.count);
  job.textured = MaterialIsTextured(build, job.material);
  if (ShowsVertexColours(v, n)) {
    job.colour = PrimitiveJob::Colour::kVertex;
  } else if (!job.textured && !SameMaterialColour(v, n)) {
    job.colour = PrimitiveJob::Colour::kMaterial;
  } else if (!job.textured) {
    job.material = MaterialWithColour(build, job.material, v[0].materialColour);
  }
}

// Whether b draws what a does: the same vertices (bit for bit), faces over them, material and
// attributes.
bool SameGeometry(const PrimitiveJob& a, const PrimitiveJob& b) {
  if (a.count != b.count || a.faces->size() != b.faces->size() || a.material != b.material ||
      a.textured != b.textured || a.colour != b.colour) {
    return false;
  }
  if (std::memcmp(a.surface->vertices.data() + a.first, b.surface->vertices.data() + b.first,
                  static_cast<size_t>(a.count) * sizeof(QlnVertex)) != 0) {
    return false;
  }
  for (size_t j = 0; j < a.faces->size(); ++j) {
    const QlnFace& fa = a.surface->faces[(*a.faces)[j]];
    const QlnFace& fb = b.surface->faces[(*b.faces)[j]];
    for (int c = 0; c < 3; ++c) {
      if (fa.vertex[c] - a.first != fb.vertex[c] - b.first) return false;
    }
  }
  return true;
}

// A hash of what SameGeometry compares of the vertices and faces (of the first vertices and
// faces up to their limits), a word at a time in four lanes: it only sorts the jobs that
// SameGeometry then compares, so any mixing that equal geometry hashes alike will do.
uint64_t GeometryHash(const PrimitiveJob& job, size_t vertexLimit, size_t faceLimit) {
  uint64_t lanes[4] = {1469598103934665603ull, 2, 3, 4};
  auto mix = [](uint64_t& lane, uint64_t word) {
    lane = (lane ^ word) * 0x9E3779B97F4A7C15ull;
    lane ^= lane >> 29;
  };
  const auto* bytes =
      reinterpret_cast<const unsigned char*>(job.surface->vertices.data() + job.first);
  const size_t size = std::min(static_cast<size_t>(job.count), vertexLimit) * sizeof(QlnVertex);
  size_t i = 0;
  for (uint64_t words[4]; i + sizeof words <= size; i += sizeof words) {
    std::memcpy(words, bytes + i, sizeof words);
    for (int k = 0; k < 4; ++k) mix(lanes[k], words[k]);
  }
  for (; i < size; ++i) mix(lanes[0], bytes[i]);
  for (size_t j = 0; j < std::min(job.faces->size(), faceLimit); ++j) {
    const QlnFace& face = job.surface->faces[(*job.faces)[j]];
    uint32_t local[3];
    for (int c = 0; c < 3; ++c) local[c] = static_cast<uint32_t>(face.vertex[c] - job.first);
    mix(lanes[1], uint64_t{local[0]} | uint64_t{local[1]} << 32);
    mix(lanes[2], local[2]);
  }
  uint64_t hash = 0;
  for (const uint64_t lane : lanes) mix(hash, lane);
  return hash;
}

// A mesh that several nodes use is repeated in the QLN file, once a node: each repeat shares
// the accessors of the first (sameAs). Only jobs whose counts and material meet another's are
// hashed.
void FindSameGeometry(std::vector<PrimitiveJob>& jobs) {
  std::map<std::tuple<int32_t, size_t, int>, std::vector<size_t>> bySize;
  for (size_t j = 0; j < jobs.size(); ++j)
    bySize[{jobs[j].count, jobs[j].faces->size(), jobs[j].material}].push_back(j);
  // Jobs of one size mostly differ in their first vertices and faces already: only those alike
  // there are hashed whole (in job order still, so the first of a geometry is the one shared).
  constexpr size_t kStart = 16;
  for (const auto& [size, members] : bySize) {
    if (members.size() < 2) continue;
    std::map<uint64_t, std::vector<size_t>> byStart;
    for (const size_t j : members) byStart[GeometryHash(jobs[j], kStart, kStart)].push_back(j);
    for (const auto& [start, alike] : byStart) {
      if (alike.size() < 2) continue;
      std::map<uint64_t, std::vector<size_t>> firsts;  // by hash: the jobs that share nothing
      for (const size_t j : alike) {
        std::vector<size_t>& same = firsts[GeometryHash(jobs[j], SIZE_MAX, SIZE_MAX)];
        for (const size_t first : same) {
          if (SameGeometry(jobs[first], jobs[j])) {
            jobs[j].sameAs = static_cast<int>(first);
            break;
          }
        }
        if (jobs[j].sameAs < 0) same.push_back(j);
      }
    }
  }
}

void GltfPosition(const PrimitiveJob& job, size_t i, float out[3]) {
  float host[3];
  HostPoint(job.surface->vertices[static_cast<size_t>(job.first) + i].position, host);
  GltfPointFromHost(host, out);
}

// How many vertices the primitive writes, and the i-th of them relative to job.first.
size_t WrittenCount(const PrimitiveJob& job) {
  return job.flat ? job.kept.size() : static_cast<size_t>(job.count);
}
size_t SourceOf(const PrimitiveJob& job, size_t i) { return job.flat ? job.kept[i] : i; }

void GltfNormal(const QlnVertex& v, float out[3]) {
  float host[3];
  HostPoint(v.normal, host);
  GltfPointFromHost(host, out);
}

// Whether each corner's normal is of unit length and the normal of its face's plane as a viewer
// finds it from the written positions and winding (within 0.1 degree); a face of no area has
// none.
bool FacesAreFlat(const PrimitiveJob& job) {
  for (const uint32_t f : *job.faces) {
    int32_t corners[3];
    HostCorners(job.surface->faces[f], corners);
    float p[3][3];
    for (int c = 0; c < 3; ++c)
      GltfPosition(job, static_cast<size_t>(corners[c] - job.first), p[c]);
    const double a[3] = {double(p[1][0]) - p[0][0], double(p[1][1]) - p[0][1],
                         double(p[1][2]) - p[0][2]};
    const double b[3] = {double(p[2][0]) - p[0][0], double(p[2][1]) - p[0][1],
                         double(p[2][2]) - p[0][2]};
    const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                         a[0] * b[1] - a[1] * b[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 1e-12) || !std::isfinite(length)) return false;
    for (int c = 0; c < 3; ++c) {
      float v[3];
      GltfNormal(job.surface->vertices[static_cast<size_t>(corners[c])], v);
      const double vl = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
      const double dot = (v[0] * n[0] + v[1] * n[1] + v[2] * n[2]) / length;
      if (!(std::fabs(vl - 1.0) <= 1e-4) || !(dot >= vl * (1.0 - 1.5e-6))) return false;
    }
  }
  return true;
}

// A flat primitive's vertices welded: one for each position, with its texture coordinates and
// colour where the primitive writes them, bit for bit.
void WeldFlatVertices(PrimitiveJob& job) {
  const size_t n = static_cast<size_t>(job.count);
  // What tells two vertices apart: their position, and what else the primitive writes.
  auto keyOf = [&job](size_t i) {
    const QlnVertex& v = job.surface->vertices[static_cast<size_t>(job.first) + i];
    std::array<float, 8> key{};
    std::copy(v.position, v.position + 3, key.begin());
    if (job.textured) std::copy(v.texture, v.texture + 2, key.begin() + 3);
    const float* colour = job.colour == PrimitiveJob::Colour::kVertex     ? v.vertexColour
                          : job.colour == PrimitiveJob::Colour::kMaterial ? v.materialColour
                                                                          : nullptr;
    if (colour) std::copy(colour, colour + 3, key.begin() + 5);
    return key;
  };
  // An open table of the kept vertices by the bits of their keys (0: empty, else kept index + 1).
  size_t slots = 16;
  while (slots < 2 * n) slots *= 2;
  std::vector<uint32_t> table(slots, 0);
  job.localOf.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const std::array<float, 8> key = keyOf(i);
    uint64_t hash = 0;
    for (const float f : key) {
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      hash = (hash ^ bits) * 0x9E3779B97F4A7C15ull;
    }
    size_t slot = static_cast<size_t>(hash ^ (hash >> 32)) & (slots - 1);
    for (;; slot = (slot + 1) & (slots - 1)) {
      if (table[slot] == 0) {
        job.kept.push_back(static_cast<uint32_t>(i));
        table[slot] = static_cast<uint32_t>(job.kept.size());
        break;
      }
      const std::array<float, 8> other = keyOf(job.kept[table[slot] - 1]);
      if (std::memcmp(key.data(), other.data(), sizeof key) == 0) break;
    }
    job.localOf[i] = table[slot] - 1;
  }
}

void ReserveViews(PrimitiveJob& job, GltfBuild& build) {
  job.flat = FacesAreFlat(job);
  if (job.flat) WeldFlatVertices(job);
  const size_t n = WrittenCount(job);
  job.indexType = IndexComponentType(n);
  job.indexBytes = job.indexType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE    ? 1
                   : job.indexType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 2
                                                                             : 4;
  const bool wanted[4] = {true, !job.flat, job.textured, job.colour != PrimitiveJob::Colour::kNone};
  const size_t sizes[4] = {12 * n, 12 * n, 8 * n, 12 * n};
  for (int v = 0; v < 4; ++v) {
    if (wanted[v]) job.views[v] = ReserveBufferView(build, sizes[v], TINYGLTF_TARGET_ARRAY_BUFFER);
  }
  job.views[4] = ReserveBufferView(build, 3 * job.indexBytes * job.faces->size(),
                                   TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
  job.unitless.assign(n, 0);
  job.bounds.resize(PartsOf(n, kVerticesPerPart));
}

// The i-th written vertex's texture coordinates and colour, where the primitive has them.
void WriteRest(const PrimitiveJob& job, const QlnVertex& v, size_t i, unsigned char* texture,
               unsigned char* colours) {
  // The file's second texture value, 1 - v, is glTF's v: glTF counts v from the image's top
  // row, the host from its bottom row.
  if (texture != nullptr) StoreFloats(texture, i, v.texture, 2);
  if (job.colour == PrimitiveJob::Colour::kVertex) {
    float colour[3];
    HostVertexColour(v.vertexColour, colour);
    StoreFloats(colours, i, colour, 3);
  } else if (job.colour == PrimitiveJob::Colour::kMaterial) {
    StoreFloats(colours, i, v.materialColour, 3);
  }
}

void FillVertices(PrimitiveJob& job, GltfBuild& build, size_t part) {
  unsigned char* positions = BufferViewBytes(build, job.views[0]);
  unsigned char* normals = job.views[1] < 0 ? nullptr : BufferViewBytes(build, job.views[1]);
  unsigned char* texture = job.views[2] < 0 ? nullptr : BufferViewBytes(build, job.views[2]);
  unsigned char* colours = job.views[3] < 0 ? nullptr : BufferViewBytes(build, job.views[3]);
  Bounds& b = job.bounds[part];
  const size_t begin = part * kVerticesPerPart;
  const size_t end = std::min(WrittenCount(job), begin + kVerticesPerPart);
  for (size_t i = begin; i < end; ++i) {
    const size_t source = SourceOf(job, i);
    const QlnVertex& v = job.surface->vertices[static_cast<size_t>(job.first) + source];
    float position[3], normal[3];
    GltfPosition(job, source, position);
    for (int c = 0; c < 3; ++c) {
      b.min[c] = i == begin ? position[c] : std::min(b.min[c], position[c]);
      b.max[c] = i == begin ? position[c] : std::max(b.max[c], position[c]);
    }
    StoreFloats(positions, i, position, 3);
    if (normals == nullptr) {
      WriteRest(job, v, i, texture, colours);
      continue;
    }
    GltfNormal(v, normal);
    const double length = std::sqrt(double(normal[0]) * normal[0] + double(normal[1]) * normal[1] +
                                    double(normal[2]) * normal[2]);
    if (!(std::fabs(length - 1.0) <= 1e-4)) {
      job.unitless[i] = 1;
      ++b.unitless;
    }
    StoreFloats(normals, i, normal, 3);
    WriteRest(job, v, i, texture, colours);
  }
}

void FillFaces(const PrimitiveJob& job, GltfBuild& build, size_t part) {
  unsigned char* indices = BufferViewBytes(build, job.views[4]);
  const std::vector<uint32_t>& faces = *job.faces;
  const size_t end = std::min(faces.size(), (part + 1) * kFacesPerPart);
  for (size_t j = part * kFacesPerPart; j < end; ++j) {
    int32_t corners[3];
    HostCorners(job.surface->faces[faces[j]], corners);
    uint32_t local[3];
    for (int c = 0; c < 3; ++c) {
      local[c] = static_cast<uint32_t>(corners[c] - job.first);
      if (job.flat) local[c] = job.localOf[local[c]];
    }
    if (job.indexBytes == 1) {
      StoreIndices<uint8_t>(indices, j, local);
    } else if (job.indexBytes == 2) {
      StoreIndices<uint16_t>(indices, j, local);
    } else {
      StoreIndices<uint32_t>(indices, j, local);
    }
  }
}

// Mends the normals that are not of unit length and makes the accessors.
Primitive FinishPrimitive(const PrimitiveJob& job, GltfBuild& build, int64_t& mended) {
  const size_t n = WrittenCount(job);
  size_t unitlessCount = 0;
  for (const Bounds& b : job.bounds) unitlessCount += b.unitless;
  if (unitlessCount > 0) {
    // Each such normal takes the normal of the first face that uses its vertex, else +Y.
    unsigned char* normals = BufferViewBytes(build, job.views[1]);
    std::vector<uint8_t> hasFallback(n, 0);
    std::vector<float> fallback(3 * n, 0.0f);
    for (const uint32_t f : *job.faces) {
      int32_t corners[3];
      HostCorners(job.surface->faces[f], corners);
      uint32_t local[3];
      bool wanted = false;
      for (int c = 0; c < 3; ++c) {
        local[c] = static_cast<uint32_t>(corners[c] - job.first);
        wanted = wanted || (job.unitless[local[c]] != 0 && hasFallback[local[c]] == 0);
      }
      if (!wanted) continue;
      float p[3][3];
      for (int c = 0; c < 3; ++c) GltfPosition(job, local[c], p[c]);
      float normal[3];
      FaceNormal(p[0], p[1], p[2], normal);
      for (int c = 0; c < 3; ++c) {
        if (hasFallback[local[c]] != 0) continue;
        std::copy(normal, normal + 3, &fallback[3 * local[c]]);
        hasFallback[local[c]] = 1;
      }
    }
    for (size_t i = 0; i < n; ++i) {
      if (job.unitless[i] == 0) continue;
      if (hasFallback[i] == 0) fallback[3 * i + 1] = 1.0f;
      float normal[3];
      std::memcpy(normal, normals + 12 * i, sizeof normal);
      if (MendNormal(normal, &fallback[3 * i])) ++mended;
      StoreFloats(normals, i, normal, 3);
    }
  }

  std::vector<double> min, max;
  for (size_t part = 0; part < job.bounds.size(); ++part) {
    const Bounds& b = job.bounds[part];
    if (part == 0) {
      min.assign(b.min, b.min + 3);
      max.assign(b.max, b.max + 3);
    }
    for (size_t c = 0; c < 3; ++c) {
      min[c] = std::min<double>(min[c], b.min[c]);
      max[c] = std::max<double>(max[c], b.max[c]);
    }
  }

  Primitive primitive;
  primitive.mode = TINYGLTF_MODE_TRIANGLES;
  primitive.material = job.material;
  const int vec3 = TINYGLTF_TYPE_VEC3;
  const int floats = TINYGLTF_COMPONENT_TYPE_FLOAT;
  primitive.attributes["POSITION"] =
      AppendAccessor(build, job.views[0], floats, vec3, n, std::move(min), std::move(max));
  if (job.views[1] >= 0)
    primitive.attributes["NORMAL"] = AppendAccessor(build, job.views[1], floats, vec3, n);
  if (job.views[2] >= 0) {
    primitive.attributes["TEXCOORD_0"] =
        AppendAccessor(build, job.views[2], floats, TINYGLTF_TYPE_VEC2, n);
  }
  if (job.views[3] >= 0) {
    primitive.attributes["COLOR_0"] = AppendAccessor(build, job.views[3], floats, vec3, n);
  }
  primitive.indices = AppendAccessor(build, job.views[4], job.indexType, TINYGLTF_TYPE_SCALAR,
                                     3 * job.faces->size());
  return primitive;
}

}  // namespace

void AddMeshes(const QlnFile& qln, GltfBuild& build) {
  std::vector<std::vector<Primitive>> primitives(qln.nodes.size());
  int64_t mended = 0;
  // Room for every primitive at once, so that the buffer is not moved as it grows.
  size_t bytes = 0;
  for (const QlnSurface& surface : qln.surfaces) {
    bytes += 56 * surface.vertices.size() + 12 * surface.faces.size() + 24 * surface.runs.size();
  }
  std::vector<unsigned char>& data = build.model.buffers[0].data;
  data.reserve(data.size() + bytes);
  BackWithMemory(data.data() + data.size(), bytes);
  std::vector<std::vector<std::vector<uint32_t>>> facesOf(qln.surfaces.size());
  std::vector<PrimitiveJob> jobs;
  for (size_t s = 0; s < qln.surfaces.size(); ++s) {
    const QlnSurface& surface = qln.surfaces[s];
    facesOf[s] = FacesOfRuns(surface);
    for (size_t k = 0; k < surface.runs.size() && k < qln.nodes.size(); ++k) {
      const QlnRun& run = surface.runs[k];
      // A run without faces has nothing to draw (and an empty index accessor is not allowed).
      if (run.vertexCount == 0 || facesOf[s][k].empty()) continue;
      PrimitiveJob job;
      job.surface = &surface;
      job.first = run.firstVertex;
      job.count = run.vertexCount;
      job.faces = &facesOf[s][k];
      job.material = build.materialOfSurface[s];
      job.node = k;
      ChooseColour(job, build);
      jobs.push_back(std::move(job));
    }
  }
  FindSameGeometry(jobs);
  for (PrimitiveJob& job : jobs) {
    if (job.sameAs < 0) ReserveViews(job, build);
  }
  // Every part of every primitive side by side: many small nodes fill the threads as well as
  // one large one.
  std::vector<std::pair<size_t, size_t>> vertexParts, faceParts;  // job, part
  for (size_t j = 0; j < jobs.size(); ++j) {
    if (jobs[j].sameAs >= 0) continue;
    for (size_t p = 0; p < jobs[j].bounds.size(); ++p) vertexParts.emplace_back(j, p);
    for (size_t p = 0; p < PartsOf(jobs[j].faces->size(), kFacesPerPart); ++p) {
      faceParts.emplace_back(j, p);
    }
  }
  RunParts(vertexParts.size() + faceParts.size(), [&](size_t item) {
    if (item < vertexParts.size()) {
      FillVertices(jobs[vertexParts[item].first], build, vertexParts[item].second);
    } else {
      const auto& [j, p] = faceParts[item - vertexParts.size()];
      FillFaces(jobs[j], build, p);
    }
  });
  std::vector<Primitive> finished(jobs.size());
  for (size_t j = 0; j < jobs.size(); ++j) {
    const PrimitiveJob& job = jobs[j];
    finished[j] = job.sameAs < 0 ? FinishPrimitive(job, build, mended)
                                 : finished[static_cast<size_t>(job.sameAs)];
    primitives[job.node].push_back(finished[j]);
  }
  // Nodes of the same primitives share one mesh (named after the first).
  std::map<std::vector<int>, int> meshOf;
  for (size_t k = 0; k < qln.nodes.size(); ++k) {
    if (primitives[k].empty()) continue;
    std::vector<int> key;
    for (const Primitive& p : primitives[k]) key.insert(key.end(), {p.indices, p.material});
    const auto [known, added] =
        meshOf.emplace(std::move(key), static_cast<int>(build.model.meshes.size()));
    if (!added) {
      build.model.nodes[static_cast<size_t>(build.nodeOfQln[k])].mesh = known->second;
      continue;
    }
    tinygltf::Mesh mesh;
    mesh.name = Utf8Text(qln.nodes[k].name);
    mesh.primitives = std::move(primitives[k]);
    build.model.meshes.push_back(std::move(mesh));
    build.model.nodes[static_cast<size_t>(build.nodeOfQln[k])].mesh =
        static_cast<int>(build.model.meshes.size()) - 1;
  }
  if (mended > 0) {
    std::string line = std::to_string(mended);
    line += mended == 1 ? " normal" : " normals";
    line += " not of unit length (faces of no area) made unit length";
    build.warnings.push_back(line);
  }
}
