#pragma once
// The material of a node whose faces use several materials: one multi-material of them, named
// "Multi: A + B", made once per list and shared by every node that uses the same list.

#include <map>
#include <vector>

#include "host/sim/scene.h"

// The multi-materials made so far for a scene, by their sub-material lists.
struct MultiMaterials {
  std::map<std::vector<sim::Material*>, sim::Material*> made;
};

// The material for faces that use the materials of used (in the order of the faces' material
// IDs; non-empty, entries non-null): used[0] when it is the only one, otherwise the
// multi-material of them, made in scene (named "Multi: " and the names joined by " + ") the
// first time the list is asked for. scene and multis are non-null; the answer lives as long as
// the scene.
sim::Material* MaterialForFaces(sim::Scene* scene, MultiMaterials* multis,
                                const std::vector<sim::Material*>& used);
