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

// The node that a NODE argument names, or null. Tried in this order, the first that names one
// wins: the exact name (the first node of that name, depth first); the path from the top (where
// names repeat along it, the first path that leads anywhere, depth first); "#N". So a node named
// "#2" or "a/b" is still reached by its name, and node #2 then by its path.
sim::Node* NamedNode(sim::Scene& scene, const std::string& argument);

// Why argument names no node of scene (called sceneName): "SCENE: no node is named X", with the
// names it is near (letter case, slips of the keyboard) when there are any.
std::string NoSuchNode(sim::Scene& scene, const std::string& sceneName,
                       const std::string& argument);

// The nodes that the pick mode takes and that no such node is above, depth first: their QLN
// exports together hold every face of the scene's pickable nodes once.
std::vector<sim::Node*> TopPickableNodes(sim::Scene& scene);
