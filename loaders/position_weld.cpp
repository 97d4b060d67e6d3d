/*
 * Gives equal points one index through a hash table with linear probing. WeldPosition grows the
 * table before it probes, so a free slot is there to end each search. Hashing and comparing take
 * the same bitwise flag, so points that compare equal also hash alike.
 */
#include "loaders/position_weld.h"

#include <cstring>

namespace {

uint64_t Bits(float v, bool bitwise) {
  if (v == 0.0f && !bitwise) v = 0.0f;  // -0 and +0 are one position
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

uint64_t HashOf(const Point3& p, bool bitwise) {
  uint64_t h = (Bits(p.x, bitwise) | Bits(p.y, bitwise) << 32) * 0x9E3779B97F4A7C15ull;
  h ^= (Bits(p.z, bitwise) + (h >> 29)) * 0xC2B2AE3D27D4EB4Full;
  return h ^ (h >> 32);
}

bool Same(const Point3& a, const Point3& b, bool bitwise) {
  return bitwise ? std::memcmp(&a, &b, sizeof a) == 0 : a == b;
}

void Place(std::vector<uint32_t>& slots, const Point3& p, uint32_t index, bool bitwise) {
  // The mask works as a remainder because the size is a power of two: 64 at first, then doubled.
  const size_t mask = slots.size() - 1;
  for (size_t at = HashOf(p, bitwise) & mask;; at = (at + 1) & mask) {
    if (slots[at] == 0) {
      slots[at] = index + 1;
      return;
    }
  }
}

}  // namespace

uint32_t WeldPosition(PositionWeld* weld, const Point3& p) {
  // Kept at most half full, so that a probe ends soon.
  if (weld->slots.size() < 2 * (weld->positions.size() + 1)) {
    std::vector<uint32_t> grown(weld->slots.empty() ? 64 : 2 * weld->slots.size(), 0);
    // With 32 positions in 64 slots, 64 < 66 forces growth to 128; the new mask moves slots, so
    // every position is placed again, without comparing, as they are distinct.
    for (size_t i = 0; i < weld->positions.size(); ++i)
      Place(grown, weld->positions[i], static_cast<uint32_t>(i), weld->bitwise);
    weld->slots.swap(grown);
  }
  const size_t mask = weld->slots.size() - 1;
  for (size_t at = HashOf(p, weld->bitwise) & mask;; at = (at + 1) & mask) {
    const uint32_t slot = weld->slots[at];
    if (slot == 0) {
      const auto index = static_cast<uint32_t>(weld->positions.size());
      weld->positions.push_back(p);
      weld->slots[at] = index + 1;
      return index;
    }
    if (Same(weld->positions[slot - 1], p, weld->bitwise)) return slot - 1;
  }
}
