#pragma once
// How every QLN stage reaches a node's triangle mesh, and each node's faces ordered once per
// export for the surfaces' smoothing passes.

#include <cstdint>
#include <vector>

#include "host/scene.h"

// The node's triangle mesh at time 0: its object reference converted to the triangle-mesh
// class, else the object of its world state at time 0 (hidden nodes included) converted; null
// when neither converts (cameras, lights, helpers). node is non-null. The mesh belongs to the
// host and stays valid to the end of the export; the plug-in never releases it.
Mesh* GetNodeTriMesh(INode* node);

// The faces of one node that share a face material, ready for the passes.
struct FaceGroup {
  Mtl* material = nullptr;     // the face material: the sub-material at the face's ID, else the
                               // node's own material; borrowed from the host
  Color diffuse;               // its diffuse colour, the material colour of every vertex
  int32_t passStart[33] = {};  // the faces of pass p are faceOrder[passStart[p]] up to
                               // faceOrder[passStart[p + 1] - 1], in face order
};

// One per node of the node list, made once per export.
struct NodeMesh {
  Mesh* mesh = nullptr;        // the host's; null when the node has no triangle mesh
  std::vector<uint8_t> taken;  // one flag per face, set once the face is placed in a surface
  // Worked out once, so that a surface visits only the faces its material test can accept:
  std::vector<FaceGroup> faceGroups;   // none for a node without a material
  std::vector<int32_t> faceOrder;      // face indices by group, then pass, then face index;
                                       // faces with a vertex index outside the mesh are left out
  std::vector<int32_t> positionClass;  // per mesh vertex: equal positions (+0 equal to -0) share
                                       // a number; -1 for a position with a NaN
  int32_t positionClassCount = 0;
};

// 1 when a face with smoothing-group word smGroup is in pass (0 to 31): the word is 0, or bit
// 8 * (pass / 8) + 7 - pass % 8 is set (ReadBit over the word's bytes, least significant first).
int InSmoothingPass(uint32_t smGroup, int pass);
// The first pass that a face with smGroup is in.
int FirstSmoothingPass(uint32_t smGroup);

// One NodeMesh per node of nodeList, in order, every taken flag clear.
std::vector<NodeMesh> CollectNodeMeshes(const std::vector<INode*>& nodeList);
