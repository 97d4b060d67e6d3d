// The steps, each over the whole mesh:
//   1. a key per corner: corners at one position with the same key have the same normal
//      (authored normals are clustered by angle; without normals, corners are joined across
//      smooth edges, the fans that an auto-smoothing would give one normal);
//   2. edges: face pairs that share both end positions, smooth where the keys agree at both ends;
//   3. regions grown face by face over positions where keys agree, refusing a face whose key at
//      some position differs from the region's, so a region never meets itself where its normals
//      differ (a crease inside a smooth region turns as few smooth edges hard as growth allows);
//   4. the regions' graph, two regions joined where they meet with different keys, coloured with
//      32 colours, most saturated first.

#include "loaders/smoothing_from_normals.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <queue>
#include <tuple>
#include <unordered_map>

namespace {

constexpr int kBits = 32;
constexpr double kPi = 3.14159265358979323846;

struct UnitVector {
  double x = 0, y = 0, z = 0;
  bool valid = false;
};

UnitVector UnitOf(double x, double y, double z) {
  UnitVector u;
  const double length = std::sqrt(x * x + y * y + z * z);
  if (!std::isfinite(length) || length == 0.0) return u;
  u.x = x / length;
  u.y = y / length;
  u.z = z / length;
  u.valid = true;
  return u;
}

double Dot(const UnitVector& a, const UnitVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

UnitVector FaceNormal(const Mesh& mesh, const Face& face) {
  const Point3& a = mesh.verts[face.v[0]];
  const Point3& b = mesh.verts[face.v[1]];
  const Point3& c = mesh.verts[face.v[2]];
  const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
  const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
  return UnitOf(uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx);
}

// Corners by position: the corners at position p are corners[first[p]] to corners[first[p+1]-1].
struct CornersByPosition {
  std::vector<uint32_t> first;
  std::vector<uint32_t> corners;
};

CornersByPosition IndexCorners(const Mesh& mesh) {
  CornersByPosition index;
  index.first.assign(mesh.verts.size() + 1, 0);
  for (const Face& f : mesh.faces) {
    for (uint32_t v : f.v) ++index.first[v + 1];
  }
  std::partial_sum(index.first.begin(), index.first.end(), index.first.begin());
  index.corners.resize(3 * mesh.faces.size());
  std::vector<uint32_t> at(index.first.begin(), index.first.end() - 1);
  for (size_t f = 0; f < mesh.faces.size(); ++f) {
    for (int c = 0; c < 3; ++c) index.corners[at[mesh.faces[f].v[c]]++] = uint32_t(3 * f + c);
  }
  return index;
}

struct EdgePair {
  uint32_t cornerF[2];  // corners of face f at the edge's two ends
  uint32_t cornerG[2];  // corners of face g at the same ends
  bool smooth = false;
};

uint32_t FaceOf(uint32_t corner) { return corner / 3; }

// Every pair of faces that share both end positions of an edge.
std::vector<EdgePair> FindEdgePairs(const Mesh& mesh) {
  struct Entry {
    uint32_t lo, hi, cornerLo, cornerHi;
  };
  std::vector<Entry> entries;
  entries.reserve(3 * mesh.faces.size());
  for (size_t f = 0; f < mesh.faces.size(); ++f) {
    const Face& face = mesh.faces[f];
    for (int c = 0; c < 3; ++c) {
      const int d = (c + 1) % 3;
      uint32_t a = face.v[c], b = face.v[d];
      uint32_t ca = uint32_t(3 * f + c), cb = uint32_t(3 * f + d);
      if (a == b) continue;
      if (a > b) {
        std::swap(a, b);
        std::swap(ca, cb);
      }
      entries.push_back({a, b, ca, cb});
    }
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
    return std::tie(x.lo, x.hi, x.cornerLo) < std::tie(y.lo, y.hi, y.cornerLo);
  });
  // An edge that many faces share (a fault of the file, seldom meant) is paired along its faces
  // rather than all with all, so that it cannot cost the square of its faces.
  constexpr size_t kAllPairsUpTo = 8;
  std::vector<EdgePair> pairs;
  // Two faces a pair in a closed surface: sized for that, not grown by doubling.
  pairs.reserve(entries.size() / 2 + 1);
  for (size_t i = 0; i < entries.size();) {
    size_t j = i;
    while (j < entries.size() && entries[j].lo == entries[i].lo && entries[j].hi == entries[i].hi)
      ++j;
    const size_t n = j - i;
    for (size_t a = i; a < j; ++a) {
      const size_t last = n <= kAllPairsUpTo ? j : std::min(j, a + 2);
      for (size_t b = a + 1; b < last; ++b) {
        if (FaceOf(entries[a].cornerLo) == FaceOf(entries[b].cornerLo)) continue;
        EdgePair p;
        p.cornerF[0] = entries[a].cornerLo;
        p.cornerF[1] = entries[a].cornerHi;
        p.cornerG[0] = entries[b].cornerLo;
        p.cornerG[1] = entries[b].cornerHi;
        pairs.push_back(p);
      }
    }
    i = j;
  }
  return pairs;
}

uint32_t FindRoot(std::vector<uint32_t>& parent, uint32_t x) {
  while (parent[x] != x) {
    parent[x] = parent[parent[x]];
    x = parent[x];
  }
  return x;
}

// The clusters of normals at one position, each the first normal of its cluster, searched in
// the order made. A position of a few normals is searched in a list; one of many (a fan whose
// every face leans its own way) through cells of a grid as wide as two normals that agree can
// be apart, so that a normal is compared with those of its own and the neighbouring cells only.
class NormalClusters {
 public:
  explicit NormalClusters(double agree)
      : agree_(agree), cell_(std::sqrt(2.0 - 2.0 * agree) * 1.001 + 1e-9) {}

