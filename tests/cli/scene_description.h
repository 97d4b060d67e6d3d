#pragma once
// A scene as text, for telling whether two loads gave the same scene: everything a loader puts
// in the host stand-in's scene, floats as their exact values.

#include <string>

#include "host/sim/scene.h"

namespace scenetest {

// Ticks per frame, every material in the scene's order (colour, transparency, specular power,
// maps, sub-materials by name), and every node in tree order (parent, fixed transform or keys,
// object offset, material by name, object kind and class, renderable, modifiers, and for a
// mesh every list of it). Two scenes with the same description export the same files.
std::string DescribeScene(sim::Scene& scene);

}  // namespace scenetest
