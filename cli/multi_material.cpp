/*
 * Passes a lone material through and otherwise looks the list up before building a multi-material,
 * so nodes with equal lists share one.
 */
#include "cli/multi_material.h"

#include <string>

sim::Material* MaterialForFaces(sim::Scene* scene, MultiMaterials* multis,
                                const std::vector<sim::Material*>& used) {
  if (used.size() == 1) return used[0];
  // Order counts in the key: {A, B} and {B, A} get separate multi-materials.
  auto it = multis->made.find(used);
  if (it != multis->made.end()) return it->second;
  std::string name = "Multi:";
  for (size_t i = 0; i < used.size(); ++i) name += (i ? " + " : " ") + used[i]->Name();
  sim::Material& multi = scene->AddMaterial(name);
  multi.SubMaterialCount(static_cast<int>(used.size()));
  for (size_t i = 0; i < used.size(); ++i) multi.SubMaterial(static_cast<int>(i), used[i]);
  multis->made.emplace(used, &multi);
  return &multi;
}