  void Clear() {
    normals_.clear();
    nextInCell_.clear();
    if (!cells_.empty()) cells_.clear();  // clearing clears every bucket, even when empty
  }

  // The first cluster whose normal agrees with u (a unit vector), made when there is none.
  uint32_t Find(const UnitVector& u) {
    if (normals_.size() <= kListUpTo) {
      for (uint32_t c = 0; c < normals_.size(); ++c) {
        if (Dot(normals_[c], u) >= agree_) return c;
      }
      return Add(u);
    }
    // Two unit vectors that agree are at most cell_ apart, in every coordinate too.
    const int64_t x = CellOf(u.x), y = CellOf(u.y), z = CellOf(u.z);
    uint32_t found = kNone;
    for (int64_t dx = -1; dx <= 1; ++dx) {
      for (int64_t dy = -1; dy <= 1; ++dy) {
        for (int64_t dz = -1; dz <= 1; ++dz) {
          const auto it = cells_.find(CellKey(x + dx, y + dy, z + dz));
          if (it == cells_.end()) continue;
          for (uint32_t c = it->second; c != kNone; c = nextInCell_[c]) {
            if (c < found && Dot(normals_[c], u) >= agree_) found = c;
          }
        }
      }
    }
    return found != kNone ? found : Add(u);
  }

 private:
  static constexpr size_t kListUpTo = 32;
  static constexpr uint32_t kNone = ~0u;

  int64_t CellOf(double coordinate) const { return int64_t(std::floor(coordinate / cell_)); }
  static uint64_t CellKey(int64_t x, int64_t y, int64_t z) {
    // Coordinates lie within 1 of 0, so a cell index needs far fewer than 21 bits.
    return (uint64_t(x + (1 << 20)) << 42) | (uint64_t(y + (1 << 20)) << 21) |
           uint64_t(z + (1 << 20));
  }

  uint32_t Add(const UnitVector& u) {
    normals_.push_back(u);
    nextInCell_.push_back(kNone);
    if (normals_.size() == kListUpTo + 1) {
      for (uint32_t c = 0; c < normals_.size(); ++c) Place(c);
    } else if (normals_.size() > kListUpTo + 1) {
      Place(uint32_t(normals_.size() - 1));
    }
    return uint32_t(normals_.size() - 1);
  }

  void Place(uint32_t c) {
    const UnitVector& u = normals_[c];
    auto [it, added] = cells_.emplace(CellKey(CellOf(u.x), CellOf(u.y), CellOf(u.z)), c);
    if (!added) {
      nextInCell_[c] = it->second;
      it->second = c;
    }
  }

