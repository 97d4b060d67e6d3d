// .3ds files through lib3ds 1.3. lib3ds reads the file from memory through an input of our own
// that never hands out bytes outside the file and stops giving data (only zeros, which end every
// chunk loop of lib3ds) once the file has been read many times over, so that no file can keep it
// reading for ever; the chunk check before it keeps it from writing outside what it allocated.
//
// lib3ds's matrices are 4x4, stored column by column: m[i] is column i of a transform of column
// vectors, which is row i of the host's transform of row vectors. A node's matrix does not hold
// its pivot: a mesh point p of the file is placed at p * inverse(mesh matrix) * T(-pivot) * node.

#include "cli/scene_3ds.h"

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "cli/chunk_structure.h"
#include "cli/multi_material.h"
#include "cli/scene_file.h"
#include "paramfile/ascii_text.h"

namespace {

// The highest frame the panel's spinners offer: animation is sampled up to it at most.
constexpr int kLastFrame = 25000;

// ---- Reading from memory ----

struct MemoryInput {
  const unsigned char* data;
  long size;
  long position = 0;
  uint64_t budget;  // bytes that may still be read
  bool failed = false;
};

Lib3dsBool InputError(void* self) {
  return static_cast<MemoryInput*>(self)->failed ? LIB3DS_TRUE : LIB3DS_FALSE;
}

long InputSeek(void* self, long offset, Lib3dsIoSeek origin) {
  auto* in = static_cast<MemoryInput*>(self);
  long base = 0;
  if (origin == LIB3DS_SEEK_CUR) base = in->position;
  if (origin == LIB3DS_SEEK_END) base = in->size;
  const long target = base + offset;
  if (target < 0 || target > in->size) {
    in->failed = true;
    return -1;
  }
  in->position = target;
  return 0;
}

long InputTell(void* self) { return static_cast<MemoryInput*>(self)->position; }

size_t InputRead(void* self, void* buffer, size_t size) {
  auto* in = static_cast<MemoryInput*>(self);
  auto* out = static_cast<unsigned char*>(buffer);
  std::memset(out, 0, size);
  if (size > in->budget) {
    in->budget = 0;
    in->failed = true;
    return 0;
  }
  in->budget -= size;
  const long available = in->position >= 0 && in->position < in->size ? in->size - in->position : 0;
  const size_t got = std::min(size, static_cast<size_t>(available));
  if (got > 0) std::memcpy(out, in->data + in->position, got);
  in->position += static_cast<long>(got);
  if (got < size) in->failed = true;
  return got;
}

size_t InputWrite(void*, const void*, size_t) { return 0; }

struct FileDeleter {
  void operator()(Lib3dsFile* f) const { lib3ds_file_free(f); }
};
struct IoDeleter {
  void operator()(Lib3dsIo* io) const { lib3ds_io_free(io); }
};

// ---- Transforms ----

Matrix3 ToMatrix3(const Lib3dsMatrix m) {
  Matrix3 out;
  for (int i = 0; i < 4; ++i) out.rows[i] = Point3(m[i][0], m[i][1], m[i][2]);
  return out;
}

bool Finite(const Matrix3& m) {
  for (const Point3& r : m.rows) {
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z)) return false;
  }
  return true;
}

