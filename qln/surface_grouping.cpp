/*
 * Groups material slots into distinct surfaces: a hash of each slot's key finds candidates, and a
 * full comparison decides whether one matches. An unmatched slot appends a surface, so the list's
 * order follows the slots and not the hash, which varies with material addresses. The block writer
 * needs just the resulting count.
 */
#include "qln/surface_grouping.h"

#include <cstddef>
#include <functional>
#include <unordered_map>

namespace {

size_t KeyHash(int32_t indexCount, const std::vector<int32_t>& indices, const Mtl* material) {
  uint64_t h = static_cast<uint64_t>(std::hash<const void*>()(material));
  h ^= static_cast<uint64_t>(static_cast<uint32_t>(indexCount)) * 0x9E3779B97F4A7C15ull;
  // Multiplying after each index makes order count: {1, 2} and {2, 1} generally hash apart, as
  // SameSurfaceKey tells them apart.
  for (int32_t index : indices) h = (h ^ static_cast<uint32_t>(index)) * 0x100000001B3ull;
  return static_cast<size_t>(h ^ (h >> 32));
}

}  // namespace

int SameSurfaceKey(const MaterialSlot& slot, const Surface& surface) {
  // Once the counts agree, the loop bound taken from slot also fits surface's indices.
  if (slot.indexCount != surface.indexCount) return 0;
  for (int32_t k = 0; k < slot.indexCount; ++k) {
    if (slot.materialIndices[k] != surface.materialIndices[k]) return 0;
  }
  return slot.material == surface.material ? 1 : 0;
}

std::vector<Surface> GroupSurfaces(const std::vector<SlotList>& slotLists) {
  std::vector<Surface> surfaces;
  // Surfaces by key hash: the keys are distinct, so at most one surface can match a slot.
  std::unordered_multimap<size_t, size_t> byKey;
  for (const SlotList& slots : slotLists) {
    for (const MaterialSlot& slot : slots) {
      size_t hash = KeyHash(slot.indexCount, slot.materialIndices, slot.material);
      bool matched = false;
      auto range = byKey.equal_range(hash);
      for (auto it = range.first; it != range.second && !matched; ++it) {
        matched = SameSurfaceKey(slot, surfaces[it->second]) != 0;
      }
      if (matched) continue;
      // Taken before the push, size() is the new surface's index, which stays valid when the
      // vector reallocates.
      byKey.emplace(hash, surfaces.size());
      surfaces.push_back(Surface{slot.indexCount, slot.materialIndices, slot.material});
    }
  }
  return surfaces;
}

void WriteLodHeaders(ParameterBlock& output, int surfaceCount) {
  output.Clear();
  output.SetBlockName("LOD Information");
  output.SetInt("NumberOfLOD", 1);
  output.WriteBlock();
  output.Clear();
  output.SetBlockName("LOD 0");
  output.SetInt("NumberOfSurfaces", surfaceCount);
  output.WriteBlock();
}