  double agree_;
  double cell_;
  std::vector<UnitVector> normals_;
  std::unordered_map<uint64_t, uint32_t> cells_;  // the last cluster placed in each cell
  std::vector<uint32_t> nextInCell_;              // the one placed before it in its cell
};

// Keys from authored normals: at each position, corners whose normals agree within the angle
// of the first corner of a cluster share its key.
std::vector<uint32_t> KeysFromNormals(const Mesh& mesh, const CornersByPosition& index,
                                      const std::vector<Point3>& cornerNormals,
                                      const std::vector<UnitVector>& faceNormals) {
  const double agree = std::cos(kNormalsAgreeDegrees * kPi / 180.0);
  std::vector<uint32_t> keys(3 * mesh.faces.size(), 0);
  uint32_t next = 0;
  NormalClusters clusters(agree);
  std::vector<uint32_t> unknown;
  for (size_t p = 0; p + 1 < index.first.size(); ++p) {
    clusters.Clear();
    unknown.clear();
    const uint32_t firstKey = next;  // clusters c of this position have keys firstKey + c
    for (uint32_t i = index.first[p]; i < index.first[p + 1]; ++i) {
      const uint32_t corner = index.corners[i];
      const Point3& n = cornerNormals[corner];
      UnitVector u = UnitOf(n.x, n.y, n.z);
      if (!u.valid) u = faceNormals[FaceOf(corner)];
      if (!u.valid) {
        unknown.push_back(corner);  // a face of no area: it takes the position's first normal
        continue;
      }
      const uint32_t key = firstKey + clusters.Find(u);
      if (key == next) ++next;
      keys[corner] = key;
    }
    if (!unknown.empty()) {
      const uint32_t key = next == firstKey ? next++ : firstKey;
      for (uint32_t corner : unknown) keys[corner] = key;
    }
  }
  return keys;
}

// Keys without normals: corners joined across every edge whose faces' angle is below the
// smooth angle, at both its ends.
std::vector<uint32_t> KeysFromFaceAngles(const Mesh& mesh, const std::vector<EdgePair>& pairs,
                                         const std::vector<UnitVector>& faceNormals,
                                         float smoothAngleDegrees) {
  const double smooth = std::cos(double(smoothAngleDegrees) * kPi / 180.0);
  std::vector<uint32_t> parent(3 * mesh.faces.size());
  std::iota(parent.begin(), parent.end(), 0u);
  for (const EdgePair& p : pairs) {
    const UnitVector& a = faceNormals[FaceOf(p.cornerF[0])];
    const UnitVector& b = faceNormals[FaceOf(p.cornerG[0])];
    // A face of no area has no angle to its neighbours: it follows them.
    if (a.valid && b.valid && !(Dot(a, b) > smooth)) continue;
    for (int end = 0; end < 2; ++end) {
      const uint32_t x = FindRoot(parent, p.cornerF[end]);
      const uint32_t y = FindRoot(parent, p.cornerG[end]);
      if (x != y) parent[std::max(x, y)] = std::min(x, y);
    }
  }
  for (uint32_t c = 0; c < parent.size(); ++c) parent[c] = FindRoot(parent, c);
  return parent;
}

// The corners of each position grouped by key, in face order within a group: a region takes
// faces over a position only through corners with its key there.
struct CornerGroups {
  std::vector<uint32_t> first;    // group g is slots[first[g]] to slots[end[g] - 1]
  std::vector<uint32_t> end;      // shrinks as faces that joined a region are dropped
  std::vector<uint32_t> slots;    // corners
  std::vector<uint32_t> groupOf;  // by corner
};

CornerGroups GroupCorners(const CornersByPosition& index, const std::vector<uint32_t>& keys) {
  CornerGroups groups;
  groups.slots = index.corners;
  groups.groupOf.resize(keys.size());
  for (size_t p = 0; p + 1 < index.first.size(); ++p) {
    const auto from = groups.slots.begin() + index.first[p];
    const auto to = groups.slots.begin() + index.first[p + 1];
    std::stable_sort(from, to, [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    for (auto it = from; it != to; ++it) {
      if (it == from || keys[*it] != keys[*(it - 1)]) {
        groups.first.push_back(uint32_t(it - groups.slots.begin()));
      }
      groups.groupOf[*it] = uint32_t(groups.first.size() - 1);
    }
  }
  groups.end.assign(groups.first.begin() + 1, groups.first.end());
  groups.end.push_back(uint32_t(groups.slots.size()));
  return groups;
}

// Regions grown from each face not yet in one, in face order: across smooth edges first, and
// only when no smooth edge leads further, over positions where keys agree (faces that touch at a
// corner only). A face whose key at some position differs from the region's is refused.
//
// A region looks at the corners of one key at one position once: a face it refused there stays
// refused, since a region's keys at its positions only grow in number and never change, and
// the faces taken meanwhile are in regions. Faces that hold one position twice with different
// keys fit no region but the one they seed, and are left out of the groups. So growth costs
// about the corners of the faces, not the square of the faces that crowd at one position.
std::vector<int32_t> GrowRegions(const Mesh& mesh, const CornersByPosition& index,
                                 const std::vector<uint32_t>& keys,
                                 const std::vector<EdgePair>& pairs, int* regionCount) {
  const size_t faceCount = mesh.faces.size();
  // Smooth neighbours by face: neighbours[first[f]] to neighbours[first[f + 1] - 1].
  std::vector<uint32_t> first(faceCount + 1, 0);
  for (const EdgePair& p : pairs) {
    if (!p.smooth) continue;
    ++first[FaceOf(p.cornerF[0]) + 1];
    ++first[FaceOf(p.cornerG[0]) + 1];
  }
  std::partial_sum(first.begin(), first.end(), first.begin());
  std::vector<uint32_t> neighbours(first.back());
  {
    std::vector<uint32_t> at(first.begin(), first.end() - 1);
    for (const EdgePair& p : pairs) {
      if (!p.smooth) continue;
      const uint32_t f = FaceOf(p.cornerF[0]), g = FaceOf(p.cornerG[0]);
      neighbours[at[f]++] = g;
      neighbours[at[g]++] = f;
    }
  }
  std::vector<int32_t> region(faceCount, -1);
  std::vector<int32_t> stampRegion(mesh.verts.size(), -1);
  std::vector<uint32_t> stampKey(mesh.verts.size(), 0);
  std::vector<uint32_t> members;
  int32_t next = 0;
  auto consistent = [&](uint32_t g) {
    for (int c = 0; c < 3; ++c) {
      for (int d = 0; d < c; ++d) {
        if (mesh.faces[g].v[d] == mesh.faces[g].v[c] && keys[3 * g + d] != keys[3 * g + c])
          return false;
      }
    }
    return true;
  };
  auto fits = [&](uint32_t g, int32_t r) {
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = mesh.faces[g].v[c];
      if (stampRegion[v] == r && stampKey[v] != keys[3 * g + c]) return false;
    }
    return consistent(g);
  };
  auto take = [&](uint32_t g, int32_t r) {
    region[g] = r;
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = mesh.faces[g].v[c];
      if (stampRegion[v] != r) {
        stampRegion[v] = r;
        stampKey[v] = keys[3 * g + c];
      }
    }
    members.push_back(g);
  };
  CornerGroups groups = GroupCorners(index, keys);
  {
    // Faces that fit no region are never candidates.
    for (size_t g = 0; g < groups.first.size(); ++g) {
      uint32_t kept = groups.first[g];
      for (uint32_t i = groups.first[g]; i < groups.end[g]; ++i) {
        if (consistent(FaceOf(groups.slots[i]))) groups.slots[kept++] = groups.slots[i];
      }
      groups.end[g] = kept;
    }
  }
  std::vector<int32_t> groupSeenBy(groups.first.size(), -1);
  for (uint32_t seed = 0; seed < faceCount; ++seed) {
    if (region[seed] != -1) continue;
    const int32_t r = next++;
    members.clear();
    take(seed, r);
    size_t edgeAt = 0, cornerAt = 0;
    while (edgeAt < members.size() || cornerAt < members.size()) {
      if (edgeAt < members.size()) {
        const uint32_t h = members[edgeAt++];
        for (uint32_t i = first[h]; i < first[h + 1]; ++i) {
          const uint32_t g = neighbours[i];
          if (region[g] == -1 && fits(g, r)) take(g, r);
        }
        continue;
      }
      const uint32_t h = members[cornerAt++];
      for (int c = 0; c < 3; ++c) {
        const uint32_t group = groups.groupOf[3 * h + c];
        if (groupSeenBy[group] == r) continue;
        groupSeenBy[group] = r;
        // In face order, dropping the faces that are in a region by now.
        uint32_t kept = groups.first[group];
        for (uint32_t i = groups.first[group]; i < groups.end[group]; ++i) {
          const uint32_t corner = groups.slots[i];
          const uint32_t g = FaceOf(corner);
          if (region[g] == -1 && fits(g, r)) take(g, r);
          if (region[g] == -1) groups.slots[kept++] = corner;
        }
        groups.end[group] = kept;
      }
    }
  }
  *regionCount = next;
  return region;
}

// Pairs of regions that meet at a position with different keys, each once (lower first).
std::vector<std::pair<int32_t, int32_t>> FindMeetings(const CornersByPosition& index,
                                                      const std::vector<uint32_t>& keys,
                                                      const std::vector<int32_t>& region) {
  // A position where very many regions meet (a fan of flat faces, say) is joined along its
  // regions beyond this many, rather than all with all: such a meeting needs more bits than
  // there are anyway.
  constexpr size_t kAllPairsUpTo = 64;
  std::vector<std::pair<int32_t, int32_t>> meetings;
  std::vector<std::pair<int32_t, uint32_t>> here;
  for (size_t p = 0; p + 1 < index.first.size(); ++p) {
    here.clear();
    for (uint32_t i = index.first[p]; i < index.first[p + 1]; ++i) {
      const uint32_t corner = index.corners[i];
      here.emplace_back(region[FaceOf(corner)], keys[corner]);
    }
    if (here.size() < 2) continue;
    std::sort(here.begin(), here.end());
    here.erase(std::unique(here.begin(), here.end()), here.end());
    for (size_t a = 0; a < here.size(); ++a) {
      const size_t last =
          here.size() <= kAllPairsUpTo ? here.size() : std::min(here.size(), a + kAllPairsUpTo);
      for (size_t b = a + 1; b < last; ++b) {
        if (here[a].first != here[b].first && here[a].second != here[b].second)
          meetings.emplace_back(here[a].first, here[b].first);
      }
    }
  }
  std::sort(meetings.begin(), meetings.end());
  meetings.erase(std::unique(meetings.begin(), meetings.end()), meetings.end());
  return meetings;
}

// Colours of the regions, 0 to 31, neighbours different where 32 colours allow (most saturated
// region first, then the one with most neighbours). Counts in *blended the meetings that had to
// share a colour.
std::vector<int> ColourRegions(int regionCount,
                               const std::vector<std::pair<int32_t, int32_t>>& meetings,
                               int64_t* blended) {
  std::vector<uint32_t> first(size_t(regionCount) + 1, 0);
  for (const auto& [a, b] : meetings) {
    ++first[size_t(a) + 1];
    ++first[size_t(b) + 1];
  }
  std::partial_sum(first.begin(), first.end(), first.begin());
  std::vector<int32_t> neighbours(first.back());
  {
    std::vector<uint32_t> at(first.begin(), first.end() - 1);
    for (const auto& [a, b] : meetings) {
      neighbours[at[size_t(a)]++] = b;
      neighbours[at[size_t(b)]++] = a;
    }
  }
  std::vector<int> colour(size_t(regionCount), -1);
  std::vector<uint32_t> seen(size_t(regionCount), 0);  // colours among coloured neighbours
  using Entry = std::tuple<int, uint32_t, int32_t>;    // saturation, degree, -region
  std::priority_queue<Entry> queue;
  for (int32_t r = 0; r < regionCount; ++r)
    queue.emplace(0, first[size_t(r) + 1] - first[size_t(r)], -r);
  while (!queue.empty()) {
    const auto [saturation, degree, negative] = queue.top();
    queue.pop();
    const size_t r = size_t(-negative);
    if (colour[r] != -1 || std::popcount(seen[r]) != saturation) continue;
    int chosen;
    if (seen[r] != ~0u) {
      chosen = std::countr_one(seen[r]);
    } else {
      int uses[kBits] = {};
      for (uint32_t i = first[r]; i < first[r + 1]; ++i) {
        const int c = colour[size_t(neighbours[i])];
        if (c >= 0) ++uses[c];
      }
      chosen = int(std::min_element(uses, uses + kBits) - uses);
      *blended += uses[chosen];
    }
    colour[r] = chosen;
    for (uint32_t i = first[r]; i < first[r + 1]; ++i) {
      const size_t n = size_t(neighbours[i]);
      if (colour[n] != -1 || (seen[n] & (1u << chosen))) continue;
      seen[n] |= 1u << chosen;
      queue.emplace(std::popcount(seen[n]), first[n + 1] - first[n], -int32_t(n));
    }
  }
  return colour;
}

}  // namespace

