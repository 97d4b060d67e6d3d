#pragma once
// Simulator face: the scene the host holds, and a small way to build one.
//
//   sim::Scene scene;
//   sim::Material& wood =
//       scene.AddMaterial("Wood").Diffuse(0.8f, 0.6f, 0.4f).Map(ID_DI, "C:\\maps\\wood.bmp");
//   sim::Node& box = scene.AddNode("Box01").Translate(10, 20, 30).Material(&wood);
//   box.MeshObject().Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).Faces({{0, 1, 2}});
//   scene.AddNode("Lid", &box).Translate(0, 0, 5).Helper();
//
// Everything the scene hands out (nodes, objects, materials, maps) lives as long as the scene.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_export.h"
#include "host/scene.h"

namespace sim {

class Node;

// A texture map: a bitmap file, or a procedural map that has none.
class HOST_API TextureMap : public BitmapTex {
 public:
  TextureMap(std::string path, bool procedural, std::string proceduralName);
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  Class_ID ClassID() override;  // (BMTEX_CLASS_ID, 0) for a bitmap; a noise map's otherwise
  const char* GetMapName() override { return path_.c_str(); }
  bool IsProcedural() const { return procedural_; }
  const std::string& ProceduralName() const { return proceduralName_; }

 private:
  std::string path_;
  bool procedural_;
  std::string proceduralName_;
};

// A standard material, or a multi-material when it has sub-material slots.
class HOST_API Material : public Mtl {
 public:
  explicit Material(std::string name);
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
  Class_ID ClassID() override;  // (DMTL_CLASS_ID, 0), or (MULTI_CLASS_ID, 0) with slots
  int NumSubMtls() override { return static_cast<int>(subs_.size()); }
  Mtl* GetSubMtl(int i) override;
  Texmap* GetSubTexmap(int channel) override;
  Color GetDiffuse() override { return diffuse_; }
  float GetXParency() override { return transparency_; }
  float GetSpecularPower() override { return specularPower_; }

  const std::string& Name() const { return name_; }
  Material& Diffuse(float r, float g, float b);
  Material& Transparency(float t);
  Material& SpecularPower(float p);
  // A bitmap map on channel 0 to 11 (replaces one there).
  Material& Map(int channel, const std::string& bitmapPath);
  // A procedural map (no bitmap file) on channel 0 to 11.
  Material& ProceduralMap(int channel, const std::string& name);
  // Makes this a multi-material of count slots, all missing.
  Material& SubMaterialCount(int count);
  // Puts sub (null: missing) in slot i, growing the slots as needed.
  Material& SubMaterial(int i, Material* sub);

 private:
  std::string name_;
  Color diffuse_;
  float transparency_ = 0.0f;
  float specularPower_ = 0.0f;
  std::unique_ptr<TextureMap> maps_[NUM_MAP_CHANNELS];
  std::vector<Material*> subs_;
};

class HOST_API SimModifier : public Modifier {
 public:
  SimModifier(std::string name, Class_ID cls) : name_(std::move(name)), cls_(cls) {}
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
  Class_ID ClassID() override { return cls_; }
  CStr GetName() override { return CStr(name_.c_str()); }

 private:
  std::string name_;
  Class_ID cls_;
};

enum class ObjectKind { Mesh, Geometry, Camera, Light, Helper, Shape };

// A base object of one kind. A Mesh object is a triangle-mesh object and converts to itself;
// no other kind converts to a triangle mesh.
class HOST_API SceneObject : public TriObject {
 public:
  explicit SceneObject(ObjectKind kind);
  SClass_ID SuperClassID() override;
  Class_ID ClassID() override;
  int IsRenderable() override;
  int CanConvertToType(Class_ID cls) override;
  Object* ConvertToType(TimeValue t, Class_ID cls) override;
  Mesh& GetMesh() override { return mesh_; }

