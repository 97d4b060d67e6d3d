/*
 * Turns a loaded scene and its notes into one flat byte record, and builds them again from such a
 * record. The record carries no field tags, so whatever one side writes the other must read in the
 * same order and width, and a change to either needs its twin changed too. Pointers cross as
 * positions in the material and node lists, with -1 for none, which is why materials are read
 * before nodes and nodes before the notes that name them. A bad value found at any depth of the
 * reading throws Malformed, and ReadSceneLoad turns that into its result and message.
 */
#include "loaders/scene_wire.h"

#include <unordered_map>

#include "sandbox/wire.h"

namespace {

constexpr uint32_t kMagic = 0x4C435356;  // "VSCL"

// These structs go to the writer whole, so their memory layout is part of the record. The sizes
// leave no room for padding: of a TransformKey's 52 bytes, 48 are its Matrix3 and 4 its frame. A
// change of size stops the build here.
static_assert(sizeof(Point3) == 12 && sizeof(Face) == 20 && sizeof(TVFace) == 12);
static_assert(sizeof(Matrix3) == 48 && sizeof(sim::TransformKey) == 52);

// The byte that stands for each map channel. The numbers are part of the record, so both sides
// must agree on them.
enum : uint8_t { kNoMap = 0, kBitmapMap = 1, kProceduralMap = 2 };

void WriteStats(WireWriter& w, const SmoothingStats& s) {
  w.Value<int32_t>(s.regions);
  w.Value<int32_t>(s.bitsUsed);
  w.Value<int64_t>(s.edges);
  w.Value<int64_t>(s.edgesNotKept);
  w.Value<int64_t>(s.smoothEdgesCut);
  w.Value<int64_t>(s.blendedMeetings);
  w.Value<int64_t>(s.positionsApart);
  w.Value<uint8_t>(s.fromFaceAngles);
}

SmoothingStats ReadStats(WireReader& r) {
  SmoothingStats s;
  s.regions = r.Value<int32_t>();
  s.bitsUsed = r.Value<int32_t>();
  s.edges = r.Value<int64_t>();
  s.edgesNotKept = r.Value<int64_t>();
  s.smoothEdgesCut = r.Value<int64_t>();
  s.blendedMeetings = r.Value<int64_t>();
  s.positionsApart = r.Value<int64_t>();
  s.fromFaceAngles = r.Value<uint8_t>() != 0;
  return s;
}

void WriteTexts(WireWriter& w, const std::vector<std::string>& texts) {
  w.Value<uint64_t>(texts.size());
  for (const std::string& t : texts) w.Text(t);
}

std::vector<std::string> ReadTexts(WireReader& r) {
  // Eight bytes is the least a text takes, since it starts with its 64-bit length even when empty.
  std::vector<std::string> texts(r.Count(sizeof(uint64_t)));
  for (std::string& t : texts) t = r.Text();
  return texts;
}

void WriteMesh(WireWriter& w, const Mesh& mesh) {
  w.Array(mesh.verts);
  w.Array(mesh.faces);
  w.Array(mesh.tVerts);
  w.Array(mesh.tvFace);
  w.Array(mesh.vertCol);
  w.Array(mesh.vcFace);
}

// Every corner index in range of what it indexes, and one corner list per face where there
// are texture or colour vertices.
bool MeshInRange(const Mesh& mesh) {
  // The indices are unsigned, so the upper bound is the only one to test; a mesh with faces but no
  // vertices fails at its first corner.
  for (const Face& f : mesh.faces) {
    for (uint32_t v : f.v) {
      if (v >= mesh.verts.size()) return false;
    }
  }
  auto corners = [&](const std::vector<Point3>& values, const std::vector<TVFace>& faces) {
    // Corner lists without values are refused too. With values, faces[i] belongs to mesh.faces[i],
    // so a mesh of 12 faces needs exactly 12 lists.
    if (values.empty()) return faces.empty();
    if (faces.size() != mesh.faces.size()) return false;
    for (const TVFace& f : faces) {
      for (uint32_t t : f.t) {
        if (t >= values.size()) return false;
      }
    }
    return true;
  };
  return corners(mesh.tVerts, mesh.tvFace) && corners(mesh.vertCol, mesh.vcFace);
}

// Carries a message from the nested read functions straight to the catch in ReadSceneLoad, so that
// they need no error returns.
struct Malformed {
  std::string what;
};

[[noreturn]] void Refuse(const std::string& what) { throw Malformed{what}; }

// An index that is -1 (none) or below count.
bool IndexOrNone(int64_t index, size_t count) {
  // The count is made signed so that -1 compares as less than it. With a count of 0 only -1
  // passes.
  return index >= -1 && index < static_cast<int64_t>(count);
}

void ReadMaps(WireReader& r, sim::Material* m) {
  // The number of channels is not in the record: both sides must be built with the same
  // NUM_MAP_CHANNELS, or every later field is read from the wrong place.
  for (int channel = 0; channel < NUM_MAP_CHANNELS; ++channel) {
    const uint8_t kind = r.Value<uint8_t>();
    // The writer puts no name after this kind, so reading one here would eat the next channel's
    // bytes.
    if (kind == kNoMap) continue;
    const std::string name = r.Text();
    if (kind == kBitmapMap) {
      m->Map(channel, name);
    } else if (kind == kProceduralMap) {
      m->ProceduralMap(channel, name);
    } else {
      Refuse("a map of unknown kind");
    }
  }
}

std::vector<sim::Material*> ReadMaterials(WireReader& r, sim::Scene* scene) {
  std::vector<sim::Material*> materials(r.Count(1));
  for (sim::Material*& m : materials) {
    m = &scene->AddMaterial(r.Text());
    // Declarators are evaluated left to right. Three reads written as arguments of one call could
    // run in any order and swap the colours.
    const float red = r.Value<float>(), green = r.Value<float>(), blue = r.Value<float>();
    m->Diffuse(red, green, blue);
    m->Transparency(r.Value<float>());
    m->SpecularPower(r.Value<float>());
    ReadMaps(r, m);
  }
  return materials;
}

// Sub-materials may name materials made after them, so they follow all the materials.
void ReadSubMaterials(WireReader& r, const std::vector<sim::Material*>& materials) {
  // There is one slot list per material, in the order of the materials, and a material without
  // slots still has its count of 0 in the record.
  for (sim::Material* m : materials) {
    const uint64_t count = r.Count(sizeof(int32_t));
    if (count == 0) continue;
    m->SubMaterialCount(static_cast<int>(count));
    for (uint64_t i = 0; i < count; ++i) {
      const int32_t sub = r.Value<int32_t>();
      if (!IndexOrNone(sub, materials.size())) Refuse("a sub-material out of range");
      m->SubMaterial(static_cast<int>(i), sub < 0 ? nullptr : materials[size_t(sub)]);
    }
  }
}

void ReadMesh(WireReader& r, const std::string& nodeName, Mesh* mesh) {
  mesh->verts = r.Array<Point3>();
  mesh->faces = r.Array<Face>();
  mesh->tVerts = r.Array<Point3>();
  mesh->tvFace = r.Array<TVFace>();
  mesh->vertCol = r.Array<Point3>();
  mesh->vcFace = r.Array<TVFace>();
  // Once a read has failed the arrays may be incomplete, so an index is not blamed here;
  // ReadSceneLoad reports the short record at the end.
  if (r.Ok() && !MeshInRange(*mesh)) Refuse("node \"" + nodeName + "\": a mesh index out of range");
}

std::vector<sim::Node*> ReadNodes(WireReader& r, sim::Scene* scene,
                                  const std::vector<sim::Material*>& materials) {
  std::vector<sim::Node*> nodes(r.Count(1));
  for (size_t i = 0; i < nodes.size(); ++i) {
    const std::string name = r.Text();
    const int32_t parent = r.Value<int32_t>();
    // Depth first: a parent comes before its children.
    if (!IndexOrNone(parent, i)) Refuse("a parent out of range");
    // The check above used i as the count, so this slot is already filled: node 3 may name 0, 1 or
    // 2, and node 0 can only be a root.
    sim::Node& node = scene->AddNode(name, parent < 0 ? nullptr : nodes[size_t(parent)]);
    nodes[i] = &node;
    const uint8_t kind = r.Value<uint8_t>();
    // Relies on Shape being the last ObjectKind; a kind added after it would be refused until this
    // bound moves.
    if (kind > static_cast<uint8_t>(sim::ObjectKind::Shape)) Refuse("an object of unknown kind");
    sim::SceneObject& object = node.SetObject(static_cast<sim::ObjectKind>(kind));
    object.Renderable(r.Value<uint8_t>() != 0);
    // Mesh arrays are in the record for this kind alone, under the same condition as in
    // WriteSceneLoad.
    if (object.Kind() == sim::ObjectKind::Mesh) ReadMesh(r, name, &object.GetMesh());
    const int32_t material = r.Value<int32_t>();
    if (!IndexOrNone(material, materials.size())) Refuse("a material out of range");
    if (material >= 0) node.Material(materials[size_t(material)]);
    node.Transform(r.Value<Matrix3>());
    for (const sim::TransformKey& key : r.Array<sim::TransformKey>())
      node.Key(key.frame, key.local);
  }
  return nodes;
}

void ReadSmoothingNotes(WireReader& r, const std::vector<sim::Node*>& nodes, SceneNotes* notes) {
  notes->smoothing.resize(r.Count(1));
  for (NodeSmoothingNote& n : notes->smoothing) {
    n.node = r.Text();
    const int32_t index = r.Value<int32_t>();
    if (!IndexOrNone(index, nodes.size())) Refuse("a smoothing note's node out of range");
    // The note points at the rebuilt node in the new scene, which must outlive any use of this
    // pointer.
    n.sceneNode = index < 0 ? nullptr : nodes[size_t(index)];
    n.stats = ReadStats(r);
    n.cornerNormals = r.Array<Point3>();
  }
}

// Each image one of the names the notes list, of at most kLargestEmbeddedImage bytes.
void ReadEmbeddedImages(WireReader& r, SceneNotes* notes) {
  notes->embeddedImages.resize(r.Count(2 * sizeof(uint64_t)));
  for (EmbeddedImage& image : notes->embeddedImages) {
    image.name = r.Text();
    // Looks the name up in the notes read so far, so embeddedTextures must be filled before the
    // images are read.
    if (r.Ok() && !IsEmbeddedTexture(*notes, image.name))
      Refuse("an embedded image of a name the scene does not use");
    // Looks at the length that starts the next text without consuming it, so that an oversized
    // image is refused before its bytes are copied.
    if (r.Ok() && r.Peek<uint64_t>() > kLargestEmbeddedImage)
      Refuse("an embedded image over " + std::to_string(kLargestEmbeddedImage >> 20) + " MiB");
    image.bytes = r.Text();
  }
}

void ReadScene(WireReader& r, sim::Scene* scene, SceneNotes* notes) {
  scene->SetTicksPerFrame(r.Value<int32_t>());
  if (scene->TicksPerFrame() < 1) Refuse("ticks per frame below 1");
  const std::vector<sim::Material*> materials = ReadMaterials(r, scene);
  ReadSubMaterials(r, materials);
  const std::vector<sim::Node*> nodes = ReadNodes(r, scene, materials);
  notes->upAxis = r.Text();
  notes->animation = r.Text();
  ReadSmoothingNotes(r, nodes, notes);
  notes->embeddedTextures = ReadTexts(r);
  notes->skinnedNodes = ReadTexts(r);
  notes->remarks = ReadTexts(r);
  notes->openedFiles = ReadTexts(r);
  ReadEmbeddedImages(r, notes);
}

}  // namespace

