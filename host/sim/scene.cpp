// The scene the stand-in holds: nodes with their transforms over time, objects and their
// conversion, materials and texture maps.

#include "host/sim/scene.h"

#include <algorithm>

namespace sim {

namespace {

// Borrowed, never owned. The Scene destructor clears it when it points at that scene, so it is not
// left dangling.
Scene* gCurrentScene = nullptr;

constexpr Class_ID kMeshClass(TRIOBJ_CLASS_ID, 0);
constexpr uint32_t kGeometryClassA = 0x11;     // a parametric sphere
constexpr uint32_t kProceduralClassA = 0x234;  // a noise map

// Blends all twelve elements separately, so a blend of two rotations is in general not a rotation
// itself. The sum is done in double and narrowed once: from 10 to 20 at s = 0.25 gives 12.5.
Matrix3 Interpolate(const Matrix3& a, const Matrix3& b, double s) {
  Matrix3 m;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) {
      const double from = a.rows[i][j];
      const double to = b.rows[i][j];
      m.rows[i][j] = static_cast<float>(from + (to - from) * s);
    }
  }
  return m;
}

}  // namespace

// ---- Texture maps and materials ----

TextureMap::TextureMap(std::string path, bool procedural, std::string proceduralName)
    : path_(std::move(path)), procedural_(procedural), proceduralName_(std::move(proceduralName)) {}

Class_ID TextureMap::ClassID() {
  return procedural_ ? Class_ID(kProceduralClassA, 0) : Class_ID(BMTEX_CLASS_ID, 0);
}

Material::Material(std::string name) : name_(std::move(name)) {}

Class_ID Material::ClassID() {
  // The class follows the slot count alone, so setting the count back to 0 turns a multi-material
  // into a standard one again.
  return subs_.empty() ? Class_ID(DMTL_CLASS_ID, 0) : Class_ID(MULTI_CLASS_ID, 0);
}

Mtl* Material::GetSubMtl(int i) {
  if (i < 0 || i >= static_cast<int>(subs_.size())) return nullptr;
  // An empty slot also answers null, so a caller tells it from a bad index only through
  // NumSubMtls.
  return subs_[static_cast<std::size_t>(i)];
}

Texmap* Material::GetSubTexmap(int channel) {
  if (channel < 0 || channel >= NUM_MAP_CHANNELS) return nullptr;
  return maps_[channel].get();
}

Material& Material::Diffuse(float r, float g, float b) {
  diffuse_ = Color{r, g, b};
  return *this;
}

Material& Material::Transparency(float t) {
  transparency_ = t;
  return *this;
}

Material& Material::SpecularPower(float p) {
  specularPower_ = p;
  return *this;
}

Material& Material::Map(int channel, const std::string& bitmapPath) {
  if (channel >= 0 && channel < NUM_MAP_CHANNELS) {
    maps_[channel] = std::make_unique<TextureMap>(bitmapPath, false, std::string());
  }
  return *this;
}

Material& Material::ProceduralMap(int channel, const std::string& name) {
  if (channel >= 0 && channel < NUM_MAP_CHANNELS) {
    maps_[channel] = std::make_unique<TextureMap>(std::string(), true, name);
  }
  return *this;
}

Material& Material::SubMaterialCount(int count) {
  // A negative count becomes 0, and assign also empties slots that were filled before. The
  // parentheses around std::max keep a max macro from the Windows headers from expanding here.
  subs_.assign(static_cast<std::size_t>((std::max)(count, 0)), nullptr);
  return *this;
}

Material& Material::SubMaterial(int i, Material* sub) {
  if (i < 0) return *this;
  // Filling slot 3 of a material without slots gives four slots, with 0 to 2 null, and thereby
  // makes it a multi-material.
  if (static_cast<std::size_t>(i) >= subs_.size()) subs_.resize(static_cast<std::size_t>(i) + 1);
  subs_[static_cast<std::size_t>(i)] = sub;
  return *this;
}

// ---- Objects ----

SceneObject::SceneObject(ObjectKind kind)
    : kind_(kind), renderable_(kind == ObjectKind::Mesh || kind == ObjectKind::Geometry) {}

SClass_ID SceneObject::SuperClassID() {
  switch (kind_) {
    case ObjectKind::Mesh:
    case ObjectKind::Geometry:
      return GEOMOBJECT_CLASS_ID;
    case ObjectKind::Camera:
      return CAMERA_CLASS_ID;
    case ObjectKind::Light:
      return LIGHT_CLASS_ID;
    case ObjectKind::Shape:
      return SHAPE_CLASS_ID;
    case ObjectKind::Helper:
      break;
  }
  return HELPER_CLASS_ID;
}

