// Geometry: per node, one primitive for each surface it has a run of vertices in.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gltf/gltf_build.h"
#include "qlnfile/qln_axes.h"

namespace {

using tinygltf::Primitive;

// Indices of the smallest type that holds them. The largest value of each type is left out: it
// is the primitive restart value, which glTF forbids as an index.
template <class Index>
int AppendIndices(GltfBuild& build, const std::vector<uint32_t>& indices, int componentType) {
  std::vector<Index> narrow(indices.begin(), indices.end());
  const int view = AppendBufferView(build, narrow.data(), narrow.size() * sizeof(Index),
                                    TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
  return AppendAccessor(build, view, componentType, TINYGLTF_TYPE_SCALAR, narrow.size());
}

int AppendVec(GltfBuild& build, const std::vector<float>& values, int components, bool withBounds) {
  const size_t count = values.size() / static_cast<size_t>(components);
  std::vector<double> min, max;
  if (withBounds && count > 0) {
    min.assign(values.begin(), values.begin() + components);
    max = min;
    for (size_t v = 0; v < count; ++v) {
      for (int c = 0; c < components; ++c) {
        const double x = values[v * static_cast<size_t>(components) + static_cast<size_t>(c)];
        min[static_cast<size_t>(c)] = std::min(min[static_cast<size_t>(c)], x);
        max[static_cast<size_t>(c)] = std::max(max[static_cast<size_t>(c)], x);
      }
    }
  }
  const int view = AppendBufferView(build, values.data(), values.size() * sizeof(float),
                                    TINYGLTF_TARGET_ARRAY_BUFFER);
  return AppendAccessor(build, view, TINYGLTF_COMPONENT_TYPE_FLOAT,
                        components == 2 ? TINYGLTF_TYPE_VEC2 : TINYGLTF_TYPE_VEC3, count,
                        std::move(min), std::move(max));
}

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

// The primitive of the vertices [first, first + count) of surface s and the faces among them.
Primitive BuildPrimitive(const QlnSurface& surface, int32_t first, int32_t count,
                         const std::vector<size_t>& faces, int material, GltfBuild& build,
                         int64_t& mended) {
  const size_t n = static_cast<size_t>(count);
  std::vector<float> positions(3 * n), normals(3 * n), texture(2 * n), material0(3 * n),
      colour1(3 * n);
  for (size_t i = 0; i < n; ++i) {
    const QlnVertex& v = surface.vertices[static_cast<size_t>(first) + i];
    float host[3];
    HostPoint(v.position, host);
    GltfPointFromHost(host, &positions[3 * i]);
    HostPoint(v.normal, host);
    GltfPointFromHost(host, &normals[3 * i]);
    // The file's second texture value, 1 - v, is glTF's v: glTF counts v from the image's top
    // row, the host from its bottom row.
    texture[2 * i] = v.texture[0];
    texture[2 * i + 1] = v.texture[1];
    std::copy(v.materialColour, v.materialColour + 3, &material0[3 * i]);
    HostVertexColour(v.vertexColour, &colour1[3 * i]);
  }
  std::vector<uint32_t> indices;
  indices.reserve(3 * faces.size());
  std::vector<float> fallback(3 * n, 0.0f);
  std::vector<bool> hasFallback(n, false);
  for (size_t f : faces) {
    int32_t corners[3];
    HostCorners(surface.faces[f], corners);
    uint32_t local[3];
    for (int c = 0; c < 3; ++c) local[c] = static_cast<uint32_t>(corners[c] - first);
    float normal[3];
    FaceNormal(&positions[3 * local[0]], &positions[3 * local[1]], &positions[3 * local[2]],
               normal);
    for (int c = 0; c < 3; ++c) {
      indices.push_back(local[c]);
      if (!hasFallback[local[c]]) {
        std::copy(normal, normal + 3, &fallback[3 * local[c]]);
        hasFallback[local[c]] = true;
      }
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (!hasFallback[i]) fallback[3 * i + 1] = 1.0f;
    if (MendNormal(&normals[3 * i], &fallback[3 * i])) ++mended;
  }

  Primitive primitive;
  primitive.mode = TINYGLTF_MODE_TRIANGLES;
  primitive.material = material;
  primitive.attributes["POSITION"] = AppendVec(build, positions, 3, true);
  primitive.attributes["NORMAL"] = AppendVec(build, normals, 3, false);
  primitive.attributes["TEXCOORD_0"] = AppendVec(build, texture, 2, false);
  primitive.attributes["COLOR_0"] = AppendVec(build, material0, 3, false);
  primitive.attributes["COLOR_1"] = AppendVec(build, colour1, 3, false);
  if (n < UINT8_MAX) {
    primitive.indices =
        AppendIndices<uint8_t>(build, indices, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE);
  } else if (n < UINT16_MAX) {
    primitive.indices =
        AppendIndices<uint16_t>(build, indices, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
  } else {
    primitive.indices =
        AppendIndices<uint32_t>(build, indices, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT);
  }
  return primitive;
}

}  // namespace

void AddMeshes(const QlnFile& qln, GltfBuild& build) {
  std::vector<std::vector<Primitive>> primitives(qln.nodes.size());
  int64_t mended = 0;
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