std::string WriteSceneLoad(bool loaded, const std::string& error, sim::Scene& scene,
                           const SceneNotes& notes) {
  WireWriter w;
  w.Value<uint32_t>(kMagic);
  w.Value<uint8_t>(loaded);
  // A refusal holds just the message and the opened files; the scene is not looked at.
  if (!loaded) {
    w.Text(error);
    WriteTexts(w, notes.openedFiles);
    return std::move(w.Bytes());
  }
  w.Value<int32_t>(scene.TicksPerFrame());
  std::unordered_map<const Mtl*, int32_t> materialIndex;
  const auto& materials = scene.Materials();
  for (size_t i = 0; i < materials.size(); ++i) materialIndex[materials[i].get()] = int32_t(i);
  // A material that is not in the scene's own list is written as -1, just like no material.
  auto indexOf = [&](Mtl* m) -> int32_t {
    if (!m) return -1;
    auto it = materialIndex.find(m);
    return it == materialIndex.end() ? -1 : it->second;
  };
  w.Value<uint64_t>(materials.size());
  for (const auto& m : materials) {
    w.Text(m->Name());
    const Color diffuse = m->GetDiffuse();
    w.Value<float>(diffuse.r);
    w.Value<float>(diffuse.g);
    w.Value<float>(diffuse.b);
    w.Value<float>(m->GetXParency());
    w.Value<float>(m->GetSpecularPower());
    for (int channel = 0; channel < NUM_MAP_CHANNELS; ++channel) {
      // The cast is unchecked: every map in the scene must be a sim::TextureMap.
      auto* map = static_cast<sim::TextureMap*>(m->GetSubTexmap(channel));
      if (!map) {
        w.Value<uint8_t>(kNoMap);
      } else if (map->IsProcedural()) {
        w.Value<uint8_t>(kProceduralMap);
        w.Text(map->ProceduralName());
      } else {
        w.Value<uint8_t>(kBitmapMap);
        w.Text(map->GetMapName());
      }
    }
  }
  // A second pass, because a slot may name a material that comes later in the list.
  for (const auto& m : materials) {
    w.Value<uint64_t>(static_cast<uint64_t>(m->NumSubMtls()));
    for (int i = 0; i < m->NumSubMtls(); ++i) w.Value<int32_t>(indexOf(m->GetSubMtl(i)));
  }
  // Parents must come before their children in this list, or ReadNodes refuses the record.
  const std::vector<sim::Node*> nodes = scene.AllNodes();
  std::unordered_map<const sim::Node*, int32_t> nodeIndex;
  for (size_t i = 0; i < nodes.size(); ++i) nodeIndex[nodes[i]] = int32_t(i);
  w.Value<uint64_t>(nodes.size());
  for (sim::Node* node : nodes) {
    w.Text(node->Name());
    // A parent that is not in the list, as for a top node, is not found and becomes -1.
    auto parent = nodeIndex.find(node->Parent());
    w.Value<int32_t>(parent == nodeIndex.end() ? -1 : parent->second);
    sim::SceneObject* object = node->BaseObject();
    // A node without an object is written as a renderable Helper, so the reader gives it an object
    // of that kind.
    const auto kind = object ? object->Kind() : sim::ObjectKind::Helper;
    w.Value<uint8_t>(static_cast<uint8_t>(kind));
    w.Value<uint8_t>(object ? object->IsRenderable() != 0 : 1);
    if (kind == sim::ObjectKind::Mesh) WriteMesh(w, object->GetMesh());
    w.Value<int32_t>(indexOf(node->GetMtl()));
    w.Value<Matrix3>(node->FixedTransform());
    w.Array(node->Keys());
  }
  w.Text(notes.upAxis);
  w.Text(notes.animation);
  w.Value<uint64_t>(notes.smoothing.size());
  for (const NodeSmoothingNote& n : notes.smoothing) {
    w.Text(n.node);
    // A note without a scene node is not found in the map and is written as -1.
    auto at = nodeIndex.find(n.sceneNode);
    w.Value<int32_t>(at == nodeIndex.end() ? -1 : at->second);
    WriteStats(w, n.stats);
    w.Array(n.cornerNormals);
  }
  WriteTexts(w, notes.embeddedTextures);
  WriteTexts(w, notes.skinnedNodes);
  WriteTexts(w, notes.remarks);
  WriteTexts(w, notes.openedFiles);
  w.Value<uint64_t>(notes.embeddedImages.size());
  // The reader refuses the whole record if a name is not among embeddedTextures or the bytes
  // exceed kLargestEmbeddedImage.
  for (const EmbeddedImage& image : notes.embeddedImages) {
    w.Text(image.name);
    w.Text(image.bytes);
  }
  return std::move(w.Bytes());
}