Class_ID SceneObject::ClassID() {
  // The override changes only the reported class. CanConvertToType tests the kind, so a mesh with
  // an overridden class still converts to a triangle mesh.
  if (classOverride_) return *classOverride_;
  switch (kind_) {
    case ObjectKind::Mesh:
      return kMeshClass;
    case ObjectKind::Geometry:
      return Class_ID(kGeometryClassA, 0);
    case ObjectKind::Camera:
      return Class_ID(SIMPLE_CAM_CLASS_ID, 0);
    case ObjectKind::Light:
      return Class_ID(OMNI_LIGHT_CLASS_ID, 0);
    case ObjectKind::Shape:
      return Class_ID(SPLINE3D_CLASS_ID, 0);
    case ObjectKind::Helper:
      break;
  }
  return Class_ID(DUMMY_CLASS_ID, 0);
}

int SceneObject::IsRenderable() { return renderable_ ? 1 : 0; }

int SceneObject::CanConvertToType(Class_ID cls) {
  return kind_ == ObjectKind::Mesh && cls == kMeshClass ? 1 : 0;
}

// A mesh is the same at every time, so it converts to itself; the caller never frees it.
Object* SceneObject::ConvertToType(TimeValue, Class_ID cls) {
  return CanConvertToType(cls) ? this : nullptr;
}

SceneObject& SceneObject::Renderable(bool renderable) {
  renderable_ = renderable;
  return *this;
}

SceneObject& SceneObject::OverrideClassID(Class_ID cls) {
  classOverride_ = cls;
  return *this;
}

SceneObject& SceneObject::Verts(const std::vector<Point3>& verts) {
  mesh_.verts = verts;
  return *this;
}

SceneObject& SceneObject::Faces(const std::vector<std::vector<uint32_t>>& faces) {
  // Every face starts afresh here, so Faces has to run before Smoothing and MaterialIds: a later
  // call discards their values, and an earlier call of theirs finds no faces to set.
  mesh_.faces.assign(faces.size(), Face());
  for (std::size_t f = 0; f < faces.size(); ++f) {
    // Entries after the third in a row are ignored; a shorter row leaves the remaining corners as
    // Face() sets them.
    for (std::size_t c = 0; c < 3 && c < faces[f].size(); ++c) mesh_.faces[f].v[c] = faces[f][c];
  }
  return *this;
}

SceneObject& SceneObject::Smoothing(const std::vector<uint32_t>& words) {
  // Stops at the shorter of the two lists: surplus words are dropped, and faces without a word
  // keep the one they have.
  for (std::size_t f = 0; f < words.size() && f < mesh_.faces.size(); ++f) {
    mesh_.faces[f].smGroup = words[f];
  }
  return *this;
}

SceneObject& SceneObject::MaterialIds(const std::vector<uint16_t>& ids) {
  for (std::size_t f = 0; f < ids.size() && f < mesh_.faces.size(); ++f) {
    mesh_.faces[f].setMatID(ids[f]);
  }
  return *this;
}

namespace {

std::vector<TVFace> CornerFaces(const std::vector<std::vector<uint32_t>>& faces) {
  std::vector<TVFace> out(faces.size());
  for (std::size_t f = 0; f < faces.size(); ++f) {
    for (std::size_t c = 0; c < 3 && c < faces[f].size(); ++c) out[f].t[c] = faces[f][c];
  }
  return out;
}

}  // namespace

SceneObject& SceneObject::TVerts(const std::vector<Point3>& tverts,
                                 const std::vector<std::vector<uint32_t>>& tvFaces) {
  mesh_.tVerts = tverts;
  // Sized by tvFaces, not by the mesh's faces, so the caller has to pass one row per face, in the
  // same order, for the two lists to correspond.
  mesh_.tvFace = CornerFaces(tvFaces);
  return *this;
}

SceneObject& SceneObject::CVerts(const std::vector<Point3>& cverts,
                                 const std::vector<std::vector<uint32_t>>& cvFaces) {
  mesh_.vertCol = cverts;
  mesh_.vcFace = CornerFaces(cvFaces);
  return *this;
}

Modifier* DerivedObject::GetModifier(int i) {
  if (i < 0 || i >= static_cast<int>(modifiers_.size())) return nullptr;
  return modifiers_[static_cast<std::size_t>(i)].get();
}

// ---- Nodes ----

Node::Node(Scene* scene, Node* parent, std::string name)
    : scene_(scene), parent_(parent), name_(std::move(name)) {
  // Only the scene root has no parent. Giving every other node a helper at once means its object_
  // is set from the start, which AddModifier relies on.
  if (parent_ != nullptr) object_ = std::make_unique<SceneObject>(ObjectKind::Helper);
}

INode* Node::GetChildNode(int i) {
  if (i < 0 || i >= static_cast<int>(children_.size())) return nullptr;
  return children_[static_cast<std::size_t>(i)];
}

