/*
 * Builds the vertices, faces and normals of one surface by direct search, with no index
 * structures. LiteralCollectNodeMeshes runs first and gives each node its mesh and one cleared
 * flag per face; LiteralBuildSurfaceGeometry then walks the nodes pass by pass, merges equal
 * corners and sums face normals. The flags are the state shared between calls: a face taken for
 * one surface stays taken while the same mesh list is passed on. Normals are worked out in float,
 * with a double version only for finite corners whose float result overflows.
 */
#include "tests/qln/literal_geometry.h"

#include <cmath>

#include "qln/node_mesh.h"

namespace {

bool IsFinite(const Point3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The float normal of finite corners came out non-finite: the arithmetic overflowed.
bool Overflowed(const Point3& n, const Point3& p0, const Point3& p1, const Point3& p2) {
  // Corners that are themselves infinite or NaN do not count, so their float result is kept as it
  // is.
  return !IsFinite(n) && IsFinite(p0) && IsFinite(p1) && IsFinite(p2);
}

// The face normal worked out in double, then rounded to float.
Point3 DoubleNormal(const Point3& p0, const Point3& p1, const Point3& p2) {
  double e[2][3];
  for (int i = 0; i < 3; ++i) {
    // The cast comes before the subtraction: 3e38 - (-3e38) = 6e38 is beyond float but no trouble
    // for double.
    e[0][i] = static_cast<double>(p1[i]) - p0[i];
    e[1][i] = static_cast<double>(p2[i]) - p1[i];
  }
  double c[3];
  for (int i = 0; i < 3; ++i) {
    // The indices run cyclically: i = 0 gives j = 1 and k = 2, so c[0] is y0*z1 - z0*y1.
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    c[i] = e[0][j] * e[1][k] - e[0][k] * e[1][j];
  }
  const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  // Written as a negated comparison so that a NaN length is caught too. Corners on one line give
  // length 0 and a zero normal, which adds nothing to the sums.
  if (!(length > 0.0) || !std::isfinite(length)) return Point3(0.0f, 0.0f, 0.0f);
  return Point3(static_cast<float>(c[0] / length), static_cast<float>(c[1] / length),
                static_cast<float>(c[2] / length));
}

}  // namespace

std::vector<LiteralNodeMesh> LiteralCollectNodeMeshes(const std::vector<INode*>& nodeList) {
  std::vector<LiteralNodeMesh> meshes(nodeList.size());
  for (size_t n = 0; n < nodeList.size(); ++n) {
    meshes[n].mesh = GetNodeTriMesh(nodeList[n]);
    // A node without a mesh keeps an empty flag list; the build then sees zero faces and never
    // indexes it.
    if (meshes[n].mesh != nullptr) meshes[n].taken.assign(meshes[n].mesh->faces.size(), 0);
  }
  return meshes;
}

// nodeList and nodeMeshes must run parallel, entry n of each describing the same node. The build
// sets flags in nodeMeshes, so a repeated call with the same surface and list finds its faces
// already taken.
SurfaceGeometry LiteralBuildSurfaceGeometry(const Surface& surface,
                                            const std::vector<INode*>& nodeList,
                                            std::vector<LiteralNodeMesh>& nodeMeshes) {
  SurfaceGeometry g;
  g.firstVertex.assign(nodeList.size(), 0);
  for (size_t n = 0; n < nodeList.size(); ++n) {
    Mtl* m = nodeList[n]->GetMtl();
    // With no sub-materials the face's material ID is ignored and the node's own material stands
    // for every face.
    int c = m != nullptr ? m->NumSubMtls() : 0;
    Mesh* mesh = nodeMeshes[n].mesh;
    int faceCount = mesh != nullptr ? mesh->getNumFaces() : 0;
    // Recorded before any vertex of the node is added, so a node that contributes nothing has the
    // same start as the node after it.
    g.firstVertex[n] = static_cast<int32_t>(g.vertices.size());
    for (int p = 0; p < 32; ++p) {
      // These mark where the pass begins. Corners are merged only from vp onwards, so faces of
      // different nodes or passes never share a vertex and the edge between them stays sharp.
      size_t vp = g.vertices.size();
      size_t fp = g.faces.size();
      for (int f = 0; f < faceCount; ++f) {
        const Face& face = mesh->faces[f];
        // Material test: the face's material is the surface's, by identity.
        if (m == nullptr) continue;
        Mtl* faceMaterial = m;
        if (c > 0) {
          Mtl* sub = m->GetSubMtl(face.getMatID());
          // An empty sub-material slot leaves the multi-material itself as the face's material.
          if (sub != nullptr) faceMaterial = sub;
        }
        if (faceMaterial != surface.material) continue;
        // A face that several passes would accept goes into the first of them only.
        if (nodeMeshes[n].taken[f]) continue;
        if (!InSmoothingPass(face.smGroup, p)) continue;
        // Faces that name vertices outside the mesh are left out, as the fast build does.
        if (face.v[0] >= mesh->verts.size() || face.v[1] >= mesh->verts.size() ||
            face.v[2] >= mesh->verts.size()) {
          continue;
        }
        // Set only after every test has passed, so a face skipped above remains free for a later
        // pass or surface.
        nodeMeshes[n].taken[f] = 1;
        // The braces matter: the normal is only added to later, and texCoord and vertexColor keep
        // this starting value when the mesh has no such channel.
        SurfaceVertex candidate{};
        SurfaceFace sf;
        for (int k = 0; k < 3; ++k) {
          candidate.position = mesh->verts[face.v[k]];
          if (mesh->getNumTVerts() > 0) {
            candidate.texCoord = Point3();
            // A face without a texture face, or with an index past the texture vertices, gets the
            // default coordinate and is still exported.
            if (static_cast<size_t>(f) < mesh->tvFace.size() &&
                mesh->tvFace[f].t[k] < mesh->tVerts.size()) {
              candidate.texCoord = mesh->tVerts[mesh->tvFace[f].t[k]];
            }
          }
          if (mesh->getNumVertCol() > 0) {
            candidate.vertexColor = Point3();
            if (static_cast<size_t>(f) < mesh->vcFace.size() &&
                mesh->vcFace[f].t[k] < mesh->vertCol.size()) {
              candidate.vertexColor = mesh->vertCol[mesh->vcFace[f].t[k]];
            }
          }
          Color diffuse = faceMaterial->GetDiffuse();
          candidate.materialColor = Point3(diffuse.r, diffuse.g, diffuse.b);
          int32_t found = -1;
          // The search runs upwards and stops at the first match, so the lowest equal vertex is
          // reused and vertices keep the order of their first use.
          for (size_t v = vp; v < g.vertices.size() && found < 0; ++v) {
            if (SameVertex(g.vertices[v], candidate)) found = static_cast<int32_t>(v);
          }
          if (found < 0) {
            found = static_cast<int32_t>(g.vertices.size());
            g.vertices.push_back(candidate);
          }
          sf.v[k] = found;
        }
        g.faces.push_back(sf);
      }
      // Normals wait until the pass has all its vertices; a vertex added by a later face would
      // otherwise miss the normals of earlier ones.
      for (size_t f = fp; f < g.faces.size(); ++f) {
        const SurfaceFace& face = g.faces[f];
        Point3 p0 = g.vertices[face.v[0]].position;
        Point3 p1 = g.vertices[face.v[1]].position;
        Point3 p2 = g.vertices[face.v[2]].position;
        Point3 normal = Normalize((p1 - p0) ^ (p2 - p1));
        if (Overflowed(normal, p0, p1, p2)) normal = DoubleNormal(p0, p1, p2);
        for (int k = 0; k < 3; ++k) {
          const SurfaceVertex corner = g.vertices[face.v[k]];
          for (size_t v = vp; v < g.vertices.size(); ++v) {
            // Comparing positions alone lets vertices that differ only in texture coordinate or
            // colour share one smooth normal, so a texture seam does not show in the shading.
            if (SamePosition(g.vertices[v], corner)) g.vertices[v].normal += normal;
          }
        }
      }
    }
  }
  // The sums are of unit normals, so a large face weighs no more than a small one: (1,0,0) and
  // (0,1,0) sum to (1,1,0) and give about (0.707, 0.707, 0).
  for (SurfaceVertex& v : g.vertices) v.normal = Normalize(v.normal);
  return g;
}