SceneLoadRead ReadSceneLoad(std::string_view bytes, sim::Scene* scene, SceneNotes* notes,
                            std::string* error) {
  WireReader r(bytes);
  if (r.Value<uint32_t>() != kMagic) {
    *error = "not a scene record";
    return SceneLoadRead::Malformed;
  }
  const uint8_t loaded = r.Value<uint8_t>();
  if (!loaded) {
    *error = r.Text();
    // Kept aside until the record proves to end exactly here, so that a malformed refusal leaves
    // the caller's notes untouched.
    std::vector<std::string> opened = ReadTexts(r);
    if (r.AtEnd()) {
      if (notes != nullptr) notes->openedFiles = std::move(opened);
      return SceneLoadRead::Refused;
    }
    *error = "a refusal record of the wrong length";
    return SceneLoadRead::Malformed;
  }
  // Stands in when the caller wants no notes: they must still be read, both to reach the end of
  // the record and to check image names against them.
  SceneNotes ignored;
  try {
    ReadScene(r, scene, notes ? notes : &ignored);
  } catch (const Malformed& m) {
    *error = m.what;
    // The scene may be partly built by now, as nothing added before the throw is taken back.
    return SceneLoadRead::Malformed;
  }
  // Checked after everything is read, since both leftover bytes and a record cut short mean that
  // the two sides disagree.
  if (!r.AtEnd()) {
    *error = r.Ok() ? "bytes after the scene" : "the record ends early";
    return SceneLoadRead::Malformed;
  }
  return SceneLoadRead::Loaded;
}
