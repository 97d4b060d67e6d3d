#pragma once
// How the command names a node beyond its name: its number (#N, depth-first from 1, as `info`
// prints them) and its path (the names from the top down, joined by "/").

#include <string>
#include <vector>

#include "host/sim/scene.h"

// name as one step of a path: a "/" inside it written "\/", a "\" written "\\".
std::string NodePathStep(const std::string& name);

// node's path: the steps of its ancestors below the scene root and its own, joined by "/".
// node is a node of a scene, borrowed.
std::string NodePath(sim::Node* node);

// The nodes of scene in the order of their numbers: nodes[N - 1] is #N.
inline std::vector<sim::Node*> NumberedNodes(sim::Scene& scene) { return scene.AllNodes(); }
