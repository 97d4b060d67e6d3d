#pragma once
// The host's scene as the plug-in sees it: nodes, objects, meshes, materials and texture maps,
// and animation time. Every object here belongs to the host; the plug-in only borrows pointers.

#include <cstdint>
#include <vector>

#include "host/containers.h"
#include "host/geometry.h"
#include "host/host_export.h"
#include "host/windows_api.h"

// Animation time in ticks.
typedef int TimeValue;

typedef uint32_t SClass_ID;

class Class_ID {
 public:
  constexpr Class_ID() = default;
  constexpr Class_ID(uint32_t a, uint32_t b) : a_(a), b_(b) {}
  constexpr uint32_t PartA() const { return a_; }
  constexpr uint32_t PartB() const { return b_; }
  constexpr bool operator==(const Class_ID& o) const { return a_ == o.a_ && b_ == o.b_; }
  constexpr bool operator!=(const Class_ID& o) const { return !(*this == o); }

 private:
  uint32_t a_ = 0xFFFFFFFF, b_ = 0xFFFFFFFF;
};

// Super class IDs the plug-in and the stand-in use.
inline constexpr SClass_ID BASENODE_CLASS_ID = 0x1;
inline constexpr SClass_ID GEN_DERIVOB_CLASS_ID = 0x2;
inline constexpr SClass_ID GEOMOBJECT_CLASS_ID = 0x10;
inline constexpr SClass_ID CAMERA_CLASS_ID = 0x20;
inline constexpr SClass_ID LIGHT_CLASS_ID = 0x30;
inline constexpr SClass_ID SHAPE_CLASS_ID = 0x40;
inline constexpr SClass_ID HELPER_CLASS_ID = 0x50;
inline constexpr SClass_ID OSM_CLASS_ID = 0x810;
inline constexpr SClass_ID MATERIAL_CLASS_ID = 0xC00;
inline constexpr SClass_ID TEXMAP_CLASS_ID = 0xC10;
inline constexpr SClass_ID UTILITY_CLASS_ID = 0x1020;

// First parts of class IDs (second part 0) the plug-in and the stand-in use.
inline constexpr uint32_t TRIOBJ_CLASS_ID = 0x9;
inline constexpr uint32_t DUMMY_CLASS_ID = 0x876234;
inline constexpr uint32_t SIMPLE_CAM_CLASS_ID = 0x1001;
inline constexpr uint32_t OMNI_LIGHT_CLASS_ID = 0x1011;
inline constexpr uint32_t SPLINE3D_CLASS_ID = 0x1040;
inline constexpr uint32_t DMTL_CLASS_ID = 0x2;     // the standard material
inline constexpr uint32_t MULTI_CLASS_ID = 0x200;  // the multi-material
inline constexpr uint32_t BMTEX_CLASS_ID = 0x240;  // the bitmap texture map

// Material map channels (sub-texture map numbers of the standard material).
inline constexpr int ID_DI = 1;              // diffuse
inline constexpr int ID_SP = 2;              // specular
inline constexpr int ID_OP = 6;              // opacity
inline constexpr int ID_RL = 9;              // reflection
inline constexpr int NUM_MAP_CHANNELS = 12;  // channels 0 to 11

// Everything the host hands out can report its super class and class IDs.
class HOST_API Animatable {
 public:
  virtual ~Animatable();
  virtual SClass_ID SuperClassID() = 0;
  virtual Class_ID ClassID() = 0;
};

class HOST_API ReferenceTarget : public Animatable {};

// Triangle mesh data, exactly as the exporter reads it.
struct Face {
  uint32_t v[3] = {0, 0, 0};  // vertex indices of corners 0, 1, 2
  uint32_t smGroup = 0;       // smoothing-group word, one bit per group
  uint32_t flags = 0;         // the high 16 bits hold the material ID
  uint16_t getMatID() const { return static_cast<uint16_t>(flags >> 16); }
  void setMatID(uint16_t id) { flags = (flags & 0xFFFFu) | (static_cast<uint32_t>(id) << 16); }
};

// Per-face corner indices into texture vertices or colour vertices.
struct TVFace {
  uint32_t t[3] = {0, 0, 0};
};

typedef Point3 UVVert;     // u, v, w
typedef Point3 VertColor;  // r, g, b