bool Finite(const float* v, int n) {
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

// The inverse of an affine transform of row vectors, in double precision; false when it has
// none.
bool InverseOf(const Matrix3& m, double out[4][3]) {
  double a[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) a[i][j] = m.rows[i][j];
  }
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  if (!std::isfinite(det) || det == 0.0) return false;
  double inv[3][3];
  inv[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
  inv[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
  inv[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
  inv[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
  inv[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
  inv[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
  inv[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
  inv[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
  inv[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i][j] = inv[i][j];
  }
  // p * m = q  =>  p = (q - t) * inv
  for (int j = 0; j < 3; ++j) {
    double s = 0.0;
    for (int k = 0; k < 3; ++k) s -= m.rows[3][k] * inv[k][j];
    out[3][j] = s;
  }
  return true;
}

Point3 Transform(const float p[3], const double m[4][3]) {
  double r[3];
  for (int j = 0; j < 3; ++j) r[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + m[3][j];
  return Point3(static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]));
}

Matrix3 Translation(float x, float y, float z) {
  Matrix3 m;
  m.rows[3] = Point3(x, y, z);
  return m;
}

// A node's own transform (relative to its parent) as lib3ds evaluated it last: translation,
// rotation and scale for object nodes, the position for the others.
Matrix3 LocalTransform(Lib3dsNode* node) {
  Lib3dsMatrix m;
  lib3ds_matrix_identity(m);
  switch (node->type) {
    case LIB3DS_OBJECT_NODE:
      lib3ds_matrix_translate(m, node->data.object.pos);
      lib3ds_matrix_rotate(m, node->data.object.rot);
      lib3ds_matrix_scale(m, node->data.object.scl);
      break;
    case LIB3DS_CAMERA_NODE:
      lib3ds_matrix_translate(m, node->data.camera.pos);
      break;
    case LIB3DS_TARGET_NODE:
      lib3ds_matrix_translate(m, node->data.target.pos);
      break;
    case LIB3DS_LIGHT_NODE:
      lib3ds_matrix_translate(m, node->data.light.pos);
      break;
    case LIB3DS_SPOT_NODE:
      lib3ds_matrix_translate(m, node->data.spot.pos);
      break;
    default:
      break;
  }
  return ToMatrix3(m);
}

// How far a track's keys reach: the number of keys and the last frame at which its value can
// still change (the highest frame for a repeating track).
template <class Track>
void Reach(const Track& track, int* keyCount, int* lastFrame) {
  int count = 0, last = 0;
  for (auto* key = track.keyL; key; key = key->next) {
    ++count;
    last = std::max(last, static_cast<int>(key->tcb.frame));
  }
  *keyCount = std::max(*keyCount, count);
  if (count > 1)
    *lastFrame = std::max(*lastFrame, (track.flags & LIB3DS_REPEAT) ? kLastFrame : last);
}

// The last frame (0 to kLastFrame) at which the node's own transform can change; 0 when it
// does not move.
int LastMovingFrame(Lib3dsNode* node) {
  int keys = 0, last = 0;
  switch (node->type) {
    case LIB3DS_OBJECT_NODE:
      Reach(node->data.object.pos_track, &keys, &last);
      Reach(node->data.object.rot_track, &keys, &last);
      Reach(node->data.object.scl_track, &keys, &last);
      break;
    case LIB3DS_CAMERA_NODE:
      Reach(node->data.camera.pos_track, &keys, &last);
      break;
    case LIB3DS_TARGET_NODE:
      Reach(node->data.target.pos_track, &keys, &last);
      break;
    case LIB3DS_LIGHT_NODE:
      Reach(node->data.light.pos_track, &keys, &last);
      break;
    case LIB3DS_SPOT_NODE:
      Reach(node->data.spot.pos_track, &keys, &last);
      break;
    default:
      break;
  }
  return keys > 1 ? std::clamp(last, 0, kLastFrame) : 0;
}

// Evaluates the node's own transform tracks at frame t into its data, as lib3ds_node_eval does,
// but without going on to its children.
void EvalOwnTracks(Lib3dsNode* node, Lib3dsFloat t) {
  switch (node->type) {
    case LIB3DS_OBJECT_NODE: {
      Lib3dsObjectData& d = node->data.object;
      lib3ds_lin3_track_eval(&d.pos_track, d.pos, t);
      lib3ds_quat_track_eval(&d.rot_track, d.rot, t);
      if (d.scl_track.keyL) {
        lib3ds_lin3_track_eval(&d.scl_track, d.scl, t);
      } else {
        d.scl[0] = d.scl[1] = d.scl[2] = 1.0f;
      }
      break;
    }
    case LIB3DS_CAMERA_NODE:
      lib3ds_lin3_track_eval(&node->data.camera.pos_track, node->data.camera.pos, t);
      break;
    case LIB3DS_TARGET_NODE:
      lib3ds_lin3_track_eval(&node->data.target.pos_track, node->data.target.pos, t);
      break;
    case LIB3DS_LIGHT_NODE:
      lib3ds_lin3_track_eval(&node->data.light.pos_track, node->data.light.pos, t);
      break;
    case LIB3DS_SPOT_NODE:
      lib3ds_lin3_track_eval(&node->data.spot.pos_track, node->data.spot.pos, t);
      break;
    default:
      break;
  }
}

// ---- The scene ----

struct LoadError {
  std::string message;
};

[[noreturn]] void Fail(std::string message) { throw LoadError{std::move(message)}; }

class Converter {
 public:
  Converter(Lib3dsFile* file, sim::Scene& scene) : file_(file), scene_(scene) {}

  void Run() {
    ReadMaterials();
    if (file_->nodes) {
      ReadKeyframerNodes();
      // A mesh that no node of the keyframer shows still belongs to the scene.
      for (Lib3dsMesh* mesh = file_->meshes; mesh; mesh = mesh->next) {
        if (!shownMeshes_.count(mesh)) AddMeshNode(mesh);
      }
    } else {
      for (Lib3dsMesh* mesh = file_->meshes; mesh; mesh = mesh->next) AddMeshNode(mesh);
      for (Lib3dsCamera* camera = file_->cameras; camera; camera = camera->next) {
        if (!Finite(camera->position, 3))
          Fail("camera " + Quoted(camera->name) + ": its position is not a finite number");
        scene_.AddNode(camera->name)
            .Transform(Translation(camera->position[0], camera->position[1], camera->position[2]))
            .SetObject(sim::ObjectKind::Camera);
      }
      for (Lib3dsLight* light = file_->lights; light; light = light->next) {
        if (!Finite(light->position, 3))
          Fail("light " + Quoted(light->name) + ": its position is not a finite number");
        scene_.AddNode(light->name)
            .Transform(Translation(light->position[0], light->position[1], light->position[2]))
            .SetObject(sim::ObjectKind::Light);
      }
    }
  }

 private:
  void ReadMaterials() {
    for (Lib3dsMaterial* m = file_->materials; m; m = m->next) {
      sim::Material& material = scene_.AddMaterial(m->name);
      SetMaterial(material, m);
      materials_.emplace(m->name, &material);  // the first of a name is the one faces get
    }
  }

  static void SetMaterial(sim::Material& material, Lib3dsMaterial* m) {
    if (!Finite(m->diffuse, 3) || !std::isfinite(m->transparency) || !std::isfinite(m->shininess)) {
      Fail("material " + Quoted(m->name) +
           ": its colour, transparency or shininess is not a finite number");
    }
    material.Diffuse(m->diffuse[0], m->diffuse[1], m->diffuse[2])
        .Transparency(m->transparency)
        .SpecularPower(m->shininess * 100.0f);  // the file's percentage, as 3D Studio shows it
    const struct {
      int channel;
      const Lib3dsTextureMap& map;
    } maps[] = {{ID_DI, m->texture1_map},
                {ID_SP, m->specular_map},
                {ID_OP, m->opacity_map},
                {ID_RL, m->reflection_map}};
    for (const auto& entry : maps) {
      if (entry.map.name[0]) material.Map(entry.channel, entry.map.name);
    }
  }

  sim::Material* DefaultMaterial() {
    if (!defaultMaterial_) {
      Lib3dsMaterial* m = lib3ds_material_new();
      defaultMaterial_ = &scene_.AddMaterial(kDefault3dsMaterialName);
      SetMaterial(*defaultMaterial_, m);
      lib3ds_material_free(m);
    }
    return defaultMaterial_;
  }

  // The material a face names; faces without one, or with a name no material has, get lib3ds's
  // default material.
  sim::Material* FaceMaterial(const char* name) {
    if (!name[0]) return DefaultMaterial();
    auto it = materials_.find(name);
    return it == materials_.end() ? DefaultMaterial() : it->second;
  }

  // Gives node the mesh as a triangle mesh object, its points in the mesh's own axes.
  void SetMesh(sim::Node& node, Lib3dsMesh* mesh) {
    const std::string meshName = Quoted(mesh->name);
    Matrix3 meshMatrix = ToMatrix3(mesh->matrix);
    double toLocal[4][3];
    if (!Finite(meshMatrix) || !InverseOf(meshMatrix, toLocal)) {
      Fail("mesh " + meshName + ": its matrix is not an invertible transform");
    }
    if (mesh->texels > 0 && mesh->texels < mesh->points) {
      Fail("mesh " + meshName + ": " + std::to_string(mesh->texels) + " texture coordinates for " +
           std::to_string(mesh->points) + " points (one per point is needed)");
    }
    sim::SceneObject& object = node.MeshObject();
    Mesh& out = object.GetMesh();
    out.verts.reserve(mesh->points);
    for (Lib3dsDword i = 0; i < mesh->points; ++i) {
      if (!Finite(mesh->pointL[i].pos, 3)) {
        Fail("mesh " + meshName + ": point " + std::to_string(i) + " is not a finite number");
      }
      out.verts.push_back(Transform(mesh->pointL[i].pos, toLocal));
    }
    std::vector<sim::Material*> used;
    std::unordered_map<sim::Material*, uint16_t> idOf;
    out.faces.resize(mesh->faces);
    for (Lib3dsDword i = 0; i < mesh->faces; ++i) {
      const Lib3dsFace& f = mesh->faceL[i];
      Face& face = out.faces[i];
      for (int k = 0; k < 3; ++k) {
        if (f.points[k] >= mesh->points) {
          Fail("mesh " + meshName + ": face " + std::to_string(i) + " uses point " +
               std::to_string(f.points[k]) + ", but the mesh has " + std::to_string(mesh->points) +
               " points");
        }
        face.v[k] = f.points[k];
      }
      face.smGroup = f.smoothing;
      sim::Material* material = FaceMaterial(f.material);
      auto [it, added] = idOf.emplace(material, static_cast<uint16_t>(used.size()));
      if (added) used.push_back(material);
      face.setMatID(it->second);
    }
    if (mesh->texels > 0) {
      out.tVerts.reserve(mesh->texels);
      for (Lib3dsDword i = 0; i < mesh->texels; ++i) {
        if (!Finite(mesh->texelL[i], 2)) {
          Fail("mesh " + meshName + ": texture coordinate " + std::to_string(i) +
               " is not a finite number");
        }
        out.tVerts.emplace_back(mesh->texelL[i][0], mesh->texelL[i][1], 0.0f);
      }
      out.tvFace.resize(out.faces.size());
      for (size_t i = 0; i < out.faces.size(); ++i) {
        for (int k = 0; k < 3; ++k) out.tvFace[i].t[k] = out.faces[i].v[k];
      }
    }
    node.Material(used.empty() ? DefaultMaterial() : MaterialForFaces(&scene_, &multis_, used));
  }

  // A node placed by its mesh's matrix (no keyframer node shows the mesh).
  void AddMeshNode(Lib3dsMesh* mesh) {
    sim::Node& node = scene_.AddNode(mesh->name);
    node.Transform(ToMatrix3(mesh->matrix));
    if (mesh->object_flags & LIB3DS_OBJECT_HIDDEN) node.Hidden(true);
    SetMesh(node, mesh);
  }

  struct Placed {
    Lib3dsNode* node;
    sim::Node* simNode;
    int lastFrame;
  };

  void ReadKeyframerNodes() {
    // Depth first, in the keyframer's order; an ambient light node is no scene node, and what
    // hangs below it hangs below its parent.
    struct Pending {
      Lib3dsNode* node;
      sim::Node* parent;
    };
    std::vector<Pending> stack;
    auto pushChildren = [&stack](Lib3dsNode* first, sim::Node* parent) {
      std::vector<Lib3dsNode*> siblings;
      for (Lib3dsNode* n = first; n; n = n->next) siblings.push_back(n);
      for (auto it = siblings.rbegin(); it != siblings.rend(); ++it)
        stack.push_back(Pending{*it, parent});
    };
    pushChildren(file_->nodes, nullptr);
    while (!stack.empty()) {
      const Pending p = stack.back();
      stack.pop_back();
      sim::Node* simNode = p.parent;
      if (p.node->type != LIB3DS_AMBIENT_NODE && p.node->type != LIB3DS_UNKNOWN_NODE) {
        simNode = AddKeyframerNode(p.node, p.parent);
        placed_.push_back(Placed{p.node, simNode, LastMovingFrame(p.node)});
      }
      pushChildren(p.node->childs, simNode);
    }
    PlaceNodes();
  }

  sim::Node* AddKeyframerNode(Lib3dsNode* n, sim::Node* parent) {
    std::string name = n->name;
    if (n->type == LIB3DS_OBJECT_NODE && n->data.object.instance[0]) name = n->data.object.instance;
    if (n->type == LIB3DS_TARGET_NODE || n->type == LIB3DS_SPOT_NODE) name += ".Target";
    sim::Node& node = scene_.AddNode(name, parent);
    if (n->flags1 & LIB3DS_HIDDEN) node.Hidden(true);
    switch (n->type) {
      case LIB3DS_OBJECT_NODE: {
        Lib3dsMesh* mesh = std::strcmp(n->name, "$$$DUMMY") == 0
                               ? nullptr
                               : lib3ds_file_mesh_by_name(file_, n->name);
        if (!mesh) {
          node.Helper();
          break;
        }
        shownMeshes_.insert(mesh);
        SetMesh(node, mesh);
        const float* pivot = n->data.object.pivot;
        if (!Finite(pivot, 3))
          Fail("node " + Quoted(name.c_str()) + ": its pivot is not a finite number");
        node.ObjectOffset(Translation(-pivot[0], -pivot[1], -pivot[2]));
        break;
      }
      case LIB3DS_CAMERA_NODE:
        node.SetObject(sim::ObjectKind::Camera);
        break;
      case LIB3DS_LIGHT_NODE:
        node.SetObject(sim::ObjectKind::Light);
        break;
      default:
        node.Helper();
        break;
    }
    return &node;
  }

  // Every node's own transform at frame 0, and for a node that moves, at every frame up to the
  // last at which it moves (its own tracks alone decide its transform relative to its parent).
  void PlaceNodes() {
    // Node by node rather than through lib3ds_file_eval, which recurses down the keyframer tree
    // and runs out of stack on a deep one.
    for (const Placed& p : placed_) {
      if (p.lastFrame != 0) continue;
      EvalOwnTracks(p.node, 0.0f);
      p.simNode->Transform(CheckedLocal(p, 0));
    }
    for (const Placed& p : placed_) {
      for (int frame = 0; frame <= p.lastFrame && p.lastFrame > 0; ++frame) {
        EvalOwnTracks(p.node, static_cast<Lib3dsFloat>(frame));
        p.simNode->Key(frame, CheckedLocal(p, frame));
      }
    }
  }

  static Matrix3 CheckedLocal(const Placed& p, int frame) {
    const Matrix3 local = LocalTransform(p.node);
    if (!Finite(local)) {
      Fail("node " + Quoted(p.simNode->GetName()) + ": its animation gives a transform that is " +
           "not a finite number at frame " + std::to_string(frame));
    }
    return local;
  }

  Lib3dsFile* file_;
  sim::Scene& scene_;
  std::map<std::string, sim::Material*> materials_;
  sim::Material* defaultMaterial_ = nullptr;
  MultiMaterials multis_;
  std::vector<Placed> placed_;
  std::set<Lib3dsMesh*> shownMeshes_;
};

}  // namespace

bool Load3dsSceneBytes(std::string_view bytes, const std::string& displayName, sim::Scene* scene,
                       std::string* error) {
  ChunkFault fault;
  if (!Check3dsChunks(bytes, &fault)) {
    *error = displayName + ": " + fault.message;
    return false;
  }
  MemoryInput input{reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<long>(bytes.size()), 0, 32ull * bytes.size() + (1u << 20)};
  std::unique_ptr<Lib3dsIo, IoDeleter> io(
      lib3ds_io_new(&input, InputError, InputSeek, InputTell, InputRead, InputWrite));
  std::unique_ptr<Lib3dsFile, FileDeleter> file(lib3ds_file_new());
  if (!io || !file) {
    *error = displayName + ": out of memory";
    return false;
  }
  if (!lib3ds_file_read(file.get(), io.get())) {
    *error = displayName +
             ": lib3ds cannot read the file: its chunks are whole, but what they hold "
             "is not what lib3ds expects";
    return false;
  }
  try {
    Converter(file.get(), *scene).Run();
  } catch (const LoadError& e) {
    *error = displayName + ": " + e.message;
    return false;
  }
  return true;
}

bool Load3dsScene(const std::string& path, sim::Scene* scene, std::string* error) {
  std::string bytes;
  if (!ReadWholeFile(path, &bytes, error)) return false;
  return Load3dsSceneBytes(bytes, path, scene, error);
}
