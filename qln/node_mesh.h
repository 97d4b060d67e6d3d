#pragma once
// How every QLN stage reaches a node's triangle mesh.

#include "host/scene.h"

// The node's triangle mesh at time 0: its object reference converted to the triangle-mesh
// class, else the object of its world state at time 0 (hidden nodes included) converted; null
// when neither converts (cameras, lights, helpers). node is non-null. The mesh belongs to the
// host and stays valid to the end of the export; the plug-in never releases it.
Mesh* GetNodeTriMesh(INode* node);