SmoothingStats SetSmoothingFromNormals(Mesh* mesh, const std::vector<Point3>& cornerNormals,
                                       float smoothAngleDegrees) {
  SmoothingStats stats;
  const size_t faceCount = mesh->faces.size();
  if (faceCount == 0) return stats;
  // The edge pairs first: their sort's working memory is gone before the rest is made.
  std::vector<EdgePair> pairs = FindEdgePairs(*mesh);
  std::vector<UnitVector> faceNormals(faceCount);
  for (size_t f = 0; f < faceCount; ++f) faceNormals[f] = FaceNormal(*mesh, mesh->faces[f]);
  const CornersByPosition index = IndexCorners(*mesh);
  stats.fromFaceAngles = cornerNormals.size() != 3 * faceCount;
  const std::vector<uint32_t> keys =
      stats.fromFaceAngles ? KeysFromFaceAngles(*mesh, pairs, faceNormals, smoothAngleDegrees)
                           : KeysFromNormals(*mesh, index, cornerNormals, faceNormals);
  std::vector<UnitVector>().swap(faceNormals);  // the keys hold what the rest needs of them
  for (EdgePair& p : pairs) {
    p.smooth = keys[p.cornerF[0]] == keys[p.cornerG[0]] && keys[p.cornerF[1]] == keys[p.cornerG[1]];
  }
  const std::vector<int32_t> region = GrowRegions(*mesh, index, keys, pairs, &stats.regions);
  const std::vector<int> colour =
      ColourRegions(stats.regions, FindMeetings(index, keys, region), &stats.blendedMeetings);
  uint32_t used = 0;
  for (size_t f = 0; f < faceCount; ++f) {
    const uint32_t bit = 1u << colour[size_t(region[f])];
    mesh->faces[f].smGroup = bit;
    used |= bit;
  }
  stats.bitsUsed = std::popcount(used);
  stats.edges = int64_t(pairs.size());
  for (const EdgePair& p : pairs) {
    const bool sameBit =
        mesh->faces[FaceOf(p.cornerF[0])].smGroup == mesh->faces[FaceOf(p.cornerG[0])].smGroup;
    if (sameBit != p.smooth) ++stats.edgesNotKept;
    if (p.smooth && region[FaceOf(p.cornerF[0])] != region[FaceOf(p.cornerG[0])])
      ++stats.smoothEdgesCut;
  }
  // Where a crease ends inside a smooth surface, two regions that must differ meet with one
  // normal: one bit per face cannot share their vertex there. The corners' keys and bits are
  // sorted, so that a position of very many keys costs no more than its sort.
  std::vector<std::pair<uint32_t, uint32_t>> seen;  // key, bit
  for (size_t p = 0; p + 1 < index.first.size(); ++p) {
    seen.clear();
    for (uint32_t i = index.first[p]; i < index.first[p + 1]; ++i) {
      const uint32_t corner = index.corners[i];
      seen.emplace_back(keys[corner], mesh->faces[FaceOf(corner)].smGroup);
    }
    std::sort(seen.begin(), seen.end());
    for (size_t i = 1; i < seen.size(); ++i) {
      if (seen[i].first == seen[i - 1].first && seen[i].second != seen[i - 1].second) {
        ++stats.positionsApart;
        break;
      }
    }
  }
  return stats;
}