  ObjectKind Kind() const { return kind_; }
  SceneObject& Renderable(bool renderable);
  SceneObject& OverrideClassID(Class_ID cls);
  // Mesh data (meaningful for ObjectKind::Mesh). Faces get smoothing word 0 and material ID 0
  // unless Smoothing / MaterialIds set them.
  SceneObject& Verts(const std::vector<Point3>& verts);
  SceneObject& Faces(const std::vector<std::vector<uint32_t>>& faces);
  SceneObject& Smoothing(const std::vector<uint32_t>& words);
  SceneObject& MaterialIds(const std::vector<uint16_t>& ids);
  SceneObject& TVerts(const std::vector<Point3>& tverts,
                      const std::vector<std::vector<uint32_t>>& tvFaces);
  SceneObject& CVerts(const std::vector<Point3>& cverts,
                      const std::vector<std::vector<uint32_t>>& cvFaces);

 private:
  ObjectKind kind_;
  bool renderable_ = true;
  std::optional<Class_ID> classOverride_;
  Mesh mesh_;
};

// A base object under a modifier stack. It is not itself convertible; evaluating the node gives
// the base object.
class HOST_API DerivedObject : public IDerivedObject {
 public:
  explicit DerivedObject(SceneObject* base) : base_(base) {}
  SClass_ID SuperClassID() override { return GEN_DERIVOB_CLASS_ID; }
  // A class ID of the stand-in's own, shared with no material or object class.
  Class_ID ClassID() override { return Class_ID(0x4F52564C, 0x44455256); }
  int IsRenderable() override { return base_->IsRenderable(); }
  int CanConvertToType(Class_ID) override { return 0; }
  Object* ConvertToType(TimeValue, Class_ID) override { return nullptr; }
  int NumModifiers() override { return static_cast<int>(modifiers_.size()); }
  Modifier* GetModifier(int i) override;
  Object* GetObjRef() override { return base_; }
  void AddModifier(std::unique_ptr<SimModifier> m) { modifiers_.push_back(std::move(m)); }
  // The object the stack modifies from now on (borrowed; never null).
  void SetBase(SceneObject* base) { base_ = base; }

 private:
  SceneObject* base_;
  std::vector<std::unique_ptr<SimModifier>> modifiers_;
};

struct TransformKey {
  int frame;
  Matrix3 local;
};

// A node's local transform worked out from animation tracks at the time asked, as a host's
// controllers do: what a loader of an animated format keeps instead of a matrix per frame.
class HOST_API TransformController {
 public:
  virtual ~TransformController() = default;
  // The local transform at scene frame frame (ticks / ticks per frame; between frames too).
  virtual Matrix3 LocalAt(double frame) const = 0;
  // The keys the controller keeps in all its tracks.
  virtual std::size_t KeyCount() const = 0;
};

class Scene;

// A scene node. Its local transform (relative to the parent) is fixed, or keyed: between two
// keys the element-by-element linear interpolation, before the first the first, after the last
// the last (frame F is at F * the scene's ticks per frame). World = local * parent's world; the
// scene root's world is the identity. The scene root has no object; every other node has one.
class HOST_API Node : public INode {
 public:
  Node(Scene* scene, Node* parent, std::string name);
  SClass_ID SuperClassID() override { return BASENODE_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x1, 0); }
  const char* GetName() override { return name_.c_str(); }
  INode* GetParentNode() override { return parent_; }
  int IsRootNode() override { return parent_ == nullptr; }
  int NumberOfChildren() override { return static_cast<int>(children_.size()); }
  INode* GetChildNode(int i) override;
  Matrix3 GetNodeTM(TimeValue t) override;
  Matrix3 GetObjectTM(TimeValue t) override;
  Object* GetObjectRef() override;
  ObjectState EvalWorldState(TimeValue t, BOOL evalHidden = TRUE) override;
  Mtl* GetMtl() override { return material_; }

  const std::string& Name() const { return name_; }
  Node* Parent() const { return parent_; }
  const std::vector<Node*>& Children() const { return children_; }
  // Local transform at time t.
  Matrix3 LocalTM(TimeValue t) const;
  // Keys the node keeps: its own, or its controller's.
  std::size_t KeyCount() const;
  // The fixed local transform, and the node's own keys (empty: none; a controller keeps its
  // own), as set; the object offset.
  const Matrix3& FixedTransform() const { return local_; }
  const std::vector<TransformKey>& Keys() const { return keys_; }
  const Matrix3& ObjectOffsetTM() const { return offset_; }