// The sources are tried in a fixed order: controller, then keys, then the fixed matrix. The
// setters therefore clear whatever would take precedence over the one they set.
Matrix3 Node::LocalTM(TimeValue t) const {
  if (scene_) scene_->CountLocalEvaluation();
  const long long ticks = scene_ ? scene_->TicksPerFrame() : 160;
  // The division is in floating point so that times between frames survive: at 160 ticks per
  // frame, t = 240 asks for frame 1.5.
  if (controller_) return controller_->LocalAt(static_cast<double>(t) / static_cast<double>(ticks));
  if (keys_.empty()) return local_;
  // Keys store frames and are turned into ticks on each call, so a change of ticks per frame moves
  // them in time. The product is taken in long long so that a large frame number does not overflow
  // int.
  auto timeOf = [ticks](const TransformKey& k) { return static_cast<long long>(k.frame) * ticks; };
  // These two clamps also protect the search below: with t strictly between the first and last
  // key, next is neither begin nor end, so both next - 1 and *next are valid.
  if (t <= timeOf(keys_.front())) return keys_.front().local;
  if (t >= timeOf(keys_.back())) return keys_.back().local;
  // The first key after t; the one before it is at or before t.
  auto next =
      std::upper_bound(keys_.begin(), keys_.end(), static_cast<long long>(t),
                       [&](long long time, const TransformKey& k) { return time < timeOf(k); });
  auto prev = next - 1;
  const long long t0 = timeOf(*prev), t1 = timeOf(*next);
  if (t == t0) return prev->local;
  // The search guarantees t0 <= t < t1, so the divisor is not zero. With keys at frames 0 and 10
  // and 160 ticks per frame, t = 400 gives 400 / 1600 = 0.25.
  const double s = static_cast<double>(t - t0) / static_cast<double>(t1 - t0);
  return Interpolate(prev->local, next->local, s);
}

std::size_t Node::KeyCount() const { return controller_ ? controller_->KeyCount() : keys_.size(); }

bool Node::CachedAt(TimeValue t) const {
  // Comparing generations lets one increment in TransformsChanged outdate the cache of every node
  // in the scene without visiting them. A node without a scene never uses its cache.
  return cache_.valid && cache_.time == t && scene_ && cache_.generation == scene_->Generation();
}

Matrix3 Node::GetNodeTM(TimeValue t) {
  if (parent_ == nullptr) return Matrix3();
  if (CachedAt(t)) return cache_.world;
  // world = local * parent's world, worked from the nearest ancestor whose world at t is known
  // down, without recursion so that a deep hierarchy cannot exhaust the stack; the products are
  // grouped as that definition groups them. Each node on the way keeps its world at t.
  std::vector<const Node*> chain;
  // For A > B > C with only A cached, a call on C collects C and B and starts from A's world. If
  // nothing is cached the climb ends at the root, and the start is the identity.
  const Node* n = this;
  for (; n->parent_ != nullptr && !n->CachedAt(t); n = n->parent_) chain.push_back(n);
  Matrix3 world = n->parent_ != nullptr ? n->cache_.world : Matrix3();
  const uint64_t generation = scene_ ? scene_->Generation() : 0;
  // Reverse order, ancestors first, because each product needs the parent's finished world. A node
  // caches a single time, so calls that alternate between two times recompute on each call.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    world = (*it)->LocalTM(t) * world;
    (*it)->cache_ = WorldCache{true, t, generation, world};
  }
  return world;
}

Matrix3 Node::GetObjectTM(TimeValue t) { return offset_ * GetNodeTM(t); }

Object* Node::GetObjectRef() {
  if (derived_) return derived_.get();
  return object_.get();
}

ObjectState Node::EvalWorldState(TimeValue t, BOOL evalHidden) {
  ObjectState state;
  // This early return leaves the state as ObjectState constructs it, before any object is chosen.
  if (hidden_ && !evalHidden) return state;
  if (evaluatedLater_ && t >= evaluatedFrom_) {
    state.obj = evaluatedLater_.get();
  } else {
    state.obj = object_.get();
  }
  return state;
}

Node& Node::Transform(const Matrix3& local) {
  // Keys and controller must go as well, since LocalTM would otherwise prefer them to the new
  // matrix. The generation is raised because descendants may have cached worlds built on the old
  // one.
  local_ = local;
  keys_.clear();
  controller_.reset();
  if (scene_) scene_->TransformsChanged();
  return *this;
}

Node& Node::Translate(float x, float y, float z) {
  Matrix3 m;
  m.SetTrans(Point3(x, y, z));
  return Transform(m);
}

