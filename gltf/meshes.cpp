// Geometry: per node, one primitive for each surface it has a run of vertices in.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "check/text_parts.h"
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

// The primitive of the vertices [first, first + count) of surface s and the faces among them.
Primitive BuildPrimitive(const QlnSurface& surface, int32_t first, int32_t count,
                         const std::vector<size_t>& faces, int material, GltfBuild& build,
                         int64_t& mended) {
  const size_t n = static_cast<size_t>(count);
  const int indexType = IndexComponentType(n);
  const size_t indexBytes = indexType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE    ? 1
                            : indexType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 2
                                                                                  : 4;
  // The views are made first and filled in place: no copy of each attribute on its way in.
  const int positionView = ReserveBufferView(build, 12 * n, TINYGLTF_TARGET_ARRAY_BUFFER);
  const int normalView = ReserveBufferView(build, 12 * n, TINYGLTF_TARGET_ARRAY_BUFFER);
  const int textureView = ReserveBufferView(build, 8 * n, TINYGLTF_TARGET_ARRAY_BUFFER);
  const int colour0View = ReserveBufferView(build, 12 * n, TINYGLTF_TARGET_ARRAY_BUFFER);
  const int colour1View = ReserveBufferView(build, 12 * n, TINYGLTF_TARGET_ARRAY_BUFFER);
  const int indexView =
      ReserveBufferView(build, 3 * indexBytes * faces.size(), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
  unsigned char* positions = BufferViewBytes(build, positionView);
  unsigned char* normals = BufferViewBytes(build, normalView);
  unsigned char* texture = BufferViewBytes(build, textureView);
  unsigned char* colour0 = BufferViewBytes(build, colour0View);
  unsigned char* colour1 = BufferViewBytes(build, colour1View);
  unsigned char* indices = BufferViewBytes(build, indexView);

  auto gltfPosition = [&](size_t i, float out[3]) {
    float host[3];
    HostPoint(surface.vertices[static_cast<size_t>(first) + i].position, host);
    GltfPointFromHost(host, out);
  };
  // Normals not of unit length, mended below from the faces.
  std::vector<uint8_t> unitless(n, 0);
  struct Bounds {
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
    size_t unitless = 0;
  };
  std::vector<Bounds> bounds(PartsOf(n, kVerticesPerPart));
  RunParts(bounds.size(), [&](size_t part) {
    Bounds& b = bounds[part];
    const size_t end = std::min(n, (part + 1) * kVerticesPerPart);
    for (size_t i = part * kVerticesPerPart; i < end; ++i) {
      const QlnVertex& v = surface.vertices[static_cast<size_t>(first) + i];
      float position[3], normal[3], host[3], colour[3];
      gltfPosition(i, position);
      for (int c = 0; c < 3; ++c) {
        b.min[c] = i == part * kVerticesPerPart ? position[c] : std::min(b.min[c], position[c]);
        b.max[c] = i == part * kVerticesPerPart ? position[c] : std::max(b.max[c], position[c]);
      }
      StoreFloats(positions, i, position, 3);
      HostPoint(v.normal, host);
      GltfPointFromHost(host, normal);
      const double length =
          std::sqrt(double(normal[0]) * normal[0] + double(normal[1]) * normal[1] +
                    double(normal[2]) * normal[2]);
      if (!(std::fabs(length - 1.0) <= 1e-4)) {
        unitless[i] = 1;
        ++b.unitless;
      }
      StoreFloats(normals, i, normal, 3);
      // The file's second texture value, 1 - v, is glTF's v: glTF counts v from the image's top
      // row, the host from its bottom row.
      StoreFloats(texture, i, v.texture, 2);
      StoreFloats(colour0, i, v.materialColour, 3);
      HostVertexColour(v.vertexColour, colour);
      StoreFloats(colour1, i, colour, 3);
    }
  });
  RunParts(PartsOf(faces.size(), kFacesPerPart), [&](size_t part) {
    const size_t end = std::min(faces.size(), (part + 1) * kFacesPerPart);
    for (size_t j = part * kFacesPerPart; j < end; ++j) {
      int32_t corners[3];
      HostCorners(surface.faces[faces[j]], corners);
      uint32_t local[3];
      for (int c = 0; c < 3; ++c) local[c] = static_cast<uint32_t>(corners[c] - first);
      if (indexBytes == 1) {
        StoreIndices<uint8_t>(indices, j, local);
      } else if (indexBytes == 2) {
        StoreIndices<uint16_t>(indices, j, local);
      } else {
        StoreIndices<uint32_t>(indices, j, local);
      }
    }
  });

  size_t unitlessCount = 0;
  for (const Bounds& b : bounds) unitlessCount += b.unitless;
  if (unitlessCount > 0) {
    // Each such normal takes the normal of the first face that uses its vertex, else +Y.
    std::vector<uint8_t> hasFallback(n, 0);
    std::vector<float> fallback(3 * n, 0.0f);
    for (size_t f : faces) {
      int32_t corners[3];
      HostCorners(surface.faces[f], corners);
      uint32_t local[3];
      bool wanted = false;
      for (int c = 0; c < 3; ++c) {
        local[c] = static_cast<uint32_t>(corners[c] - first);
        wanted = wanted || (unitless[local[c]] != 0 && hasFallback[local[c]] == 0);
      }
      if (!wanted) continue;
      float p[3][3];
      for (int c = 0; c < 3; ++c) gltfPosition(local[c], p[c]);
      float normal[3];
      FaceNormal(p[0], p[1], p[2], normal);
      for (int c = 0; c < 3; ++c) {
        if (hasFallback[local[c]] != 0) continue;
        std::copy(normal, normal + 3, &fallback[3 * local[c]]);
        hasFallback[local[c]] = 1;
      }
    }
    for (size_t i = 0; i < n; ++i) {
      if (unitless[i] == 0) continue;
      if (hasFallback[i] == 0) fallback[3 * i + 1] = 1.0f;
      float normal[3];
      std::memcpy(normal, normals + 12 * i, sizeof normal);
      if (MendNormal(normal, &fallback[3 * i])) ++mended;
      StoreFloats(normals, i, normal, 3);
    }
  }

  std::vector<double> min(3), max(3);
  for (size_t part = 0; part < bounds.size(); ++part) {
    for (int c = 0; c < 3; ++c) {
      min[c] = part == 0 ? bounds[0].min[c] : std::min<double>(min[c], bounds[part].min[c]);
      max[c] = part == 0 ? bounds[0].max[c] : std::max<double>(max[c], bounds[part].max[c]);
    }
  }
  if (n == 0) min.clear(), max.clear();

  Primitive primitive;
  primitive.mode = TINYGLTF_MODE_TRIANGLES;
  primitive.material = material;
  primitive.attributes["POSITION"] =
      AppendAccessor(build, positionView, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, n,
                     std::move(min), std::move(max));
  primitive.attributes["NORMAL"] =
      AppendAccessor(build, normalView, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, n);
  primitive.attributes["TEXCOORD_0"] =
      AppendAccessor(build, textureView, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, n);
  primitive.attributes["COLOR_0"] =
      AppendAccessor(build, colour0View, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, n);
  primitive.attributes["COLOR_1"] =
      AppendAccessor(build, colour1View, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, n);
  primitive.indices =
      AppendAccessor(build, indexView, indexType, TINYGLTF_TYPE_SCALAR, 3 * faces.size());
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
  build.model.buffers[0].data.reserve(build.model.buffers[0].data.size() + bytes);
  for (size_t s = 0; s < qln.surfaces.size(); ++s) {
    const QlnSurface& surface = qln.surfaces[s];
    // The faces of each node: all three corners lie in the node's run.
    std::vector<size_t> ownerOf(surface.vertices.size());
    for (size_t k = 0; k < surface.runs.size(); ++k) {
      const QlnRun& run = surface.runs[k];
      for (int32_t v = 0; v < run.vertexCount; ++v) {
        ownerOf[static_cast<size_t>(run.firstVertex + v)] = k;
      }
    }
    std::vector<std::vector<size_t>> facesOf(surface.runs.size());
    for (size_t f = 0; f < surface.faces.size(); ++f) {
      facesOf[ownerOf[static_cast<size_t>(surface.faces[f].vertex[0])]].push_back(f);
    }
    for (size_t k = 0; k < surface.runs.size() && k < qln.nodes.size(); ++k) {
      const QlnRun& run = surface.runs[k];
      // A run without faces has nothing to draw (and an empty index accessor is not allowed).
      if (run.vertexCount == 0 || facesOf[k].empty()) continue;
      primitives[k].push_back(BuildPrimitive(surface, run.firstVertex, run.vertexCount, facesOf[k],
                                             build.materialOfSurface[s], build, mended));
    }
  }
  for (size_t k = 0; k < qln.nodes.size(); ++k) {
    if (primitives[k].empty()) continue;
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