  // A fixed local transform (drops any keys).
  Node& Transform(const Matrix3& local);
  Node& Translate(float x, float y, float z);  // local transform = translation only
  // A key; once a node has keys they replace the fixed transform. Kept in frame order; a key
  // at a frame that already has one replaces it.
  Node& Key(int frame, const Matrix3& local);
  // A controller that gives the local transform from now on (drops keys and fixed transform).
  Node& Controller(std::unique_ptr<TransformController> controller);
  Node& ObjectOffset(const Matrix3& offset);
  Node& Material(Mtl* material);
  // A hidden node evaluates to no object unless EvalWorldState is asked for hidden nodes too.
  Node& Hidden(bool hidden);
  // Gives the node a new base object of the kind (replacing any) and answers it.
  SceneObject& SetObject(ObjectKind kind);
  SceneObject& MeshObject() { return SetObject(ObjectKind::Mesh); }
  Node& Helper() {
    SetObject(ObjectKind::Helper);
    return *this;
  }
  SceneObject* BaseObject() { return object_.get(); }
  // From time t (ticks) on, EvalWorldState gives a new object of the kind (answered) instead of
  // the base object, which GetObjectRef keeps; a later call replaces the earlier one.
  SceneObject& SetObjectFrom(TimeValue t, ObjectKind kind);
  // Puts a modifier on top of the node's stack (the object reference becomes a derived object).
  Node& AddModifier(const std::string& name, Class_ID cls);
  void AddChild(Node* child) { children_.push_back(child); }

 private:
  Scene* scene_;
  Node* parent_;
  std::string name_;
  // World transform at one time, valid while the scene's transforms stay as they were: a host
  // caches them per time, so a node below a long chain does not climb it again.
  struct WorldCache {
    bool valid = false;
    TimeValue time = 0;
    uint64_t generation = 0;
    Matrix3 world;
  };
  bool CachedAt(TimeValue t) const;

  Matrix3 local_;
  std::vector<TransformKey> keys_;
  std::unique_ptr<TransformController> controller_;
  mutable WorldCache cache_;
  Matrix3 offset_;
  Mtl* material_ = nullptr;
  bool hidden_ = false;
  std::unique_ptr<SceneObject> object_;
  std::unique_ptr<DerivedObject> derived_;
  TimeValue evaluatedFrom_ = 0;
  std::unique_ptr<SceneObject> evaluatedLater_;  // null: the base object at all times
  // Objects the node no longer references; kept, since what the scene handed out lives as
  // long as the scene.
  std::vector<std::unique_ptr<SceneObject>> replaced_;
  std::vector<Node*> children_;
};

class HOST_API Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Node* Root() { return root_.get(); }
  int TicksPerFrame() const { return ticksPerFrame_; }
  void SetTicksPerFrame(int ticks) {
    ticksPerFrame_ = ticks;
    TransformsChanged();
  }

  // A new node, child of parent (null: the scene root; otherwise a node of this scene), after
  // the parent's other children. A new node is a helper until it is given an object.
  Node& AddNode(const std::string& name, Node* parent = nullptr);
  Material& AddMaterial(const std::string& name);
  // The first node of that name in depth-first child order, or null.
  Node* FindNode(const std::string& name);
  Material* FindMaterial(const std::string& name);
  // Every node below the root, depth first, in child order.
  std::vector<Node*> AllNodes();
  const std::vector<std::unique_ptr<Material>>& Materials() const { return materials_; }

  // Counts every evaluation of a node's local transform, so that tests can tell how much work
  // world transforms take.
  uint64_t LocalEvaluations() const { return localEvaluations_; }
  // Called whenever a transform of the scene changes: cached world transforms are stale.
  void TransformsChanged() { ++generation_; }
  uint64_t Generation() const { return generation_; }
  void CountLocalEvaluation() const { ++localEvaluations_; }

 private:
  uint64_t generation_ = 1;
  mutable uint64_t localEvaluations_ = 0;
  int ticksPerFrame_ = 160;
  std::unique_ptr<Node> root_;
  std::vector<std::unique_ptr<Node>> nodes_;
  std::vector<std::unique_ptr<Material>> materials_;
};

// The scene that GetTicksPerFrame and the viewports answer from (null: none). A new Scene
// becomes current when none is, a HostApp makes its scene current, and a Scene that is
// destroyed stops being current.
HOST_API void SetCurrentScene(Scene* scene);
HOST_API Scene* CurrentScene();

}  // namespace sim
