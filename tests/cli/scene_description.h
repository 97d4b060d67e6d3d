#pragma once
// Everything a loader puts in a stand-in scene, as text, floats as their bits: two loads give the
// same text exactly when they built the same scene. The .3ds tests and the .3ds differential fuzz
// target compare its readers with it.

#include <string>
#include <vector>

#include "host/sim/scene.h"

// The scene's materials (in the order added), then each node depth first: name, parent, object
// kind, whether it hides, its keys, its local transform at each of frames, its object transform at
// 0, its material tree, and for a mesh its points, faces (corners, smoothing, flags with the
// material ID), texture coordinates and texture faces.
std::string DescribeScene(sim::Scene& scene, const std::vector<int>& frames);

// Empty when a and b are the same; else the first line where they differ, from each.
std::string FirstDifference(const std::string& a, const std::string& b);
