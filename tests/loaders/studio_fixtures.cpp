/*
 * Turns plain in-memory descriptions of a 3D Studio scene into a .3ds file through lib3ds, so that
 * loader tests can run on files of known content. WriteStudioFile builds one Lib3dsFile from
 * materials, then meshes, then nodes, saves it and frees it. Per-face and per-point lists are
 * matched by index, and nodes refer to their parents by index too. StudioCube supplies a
 * ready-made mesh description to put into such a scene.
 */
#include "tests/loaders/studio_fixtures.h"

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/tracks.h>

#include <algorithm>
#include <cstring>

namespace {

// Out of line: inlined, gcc cannot see the size of the records lib3ds allocates.
[[gnu::noinline]] void CopyName(char* out, size_t size, const std::string& name) {
  // One byte is kept for the terminator, so size must be at least 1; a longer name is cut to size
  // - 1 bytes.
  const size_t n = std::min(name.size(), size - 1);
  std::memcpy(out, name.data(), n);
  out[n] = '\0';
}

void AddPositionKeys(Lib3dsLin3Track* track, const std::vector<StudioPositionKey>& keys,
                     std::array<float, 3> fallback) {
  // A track without keys still gets one at frame 0 holding fallback: zeros for a position, ones
  // for a scale, which leaves the size as it is.
  if (keys.empty()) {
    Lib3dsLin3Key* key = lib3ds_lin3_key_new();
    key->tcb.frame = 0;
    for (int i = 0; i < 3; ++i) key->value[i] = fallback[static_cast<size_t>(i)];
    lib3ds_lin3_track_insert(track, key);
    return;
  }
  for (const StudioPositionKey& k : keys) {
    Lib3dsLin3Key* key = lib3ds_lin3_key_new();
    key->tcb.frame = k.frame;
    for (int i = 0; i < 3; ++i) key->value[i] = k.value[static_cast<size_t>(i)];
    lib3ds_lin3_track_insert(track, key);
  }
}

// The type is switched on twice: first to allocate the matching kind of node, then to fill the
// member of node->data that belongs to that kind. Pivot, instance name, rotation, scale and repeat
// are written for objects alone; the other kinds get just their position track.
Lib3dsNode* MakeNode(const StudioNode& n, Lib3dsWord id) {
  Lib3dsNode* node = nullptr;
  switch (n.type) {
    case StudioNodeType::Object:
      node = lib3ds_node_new_object();
      break;
    case StudioNodeType::Camera:
      node = lib3ds_node_new_camera();
      break;
    case StudioNodeType::Target:
      node = lib3ds_node_new_target();
      break;
    case StudioNodeType::Light:
      node = lib3ds_node_new_light();
      break;
  }
  CopyName(node->name, sizeof node->name, n.name);
  node->node_id = id;
  // A parent index works directly as a node id because WriteStudioFile numbers nodes by their
  // place in the list; any negative value means no parent.
  node->parent_id = n.parent < 0 ? LIB3DS_NO_PARENT : static_cast<Lib3dsWord>(n.parent);
  switch (n.type) {
    case StudioNodeType::Object: {
      Lib3dsObjectData& d = node->data.object;
      CopyName(d.instance, sizeof d.instance, n.instance);
      for (int i = 0; i < 3; ++i) d.pivot[i] = n.pivot[static_cast<size_t>(i)];
      AddPositionKeys(&d.pos_track, n.position, {0, 0, 0});
      if (n.repeat) d.pos_track.flags |= LIB3DS_REPEAT;
      if (n.rotation.empty()) {
        Lib3dsQuatKey* key = lib3ds_quat_key_new();
        key->tcb.frame = 0;
        // A zero angle is no rotation, but the axis still needs a direction, so z is given.
        key->axis[2] = 1.0f;
        key->angle = 0.0f;
        lib3ds_quat_track_insert(&d.rot_track, key);
      }
      for (const StudioRotationKey& k : n.rotation) {
        Lib3dsQuatKey* key = lib3ds_quat_key_new();
        key->tcb.frame = k.frame;
        for (int i = 0; i < 3; ++i) key->axis[i] = k.axis[static_cast<size_t>(i)];
        key->angle = k.angle;
        lib3ds_quat_track_insert(&d.rot_track, key);
      }
      AddPositionKeys(&d.scl_track, n.scale, {1, 1, 1});
      break;
    }
    case StudioNodeType::Camera:
      AddPositionKeys(&node->data.camera.pos_track, n.position, {0, 0, 0});
      break;
    case StudioNodeType::Target:
      AddPositionKeys(&node->data.target.pos_track, n.position, {0, 0, 0});
      break;
    case StudioNodeType::Light:
      AddPositionKeys(&node->data.light.pos_track, n.position, {0, 0, 0});
      break;
  }
  return node;
}

void SetMap(Lib3dsTextureMap& map, const std::string& name) {
  CopyName(map.name, sizeof map.name, name);
  // A map without a name keeps the percentage lib3ds gave it; a named one is set to full strength.
  if (!name.empty()) map.percent = 1.0f;
}

}  // namespace

