#pragma once
// A scene as text, for telling whether two loads gave the same scene: everything a loader puts
// in the host stand-in's scene, floats as their exact values. The loaders' differential tests and
// fuzz targets compare their readers with it.

#include <string>
#include <vector>

#include "host/sim/scene.h"

namespace scenetest {

// Ticks per frame; every material in the scene's order (colour, transparency, specular power,
// maps, sub-materials by name); every node depth first: parent, material by name, whether it
// hides, its key count and own keys (or its fixed transform), its local transform at each of
// frames (what a controller gives), object offset and object transform at 0, object kind and
// class, renderable, modifiers, and for a mesh every list of it. Two scenes with the same
// description export the same files.
std::string DescribeScene(sim::Scene& scene, const std::vector<int>& frames = {});

// Empty when a and b are the same; else the first line where they differ, from each.
std::string FirstDifference(const std::string& a, const std::string& b);

}  // namespace scenetest