Node& Node::Key(int frame, const Matrix3& local) {
  // Finds the first key at or after the frame, which is either the one to overwrite or the place
  // to insert. This keeps the keys sorted with unique frames, as the binary search in LocalTM
  // requires.
  auto at = std::lower_bound(keys_.begin(), keys_.end(), frame,
                             [](const TransformKey& k, int f) { return k.frame < f; });
  if (at != keys_.end() && at->frame == frame) {
    at->local = local;
  } else {
    keys_.insert(at, TransformKey{frame, local});
  }
  controller_.reset();
  if (scene_) scene_->TransformsChanged();
  return *this;
}

Node& Node::Controller(std::unique_ptr<TransformController> controller) {
  // A null controller is accepted: the keys are still dropped, and LocalTM then falls back to the
  // fixed matrix, which is left untouched here.
  controller_ = std::move(controller);
  keys_.clear();
  if (scene_) scene_->TransformsChanged();
  return *this;
}

Node& Node::ObjectOffset(const Matrix3& offset) {
  // No TransformsChanged is needed: the offset enters only GetObjectTM, after the cached world is
  // fetched, and children do not inherit it.
  offset_ = offset;
  return *this;
}

Node& Node::Material(Mtl* material) {
  material_ = material;
  return *this;
}

Node& Node::Hidden(bool hidden) {
  hidden_ = hidden;
  return *this;
}

SceneObject& Node::SetObject(ObjectKind kind) {
  // The old object is parked rather than destroyed, so references and pointers to it that callers
  // hold stay valid.
  if (object_) replaced_.push_back(std::move(object_));
  object_ = std::make_unique<SceneObject>(kind);
  // The derived object keeps a raw pointer to its base, so without this it would go on presenting
  // the replaced object under the same modifiers.
  if (derived_) derived_->SetBase(object_.get());
  return *object_;
}

SceneObject& Node::SetObjectFrom(TimeValue t, ObjectKind kind) {
  if (evaluatedLater_) replaced_.push_back(std::move(evaluatedLater_));
  evaluatedLater_ = std::make_unique<SceneObject>(kind);
  // The start time is inclusive: with t = 320, evaluation at 319 still gives the base object and
  // at 320 the new one.
  evaluatedFrom_ = t;
  return *evaluatedLater_;
}

Node& Node::AddModifier(const std::string& name, Class_ID cls) {
  if (!object_) return *this;  // the scene root has no pipeline
  // The wrapper is made with the first modifier and reused afterwards, so the pointer GetObjectRef
  // answers changes only once.
  if (!derived_) derived_ = std::make_unique<DerivedObject>(object_.get());
  derived_->AddModifier(std::make_unique<SimModifier>(name, cls));
  return *this;
}

// ---- The scene ----

Scene::Scene() : root_(std::make_unique<Node>(this, nullptr, "Scene Root")) {
  if (gCurrentScene == nullptr) gCurrentScene = this;
}

Scene::~Scene() {
  // No other scene is promoted in its place; until one is set or constructed, there is no current
  // scene.
  if (gCurrentScene == this) gCurrentScene = nullptr;
}

Node& Scene::AddNode(const std::string& name, Node* parent) {
  Node* owner = parent ? parent : root_.get();
  // The scene owns the node through a pointer, so growth of the vector does not move nodes, and
  // the raw child and parent links and returned references stay valid.
  nodes_.push_back(std::make_unique<Node>(this, owner, name));
  Node& node = *nodes_.back();
  owner->AddChild(&node);
  return node;
}

Material& Scene::AddMaterial(const std::string& name) {
  materials_.push_back(std::make_unique<sim::Material>(name));
  return *materials_.back();
}

Node* Scene::FindNode(const std::string& name) {
  // With duplicate names the tree order decides, not the order of creation. The root is not
  // searched.
  for (Node* node : AllNodes()) {
    if (node->Name() == name) return node;
  }
  return nullptr;
}

Material* Scene::FindMaterial(const std::string& name) {
  for (const auto& m : materials_) {
    if (m->Name() == name) return m.get();
  }
  return nullptr;
}

std::vector<Node*> Scene::AllNodes() {
  std::vector<Node*> out;
  out.reserve(nodes_.size());
  // Depth first without recursion: a deep hierarchy must not exhaust the stack.
  std::vector<Node*> stack(root_->Children().rbegin(), root_->Children().rend());
  while (!stack.empty()) {
    Node* node = stack.back();
    stack.pop_back();
    out.push_back(node);
    // Children are pushed in reverse so that the first is popped first. With A and B under the
    // root and A1 under A, the order is A, A1, B.
    stack.insert(stack.end(), node->Children().rbegin(), node->Children().rend());
  }
  return out;
}

// The scene that was current is not remembered, so it does not come back when this one is
// destroyed.
void SetCurrentScene(Scene* scene) { gCurrentScene = scene; }

Scene* CurrentScene() { return gCurrentScene; }

}  // namespace sim