bool WriteStudioFile(const StudioFile& in, const std::string& path) {
  Lib3dsFile* file = lib3ds_file_new();
  file->frames = in.frames;
  file->segment_from = 0;
  file->segment_to = in.frames;
  for (const StudioMaterial& m : in.materials) {
    Lib3dsMaterial* material = lib3ds_material_new();
    CopyName(material->name, sizeof material->name, m.name);
    for (int i = 0; i < 3; ++i) material->diffuse[i] = m.diffuse[static_cast<size_t>(i)];
    material->transparency = m.transparency;
    material->shininess = m.shininess;
    SetMap(material->texture1_map, m.texture);
    SetMap(material->specular_map, m.specular);
    SetMap(material->opacity_map, m.opacity);
    SetMap(material->reflection_map, m.reflection);
    lib3ds_file_insert_material(file, material);
  }
  for (const StudioMesh& m : in.meshes) {
    Lib3dsMesh* mesh = lib3ds_mesh_new(m.name.c_str());
    for (int i = 0; i < 4; ++i) {
      // Three values of each row are set; the fourth column stays as lib3ds_mesh_new left it.
      for (int j = 0; j < 3; ++j)
        mesh->matrix[i][j] = m.matrix[static_cast<size_t>(i)][static_cast<size_t>(j)];
    }
    lib3ds_mesh_new_point_list(mesh, static_cast<Lib3dsDword>(m.points.size()));
    for (size_t i = 0; i < m.points.size(); ++i) {
      for (int k = 0; k < 3; ++k) mesh->pointL[i].pos[k] = m.points[i][static_cast<size_t>(k)];
    }
    if (!m.texels.empty()) {
      lib3ds_mesh_new_texel_list(mesh, static_cast<Lib3dsDword>(m.texels.size()));
      for (size_t i = 0; i < m.texels.size(); ++i) {
        mesh->texelL[i][0] = m.texels[i][0];
        mesh->texelL[i][1] = m.texels[i][1];
      }
    }
    lib3ds_mesh_new_face_list(mesh, static_cast<Lib3dsDword>(m.faces.size()));
    for (size_t i = 0; i < m.faces.size(); ++i) {
      Lib3dsFace& face = mesh->faceL[i];
      for (int k = 0; k < 3; ++k)
        face.points[k] = static_cast<Lib3dsWord>(m.faces[i][static_cast<size_t>(k)]);
      face.flags = 7;
      // A face past the end of the smoothing list gets 0, which is no group.
      face.smoothing = i < m.smoothing.size() ? m.smoothing[i] : 0;
      if (i < m.faceMaterials.size())
        CopyName(face.material, sizeof face.material, m.faceMaterials[i]);
    }
    lib3ds_file_insert_mesh(file, mesh);
  }
  for (size_t i = 0; i < in.nodes.size(); ++i) {
    // The id is the node's index, which is what parent refers to.
    lib3ds_file_insert_node(file, MakeNode(in.nodes[i], static_cast<Lib3dsWord>(i)));
  }
  // The result is taken before the file is freed, and freeing it also releases the materials,
  // meshes and nodes inserted above.
  const bool saved = lib3ds_file_save(file, path.c_str()) == LIB3DS_TRUE;
  lib3ds_file_free(file);
  return saved;
}

StudioMesh StudioCube(const std::string& name, const std::string& material) {
  StudioMesh mesh;
  mesh.name = name;
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the coordinates: bit 0 is x, bit 1 is y, bit 2 is z. Point 5 (binary
    // 101) is therefore (1, 0, 1).
    mesh.points.push_back({(i & 1) ? 1.0f : 0.0f, (i & 2) ? 1.0f : 0.0f, (i & 4) ? 1.0f : 0.0f});
  }
  // Corners run counterclockwise seen from outside, so normals point outward: 0, 2, 3 lie on z = 0
  // and give (0, 0, -1).
  const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (int s = 0; s < 6; ++s) {
    // Both triangles share the diagonal from the side's first corner to its third, which keeps the
    // winding.
    mesh.faces.push_back({sides[s][0], sides[s][1], sides[s][2]});
    mesh.faces.push_back({sides[s][0], sides[s][2], sides[s][3]});
    // Two equal words, one per triangle, keep this list in step with faces. Side 2 gets 1 << 2 =
    // 4, a bit no other side has, so every cube edge stays hard.
    mesh.smoothing.insert(mesh.smoothing.end(), {1u << s, 1u << s});
  }
  if (!material.empty()) mesh.faceMaterials.assign(mesh.faces.size(), material);
  return mesh;
}