class HOST_API Mesh {
 public:
  std::vector<Point3> verts;
  std::vector<Face> faces;
  std::vector<UVVert> tVerts;      // may be empty
  std::vector<TVFace> tvFace;      // one per face when tVerts is not empty
  std::vector<VertColor> vertCol;  // may be empty
  std::vector<TVFace> vcFace;      // one per face when vertCol is not empty

  int getNumVerts() const { return static_cast<int>(verts.size()); }
  int getNumFaces() const { return static_cast<int>(faces.size()); }
  int getNumTVerts() const { return static_cast<int>(tVerts.size()); }
  int getNumVertCol() const { return static_cast<int>(vertCol.size()); }
};

class Object;

// The result of evaluating a node: the object at the end of its pipeline. A plain value that
// the caller copies; obj is borrowed from the host.
struct ObjectState {
  Object* obj = nullptr;
};

class HOST_API Object : public ReferenceTarget {
 public:
  // Nonzero when the object renders.
  virtual int IsRenderable() = 0;
  // Nonzero when ConvertToType can give the class.
  virtual int CanConvertToType(Class_ID cls) = 0;
  // The object as the class at time t, or null. The result belongs to the host and stays
  // valid as long as the scene: the caller never releases it.
  virtual Object* ConvertToType(TimeValue t, Class_ID cls) = 0;
};

class HOST_API TriObject : public Object {
 public:
  virtual Mesh& GetMesh() = 0;
};

class HOST_API Modifier : public ReferenceTarget {
 public:
  // The name the host gives the modifier; a host string the caller releases.
  virtual CStr GetName() = 0;
};

// An object reference that carries a modifier stack (super class GEN_DERIVOB_CLASS_ID). Only
// such an object has a modifier list; cast an object reference to it only after testing that.
class HOST_API IDerivedObject : public Object {
 public:
  virtual int NumModifiers() = 0;
  // Modifier i, bottom of the stack first, or null outside 0 to NumModifiers() - 1.
  virtual Modifier* GetModifier(int i) = 0;
  // The object the stack modifies.
  virtual Object* GetObjRef() = 0;
};

struct Color {
  float r = 0.0f, g = 0.0f, b = 0.0f;
};

class HOST_API Texmap : public ReferenceTarget {};

// A texture map that reads a bitmap file (class ID (BMTEX_CLASS_ID, 0)).
class HOST_API BitmapTex : public Texmap {
 public:
  // The bitmap file's full path, as the user gave it; never null.
  virtual const char* GetMapName() = 0;
};

class HOST_API Mtl : public ReferenceTarget {
 public:
  // 0 for a plain material.
  virtual int NumSubMtls() = 0;
  // Sub-material i, or null (a missing sub-material, or i outside 0 to NumSubMtls() - 1).
  virtual Mtl* GetSubMtl(int i) = 0;
  // The map on channel 0 to 11, or null.
  virtual Texmap* GetSubTexmap(int channel) = 0;
  virtual Color GetDiffuse() = 0;
  virtual float GetXParency() = 0;
  virtual float GetSpecularPower() = 0;
};

// A scene node (super class BASENODE_CLASS_ID).
class HOST_API INode : public ReferenceTarget {
 public:
  // Never null.
  virtual const char* GetName() = 0;
  // The parent; the scene root for top-level nodes; null for the scene root itself.
  virtual INode* GetParentNode() = 0;
  // Nonzero only for the scene root.
  virtual int IsRootNode() = 0;
  virtual int NumberOfChildren() = 0;
  // Child i in child order, or null outside 0 to NumberOfChildren() - 1.
  virtual INode* GetChildNode(int i) = 0;
  // World placement of the node's pivot at time t.
  virtual Matrix3 GetNodeTM(TimeValue t) = 0;
  // The node transform with the object offset applied: offset * node transform.
  virtual Matrix3 GetObjectTM(TimeValue t) = 0;
  // The object the node references (with its modifier stack when it has one), or null.
  virtual Object* GetObjectRef() = 0;
  // The object at the end of the pipeline at time t; evalHidden evaluates hidden nodes too.
  virtual ObjectState EvalWorldState(TimeValue t, BOOL evalHidden = TRUE) = 0;
  // The node's material, or null.
  virtual Mtl* GetMtl() = 0;
};

// Ticks per frame of the scene the host holds.
HOST_API int GetTicksPerFrame();
