// .3ds files through lib3ds 1.3. lib3ds reads the file from memory through an input of our own
// that never hands out bytes outside the file and stops giving data (only zeros, which end every
// chunk loop of lib3ds) once the file has been read many times over, so that no file can keep it
// reading for ever; the chunk check before it keeps it from writing outside what it allocated.
//
// lib3ds's matrices are 4x4, stored column by column: m[i] is column i of a transform of column
// vectors, which is row i of the host's transform of row vectors. A node's matrix does not hold
// its pivot: a mesh point p, as lib3ds reads it, is placed at
// p * inverse(mesh matrix) * T(-pivot) * node.

#include "loaders/scene_3ds.h"

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/vector.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/speed_ledger.h"
#include "host/work_items.h"
#include "loaders/chunk_structure.h"
#include "loaders/multi_material.h"
#include "loaders/scene_file.h"
#include "paramfile/ascii_text.h"

namespace {

// ---- Reading from memory ----

struct MemoryInput {
  const unsigned char* data;
  long size;
  long position = 0;
  uint64_t budget;  // bytes that may still be read
  bool failed = false;
};

Lib3dsBool InputError(void* self) {
  return static_cast<MemoryInput*>(self)->failed ? LIB3DS_TRUE : LIB3DS_FALSE;
}

long InputSeek(void* self, long offset, Lib3dsIoSeek origin) {
  auto* in = static_cast<MemoryInput*>(self);
  long base = 0;
  if (origin == LIB3DS_SEEK_CUR) base = in->position;
  if (origin == LIB3DS_SEEK_END) base = in->size;
  const long target = base + offset;
  if (target < 0 || target > in->size) {
    in->failed = true;
    return -1;
  }
  in->position = target;
  return 0;
}

long InputTell(void* self) { return static_cast<MemoryInput*>(self)->position; }

size_t InputRead(void* self, void* buffer, size_t size) {
  auto* in = static_cast<MemoryInput*>(self);
  auto* out = static_cast<unsigned char*>(buffer);
  if (size > in->budget) {
    std::memset(out, 0, size);
    in->budget = 0;
    in->failed = true;
    return 0;
  }
  in->budget -= size;
  const long available = in->position >= 0 && in->position < in->size ? in->size - in->position : 0;
  const size_t got = std::min(size, static_cast<size_t>(available));
  if (got > 0) std::memcpy(out, in->data + in->position, got);
  // What the file does not hold reads as zeros.
  if (got < size) std::memset(out + got, 0, size - got);
  in->position += static_cast<long>(got);
  if (got < size) in->failed = true;
  return got;
}

size_t InputWrite(void*, const void*, size_t) { return 0; }

struct FileDeleter {
  void operator()(Lib3dsFile* f) const { lib3ds_file_free(f); }
};
struct IoDeleter {
  void operator()(Lib3dsIo* io) const { lib3ds_io_free(io); }
};

// ---- Transforms ----

Matrix3 ToMatrix3(const Lib3dsMatrix m) {
  Matrix3 out;
  for (int i = 0; i < 4; ++i) out.rows[i] = Point3(m[i][0], m[i][1], m[i][2]);
  return out;
}

bool Finite(const Matrix3& m) {
  for (const Point3& r : m.rows) {
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z)) return false;
  }
  return true;
}

bool Finite(const float* v, int n) {
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

// The inverse of an affine transform of row vectors, in double precision; false when it has
// none.
bool InverseOf(const Matrix3& m, double out[4][3]) {
  double a[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) a[i][j] = m.rows[i][j];
  }
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  if (!std::isfinite(det) || det == 0.0) return false;
  double inv[3][3];
  inv[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
  inv[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
  inv[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
  inv[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
  inv[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
  inv[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
  inv[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
  inv[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
  inv[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i][j] = inv[i][j];
  }
  // p * m = q  =>  p = (q - t) * inv
  for (int j = 0; j < 3; ++j) {
    double s = 0.0;
    for (int k = 0; k < 3; ++k) s -= m.rows[3][k] * inv[k][j];
    out[3][j] = s;
  }
  return true;
}

Point3 Transform(const float p[3], const double m[4][3]) {
  double r[3];
  for (int j = 0; j < 3; ++j) r[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + m[3][j];
  return Point3(static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]));
}

Matrix3 Translation(float x, float y, float z) {
  Matrix3 m;
  m.rows[3] = Point3(x, y, z);
  return m;
}

Matrix3 ObjectLocal(const Lib3dsVector pos, const Lib3dsQuat rot, const Lib3dsVector scl) {
  Lib3dsMatrix m;
  lib3ds_matrix_identity(m);
  lib3ds_matrix_translate(m, const_cast<float*>(pos));
  lib3ds_matrix_rotate(m, const_cast<float*>(rot));
  lib3ds_matrix_scale(m, const_cast<float*>(scl));
  return ToMatrix3(m);
}

Matrix3 PositionLocal(const Lib3dsVector pos) {
  Lib3dsMatrix m;
  lib3ds_matrix_identity(m);
  lib3ds_matrix_translate(m, const_cast<float*>(pos));
  return ToMatrix3(m);
}

// ---- Tracks, kept as their keys ----

// Evaluates a track held as keys in frame order at frame t, as lib3ds's own evaluation does
// (lib3ds_lin3_track_eval, lib3ds_quat_track_eval), but finding the keys around t by binary
// search rather than by walking the list: lib3ds is handed a track of just those two keys, so
// the spline, and every bit of the result, is its own. A repeating track repeats its span.
template <class Track, class Key, class Value>
void EvaluateKeys(const std::vector<Key>& keys, Lib3dsDword flags, float t,
                  void (*evaluate)(Track*, Value, Lib3dsFloat), Value out) {
  Track track{};
  auto one = [&](const Key& key) {
    Key copy = key;
    copy.next = nullptr;
    track.keyL = &copy;
    evaluate(&track, out, t);
  };
  const size_t n = keys.size();
  if (n == 0) return evaluate(&track, out, t);
  if (n == 1 || (t < static_cast<float>(keys[0].tcb.frame) && (flags & LIB3DS_REPEAT))) {
    return one(keys[0]);
  }
  // The key k with frame(k) <= t < frame(k + 1), compared in float as lib3ds compares; -1 or
  // n - 1 when there is none.
  auto spanOf = [&](float at) -> ptrdiff_t {
    auto after = std::upper_bound(keys.begin(), keys.end(), at, [](float v, const Key& k) {
      return v < static_cast<float>(k.tcb.frame);
    });
    return (after - keys.begin()) - 1;
  };
  float nt = t;
  ptrdiff_t k = spanOf(t);
  if (k < 0 || k >= static_cast<ptrdiff_t>(n) - 1) {
    if (!(flags & LIB3DS_REPEAT)) return one(keys[n - 1]);
    const Lib3dsIntd first = keys[0].tcb.frame, last = keys[n - 1].tcb.frame;
    nt = static_cast<Lib3dsFloat>(
             std::fmod(static_cast<double>(t - static_cast<float>(first)),
                       static_cast<double>(static_cast<int64_t>(last) - first))) +
         static_cast<float>(first);
    k = spanOf(nt);
    // lib3ds reads past its list here; the last key is what the span ends in.
    if (k < 0 || k >= static_cast<ptrdiff_t>(n) - 1) return one(keys[n - 1]);
  }
  Key a = keys[static_cast<size_t>(k)], b = keys[static_cast<size_t>(k) + 1];
  a.next = &b;
  b.next = nullptr;
  track.keyL = &a;
  evaluate(&track, out, nt);
}

template <class Key>
std::vector<Key> KeysOf(const Key* first) {
  std::vector<Key> keys;
  for (const Key* key = first; key; key = key->next) keys.push_back(*key);
  return keys;
}

// A keyframer node's own transform from its tracks, at the frame asked: translation, rotation
// and scale for an object node, the position for the others.
class StudioTracks : public sim::TransformController {
 public:
  explicit StudioTracks(Lib3dsNode* node) : type_(node->type) {
    if (type_ == LIB3DS_OBJECT_NODE) {
      const Lib3dsObjectData& d = node->data.object;
      pos_ = KeysOf(d.pos_track.keyL);
      posFlags_ = d.pos_track.flags;
      rot_ = KeysOf(d.rot_track.keyL);
      rotFlags_ = d.rot_track.flags;
      scl_ = KeysOf(d.scl_track.keyL);
      sclFlags_ = d.scl_track.flags;
      return;
    }
    const Lib3dsLin3Track* track = PositionTrack(node);
    if (track) {
      pos_ = KeysOf(track->keyL);
      posFlags_ = track->flags;
    }
  }

  static const Lib3dsLin3Track* PositionTrack(Lib3dsNode* node) {
    switch (node->type) {
      case LIB3DS_OBJECT_NODE:
        return &node->data.object.pos_track;
      case LIB3DS_CAMERA_NODE:
        return &node->data.camera.pos_track;
      case LIB3DS_TARGET_NODE:
        return &node->data.target.pos_track;
      case LIB3DS_LIGHT_NODE:
        return &node->data.light.pos_track;
      case LIB3DS_SPOT_NODE:
        return &node->data.spot.pos_track;
      default:
        return nullptr;
    }
  }

  Matrix3 LocalAt(double frame) const override {
    const auto t = static_cast<Lib3dsFloat>(frame);
    Lib3dsVector pos = {0, 0, 0};
    EvaluateKeys(pos_, posFlags_, t, lib3ds_lin3_track_eval, pos);
    if (type_ != LIB3DS_OBJECT_NODE) return PositionLocal(pos);
    Lib3dsQuat rot = {0, 0, 0, 1};
    EvaluateKeys(rot_, rotFlags_, t, lib3ds_quat_track_eval, rot);
    Lib3dsVector scl = {1, 1, 1};
    if (!scl_.empty()) EvaluateKeys(scl_, sclFlags_, t, lib3ds_lin3_track_eval, scl);
    return ObjectLocal(pos, rot, scl);
  }

  size_t KeyCount() const override { return pos_.size() + rot_.size() + scl_.size(); }

  // The first key whose value is not a finite number: its track's name and frame.
  bool FindNonFiniteKey(std::string* track, int* frame) const {
    auto check = [&](const auto& keys, const char* name, auto finite) {
      for (const auto& key : keys) {
        if (!finite(key)) {
          *track = name;
          *frame = key.tcb.frame;
          return true;
        }
      }
      return false;
    };
    auto lin3 = [](const Lib3dsLin3Key& k) { return Finite(k.value, 3); };
    auto quat = [](const Lib3dsQuatKey& k) { return Finite(k.axis, 3) && std::isfinite(k.angle); };
    return check(pos_, "position", lin3) || check(rot_, "rotation", quat) ||
           check(scl_, "scale", lin3);
  }

 private:
  Lib3dsNodeTypes type_;
  std::vector<Lib3dsLin3Key> pos_, scl_;
  std::vector<Lib3dsQuatKey> rot_;
  Lib3dsDword posFlags_ = 0, rotFlags_ = 0, sclFlags_ = 0;
};

// ---- The keyframer, read node by node ----
//
// lib3ds links each node it reads into its tree by searching the whole tree, recursively, for
// the parent's number, and inserts each key by walking its track from the start: quadratic in
// nodes and in keys, and a stack frame per level of a deep tree. Its node chunks are therefore
// hidden from its file reader and read here one at a time through lib3ds_node_read, with each
// track's keys handed over last first (so each lands at the front of its list), and the tree is
// linked through a table of node numbers.

constexpr uint16_t kMagicChunk = 0x4D4D, kKeyframerChunk = 0xB000;
constexpr uint16_t kFirstNodeChunk = 0xB001, kLastNodeChunk = 0xB007;
constexpr uint16_t kFirstTrackChunk = 0xB020, kLastTrackChunk = 0xB029;
// An identifier lib3ds's keyframer reader does not know, so it skips the chunk.
constexpr uint16_t kHiddenChunk = 0xB0FF;

uint16_t WordAt(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               static_cast<unsigned char>(b[at + 1]) << 8);
}

uint32_t DwordAt(const std::string& b, size_t at) {
  return static_cast<uint32_t>(WordAt(b, at)) | static_cast<uint32_t>(WordAt(b, at + 2)) << 16;
}

struct ChunkPlace {
  size_t offset, length;
  uint16_t id = 0;  // the chunk's identifier before it was hidden
};

void SetWordAt(std::string& b, size_t at, uint16_t word) {
  b[at] = static_cast<char>(word & 0xFF);
  b[at + 1] = static_cast<char>(word >> 8);
}

// The children of the chunk at offset (its data starts skip bytes after its header), as far as
// lib3ds reads them: each of its chunk loops ends at a chunk of identifier 0.
std::vector<ChunkPlace> ChildChunks(const std::string& b, size_t offset, size_t skip) {
  std::vector<ChunkPlace> children;
  const size_t end = std::min<size_t>(b.size(), offset + DwordAt(b, offset + 2));
  for (size_t at = offset + 6 + skip; at + 6 <= end;) {
    const size_t length = DwordAt(b, at + 2);
    if (WordAt(b, at) == 0 || length < 6 || length > end - at) break;
    children.push_back(ChunkPlace{at, length, WordAt(b, at)});
    at += length;
  }
  return children;
}

// The keyframer's node chunks in file order; each is hidden from lib3ds in bytes.
std::vector<ChunkPlace> HideNodeChunks(std::string& bytes) {
  std::vector<ChunkPlace> nodes;
  if (bytes.size() < 6 || WordAt(bytes, 0) != kMagicChunk) return nodes;
  for (const ChunkPlace& c : ChildChunks(bytes, 0, 0)) {
    if (WordAt(bytes, c.offset) != kKeyframerChunk) continue;
    for (ChunkPlace n : ChildChunks(bytes, c.offset, 0)) {
      n.id = WordAt(bytes, n.offset);
      if (n.id < kFirstNodeChunk || n.id > kLastNodeChunk) continue;
      nodes.push_back(n);
      SetWordAt(bytes, n.offset, kHiddenChunk);
    }
  }
  return nodes;
}

// Puts the keys of the track chunk at offset of node (a node chunk's bytes) in reverse order.
// The chunk check has measured every key, so the sizes are sound.
void ReverseTrackKeys(std::string& node, size_t offset, size_t length) {
  const uint16_t id = WordAt(node, offset);
  const size_t begin = offset + 6 + 14, end = offset + length;
  if (begin > end) return;
  const uint32_t count = DwordAt(node, offset + 6 + 10);
  std::vector<std::pair<size_t, size_t>> keys;  // offset, size
  size_t at = begin;
  for (uint32_t k = 0; k < count && at + 6 <= end; ++k) {
    const size_t start = at;
    const uint16_t flags = WordAt(node, at + 4);
    at += 6;
    for (int bit = 0; bit < 5; ++bit) at += (flags >> bit & 1) ? 4 : 0;
    switch (id) {
      case 0xB020:
      case 0xB022:
      case 0xB025:
        at += 12;
        break;
      case 0xB021:
        at += 16;
        break;
      case 0xB026:
        while (at < end && node[at] != '\0') ++at;
        ++at;
        break;
      case 0xB029:
        break;
      default:
        at += 4;
        break;
    }
    if (at > end) return;
    keys.emplace_back(start, at - start);
  }
  if (keys.size() < 2) return;
  std::string reversed;
  reversed.reserve(at - begin);
  for (auto it = keys.rbegin(); it != keys.rend(); ++it)
    reversed.append(node, it->first, it->second);
  node.replace(begin, reversed.size(), reversed);
}

Lib3dsNode* NewNodeFor(uint16_t chunk) {
  switch (chunk) {
    case 0xB001:
      return lib3ds_node_new_ambient();
    case 0xB002:
      return lib3ds_node_new_object();
    case 0xB003:
      return lib3ds_node_new_camera();
    case 0xB004:
      return lib3ds_node_new_target();
    case 0xB005:  // light
    case 0xB007:  // spotlight
      return lib3ds_node_new_light();
    case 0xB006:  // spotlight target
      return lib3ds_node_new_spot();
    default:
      return nullptr;
  }
}

// The keyframer's nodes, linked as lib3ds links them: each below the node whose number is its
// parent's (at the top when there is none), siblings in name order (strcmp), equal names in file
// order. Owns the nodes.
struct KeyframerTree {
  std::vector<Lib3dsNode*> nodes;  // file order
  Lib3dsNode* first = nullptr;     // the first top-level node; the rest follow through next

  KeyframerTree() = default;
  KeyframerTree(const KeyframerTree&) = delete;
  KeyframerTree& operator=(const KeyframerTree&) = delete;
  ~KeyframerTree() {
    // One by one, unlinked, so that lib3ds does not free the tree recursively.
    for (Lib3dsNode* node : nodes) {
      node->childs = nullptr;
      node->next = nullptr;
      lib3ds_node_free(node);
    }
  }
};

Lib3dsIo* NewInput(MemoryInput* input) {
  return lib3ds_io_new(input, InputError, InputSeek, InputTell, InputRead, InputWrite);
}

bool ReadKeyframerTree(std::string_view bytes, const std::vector<ChunkPlace>& chunks,
                       Lib3dsFile* file, KeyframerTree* tree) {
  std::unordered_map<Lib3dsWord, Lib3dsNode*> byNumber;
  for (size_t i = 0; i < chunks.size(); ++i) {
    std::string node(bytes.substr(chunks[i].offset, chunks[i].length));
    SetWordAt(node, 0, chunks[i].id);  // bytes may hold it hidden
    for (const ChunkPlace& child : ChildChunks(node, 0, 0)) {
      const uint16_t id = WordAt(node, child.offset);
      if (id >= kFirstTrackChunk && id <= kLastTrackChunk)
        ReverseTrackKeys(node, child.offset, child.length);
    }
    Lib3dsNode* n = NewNodeFor(WordAt(node, 0));
    if (!n) return false;
    tree->nodes.push_back(n);
    n->node_id = static_cast<Lib3dsWord>(i);  // lib3ds numbers nodes in file order by default
    MemoryInput input{reinterpret_cast<const unsigned char*>(node.data()),
                      static_cast<long>(node.size()), 0, 32ull * node.size() + (1u << 20)};
    std::unique_ptr<Lib3dsIo, IoDeleter> io(NewInput(&input));
    if (!io || !lib3ds_node_read(n, file, io.get())) return false;
    byNumber.emplace(n->node_id, n);
  }
  std::unordered_map<Lib3dsNode*, std::vector<Lib3dsNode*>> children;  // null: the top level
  for (Lib3dsNode* n : tree->nodes) {
    Lib3dsNode* parent = nullptr;
    if (n->parent_id != LIB3DS_NO_PARENT) {
      auto it = byNumber.find(n->parent_id);
      if (it != byNumber.end()) parent = it->second;
    }
    n->parent = parent;
    children[parent].push_back(n);
  }
  for (auto& [parent, list] : children) {
    std::stable_sort(list.begin(), list.end(), [](const Lib3dsNode* a, const Lib3dsNode* b) {
      return std::strcmp(a->name, b->name) < 0;
    });
    for (size_t i = 0; i + 1 < list.size(); ++i) list[i]->next = list[i + 1];
    (parent ? parent->childs : tree->first) = list.front();
  }
  return true;
}

// ---- Mesh arrays, read from the file's bytes ----
//
// lib3ds reads a mesh's points, texture coordinates and faces one value per call of its reader,
// which is most of the time a large file takes. Those chunks are hidden from it, as the
// keyframer's nodes are, and their values are read here straight from the bytes, as lib3ds
// would read them (the chunk check has measured every count and face number); lib3ds reads all
// the rest. Each mesh of lib3ds's list (name order, equal names in file order) is then matched
// with its arrays by name; should the list not be the meshes found, lib3ds reads the file whole.

constexpr uint16_t kMdataChunk = 0x3D3D, kMlibChunk = 0x3DC2, kCmagicChunk = 0xC23D;
constexpr uint16_t kNamedObjectChunk = 0x4000, kTriObjectChunk = 0x4100;
constexpr uint16_t kPointArrayChunk = 0x4110, kFaceArrayChunk = 0x4120;
constexpr uint16_t kMaterialGroupChunk = 0x4130, kTexVertsChunk = 0x4140;
constexpr uint16_t kSmoothGroupChunk = 0x4150;
// An identifier lib3ds's mesh reader does not know, so it skips the chunk.
constexpr uint16_t kHiddenArrayChunk = 0x41FF;

// One mesh chunk's arrays in the file's bytes: each points at its chunk's data (the count
// first), null when the mesh has none.
struct FileMeshArrays {
  std::string name;  // the named object's
  const unsigned char* points = nullptr;
  const unsigned char* texels = nullptr;
  const unsigned char* faces = nullptr;
  const unsigned char* smoothing = nullptr;          // a dword per face
  std::vector<const unsigned char*> materialGroups;  // a name, a count, face numbers; file order
};

struct HiddenArrays {
  std::vector<FileMeshArrays> meshes;  // one per mesh chunk, in file order
  std::vector<ChunkPlace> hidden;      // the chunks hidden, with their identifiers
};

const unsigned char* DataAt(const std::string& b, size_t offset) {
  return reinterpret_cast<const unsigned char*>(b.data()) + offset + 6;
}

// Hides the array chunks of every mesh where lib3ds reads meshes (the scene data, at the top
// or in the file chunk; named objects; their mesh chunks) and answers where they are.
HiddenArrays HideMeshArrays(std::string& bytes) {
  HiddenArrays found;
  if (bytes.size() < 6) return found;
  auto hide = [&](const ChunkPlace& c) {
    found.hidden.push_back(c);
    SetWordAt(bytes, c.offset, kHiddenArrayChunk);
  };
  std::vector<ChunkPlace> sceneData;
  const uint16_t root = WordAt(bytes, 0);
  if (root == kMdataChunk) {
    sceneData.push_back(ChunkPlace{0, bytes.size(), root});
  } else if (root == kMagicChunk || root == kMlibChunk || root == kCmagicChunk) {
    for (const ChunkPlace& c : ChildChunks(bytes, 0, 0)) {
      if (c.id == kMdataChunk) sceneData.push_back(c);
    }
  }
  for (const ChunkPlace& data : sceneData) {
    for (const ChunkPlace& object : ChildChunks(bytes, data.offset, 0)) {
      if (object.id != kNamedObjectChunk) continue;
      // The chunk check has found the name ended within 64 bytes.
      const char* name = reinterpret_cast<const char*>(DataAt(bytes, object.offset));
      const size_t nameSize = std::strlen(name) + 1;
      for (const ChunkPlace& tri : ChildChunks(bytes, object.offset, nameSize)) {
        if (tri.id != kTriObjectChunk) continue;
        FileMeshArrays mesh;
        mesh.name = name;
        for (const ChunkPlace& c : ChildChunks(bytes, tri.offset, 0)) {
          const unsigned char* d = DataAt(bytes, c.offset);
          if (c.id == kPointArrayChunk) {
            mesh.points = d;
          } else if (c.id == kTexVertsChunk) {
            mesh.texels = d;
          } else if (c.id == kFaceArrayChunk) {
            mesh.faces = d;
            mesh.smoothing = nullptr;
            mesh.materialGroups.clear();
            const size_t faceData = 2 + 8 * static_cast<size_t>(WordAt(bytes, c.offset + 6));
            for (const ChunkPlace& part : ChildChunks(bytes, c.offset, faceData)) {
              if (part.id == kSmoothGroupChunk) mesh.smoothing = DataAt(bytes, part.offset);
              if (part.id == kMaterialGroupChunk)
                mesh.materialGroups.push_back(DataAt(bytes, part.offset));
            }
          } else {
            continue;
          }
          hide(c);
        }
        found.meshes.push_back(std::move(mesh));
      }
    }
  }
  return found;
}

void UnhideChunks(std::string& bytes, const std::vector<ChunkPlace>& hidden) {
  for (const ChunkPlace& c : hidden) SetWordAt(bytes, c.offset, c.id);
}

// The arrays of each mesh of file's list, in the list's order; false when the list is not the
// meshes found (lib3ds then has to read the arrays itself).
bool MatchMeshArrays(const Lib3dsFile* file, const std::vector<FileMeshArrays>& found,
                     std::vector<const FileMeshArrays*>* matched) {
  std::vector<const FileMeshArrays*> order;
  order.reserve(found.size());
  for (const FileMeshArrays& m : found) order.push_back(&m);
  std::stable_sort(order.begin(), order.end(),
                   [](const FileMeshArrays* a, const FileMeshArrays* b) {
                     return std::strcmp(a->name.c_str(), b->name.c_str()) < 0;
                   });
  size_t i = 0;
  for (const Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next, ++i) {
    if (i == order.size() || order[i]->name != mesh->name || mesh->points != 0 ||
        mesh->faces != 0 || mesh->texels != 0) {
      return false;
    }
  }
  if (i != order.size()) return false;
  *matched = std::move(order);
  return true;
}

// Little-endian values, as lib3ds's reader puts them together.
uint16_t Word16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Dword32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
float Float32(const unsigned char* p) { return std::bit_cast<float>(Dword32(p)); }

// A mesh's arrays as lib3ds read them.
class Lib3dsArrays {
 public:
  explicit Lib3dsArrays(const Lib3dsMesh* mesh) : mesh_(mesh) {}
  uint32_t Points() const { return mesh_->points; }
  void Point(uint32_t i, float out[3]) const { std::memcpy(out, mesh_->pointL[i].pos, 12); }
  uint32_t Texels() const { return mesh_->texels; }
  void Texel(uint32_t i, float out[2]) const { std::memcpy(out, mesh_->texelL[i], 8); }
  uint32_t Faces() const { return mesh_->faces; }
  void Corners(uint32_t i, uint32_t out[3]) const {
    for (int k = 0; k < 3; ++k) out[k] = mesh_->faceL[i].points[k];
  }
  uint32_t Smoothing(uint32_t i) const { return mesh_->faceL[i].smoothing; }
  const char* Material(uint32_t i) const { return mesh_->faceL[i].material; }

 private:
  const Lib3dsMesh* mesh_;
};

// A mesh's arrays read from the file's bytes. Points come out as lib3ds leaves them: for a mesh
// whose matrix M mirrors (negative determinant), lib3ds moves each point it has read by
// M * scale(-1, 1, 1) * inverse(M), the inverse being whatever lib3ds_matrix_inv leaves when it
// finds none; the same lib3ds calls in the same order give the same bits.
class FileArrays {
 public:
  FileArrays(const FileMeshArrays& a, const Lib3dsMesh* mesh) : a_(a) {
    Lib3dsMatrix matrix;
    std::memcpy(matrix, mesh->matrix, sizeof matrix);
    if (lib3ds_matrix_det(matrix) < 0.0) {
      Lib3dsMatrix inverse;
      lib3ds_matrix_copy(inverse, matrix);
      lib3ds_matrix_inv(inverse);
      lib3ds_matrix_copy(mirror_, matrix);
      lib3ds_matrix_scale_xyz(mirror_, -1.0f, 1.0f, 1.0f);
      lib3ds_matrix_mult(mirror_, inverse);
      mirrored_ = true;
    }
    faces_ = a.faces ? Word16(a.faces) : 0;
    if (faces_ == 0 || a.materialGroups.empty()) return;
    // Face material lists in file order: a later list takes a face from an earlier one.
    groupOf_.assign(faces_, 0);
    for (size_t g = 0; g < a.materialGroups.size(); ++g) {
      const unsigned char* list = a.materialGroups[g];
      list += std::strlen(reinterpret_cast<const char*>(list)) + 1;
      const uint16_t count = Word16(list);
      for (uint16_t k = 0; k < count; ++k)
        groupOf_[Word16(list + 2 + 2 * k)] = static_cast<uint32_t>(g + 1);
    }
  }
  uint32_t Points() const { return a_.points ? Word16(a_.points) : 0; }
  void Point(uint32_t i, float out[3]) const {
    const unsigned char* p = a_.points + 2 + 12 * static_cast<size_t>(i);
    for (int k = 0; k < 3; ++k) out[k] = Float32(p + 4 * k);
    if (mirrored_) Mirror(out);
  }
  uint32_t Texels() const { return a_.texels ? Word16(a_.texels) : 0; }
  void Texel(uint32_t i, float out[2]) const {
    const unsigned char* p = a_.texels + 2 + 8 * static_cast<size_t>(i);
    out[0] = Float32(p);
    out[1] = Float32(p + 4);
  }
  uint32_t Faces() const { return faces_; }
  void Corners(uint32_t i, uint32_t out[3]) const {
    const unsigned char* p = a_.faces + 2 + 8 * static_cast<size_t>(i);
    for (int k = 0; k < 3; ++k) out[k] = Word16(p + 2 * k);
  }
  uint32_t Smoothing(uint32_t i) const {
    return a_.smoothing ? Dword32(a_.smoothing + 4 * static_cast<size_t>(i)) : 0;
  }
  const char* Material(uint32_t i) const {
    const uint32_t g = groupOf_.empty() ? 0 : groupOf_[i];
    return g == 0 ? "" : reinterpret_cast<const char*>(a_.materialGroups[g - 1]);
  }

 private:
  // Out of line, so that the loop over the points of a mesh that does not mirror stays as tight.
  [[gnu::noinline]] void Mirror(float point[3]) const {
    Lib3dsVector read, moved;
    std::memcpy(read, point, sizeof read);
    lib3ds_vector_transform(moved, const_cast<Lib3dsMatrix&>(mirror_), read);
    std::memcpy(point, moved, sizeof moved);
  }

  const FileMeshArrays& a_;
  Lib3dsMatrix mirror_{};
  bool mirrored_ = false;
  uint32_t faces_ = 0;
  std::vector<uint32_t> groupOf_;  // per face: 1 + its material list, 0 for none
};

// A mesh converted for the host, before its faces' materials are known.
struct ConvertedMesh {
  Mesh mesh;  // points in the mesh's own axes; faces' material IDs number materialNames
  std::vector<const char*> materialNames;  // faces' material names, distinct, in order of first
                                           // use; borrowed from lib3ds or the bytes
  std::string error;                       // the mesh's first fault; nothing else is set then
  bool outOfMemory = false;                // the conversion ran out of memory
};

// Converts a mesh's arrays (checked in the order a reader meets them) without touching the
// scene, so that meshes convert side by side.
template <class Arrays>
void ConvertMeshArrays(const Arrays& arrays, const Lib3dsMesh* mesh, ConvertedMesh* out) {
  const std::string meshName = Quoted(mesh->name);
  auto fail = [&](const std::string& what) { out->error = "mesh " + meshName + ": " + what; };
  const Matrix3 meshMatrix = ToMatrix3(mesh->matrix);
  double toLocal[4][3];
  if (!Finite(meshMatrix) || !InverseOf(meshMatrix, toLocal))
    return fail("its matrix is not an invertible transform");
  const uint32_t points = arrays.Points(), texels = arrays.Texels(), faces = arrays.Faces();
  if (texels > 0 && texels < points) {
    return fail(std::to_string(texels) + " texture coordinates for " + std::to_string(points) +
                " points (one per point is needed)");
  }
  Mesh& m = out->mesh;
  // The points are appended to room made at once, not sized first: sizing would fill them with
  // zeros only for them to be overwritten. (The faces are sized: their appends cost more than
  // the zeros.)
  m.verts.reserve(points);
  for (uint32_t i = 0; i < points; ++i) {
    float p[3];
    arrays.Point(i, p);
    if (!Finite(p, 3)) return fail("point " + std::to_string(i) + " is not a finite number");
    m.verts.push_back(Transform(p, toLocal));
  }
  std::unordered_map<std::string_view, uint16_t> idOfName;
  // Runs of faces mostly share one material name: the last one found is tried first.
  const char* lastName = nullptr;
  uint16_t lastId = 0;
  m.faces.resize(faces);
  for (uint32_t i = 0; i < faces; ++i) {
    Face& face = m.faces[i];
    uint32_t corners[3];
    arrays.Corners(i, corners);
    for (int k = 0; k < 3; ++k) {
      if (corners[k] >= points) {
        return fail("face " + std::to_string(i) + " uses point " + std::to_string(corners[k]) +
                    ", but the mesh has " + std::to_string(points) + " points");
      }
      face.v[k] = corners[k];
    }
    face.smGroup = arrays.Smoothing(i);
    const char* name = arrays.Material(i);
    if (lastName == nullptr || (name != lastName && std::strcmp(lastName, name) != 0)) {
      auto [it, added] = idOfName.emplace(name, static_cast<uint16_t>(out->materialNames.size()));
      if (added) out->materialNames.push_back(name);
      lastId = it->second;
    }
    lastName = name;
    face.setMatID(lastId);
  }
  if (texels > 0) {
    m.tVerts.reserve(texels);
    for (uint32_t i = 0; i < texels; ++i) {
      float t[2];
      arrays.Texel(i, t);
      if (!Finite(t, 2))
        return fail("texture coordinate " + std::to_string(i) + " is not a finite number");
      m.tVerts.emplace_back(t[0], t[1], 0.0f);
    }
    m.tvFace.resize(faces);
    for (uint32_t i = 0; i < faces; ++i) {
      for (int k = 0; k < 3; ++k) m.tvFace[i].t[k] = m.faces[i].v[k];
    }
  }
}

// Converts mesh from its arrays in the bytes (non-null) or, without them, as lib3ds read it.
void ConvertMesh(const Lib3dsMesh* mesh, const FileMeshArrays* fileArrays, ConvertedMesh* out) {
  try {
    if (fileArrays) {
      ConvertMeshArrays(FileArrays(*fileArrays, mesh), mesh, out);
    } else {
      ConvertMeshArrays(Lib3dsArrays(mesh), mesh, out);
    }
  } catch (const std::bad_alloc&) {
    *out = ConvertedMesh();
    out->outOfMemory = true;
  }
}

// ---- The scene ----

struct LoadError {
  std::string message;
};

[[noreturn]] void Fail(std::string message) { throw LoadError{std::move(message)}; }

class Converter {
 public:
  // fileArrays, when non-null, holds the arrays of each mesh of file's list, in its order.
  Converter(Lib3dsFile* file, Lib3dsNode* firstNode,
            const std::vector<const FileMeshArrays*>* fileArrays, sim::Scene& scene)
      : file_(file), firstNode_(firstNode), scene_(scene) {
    // The first mesh of each name, as lib3ds_file_mesh_by_name finds it, without a walk of the
    // mesh list per node.
    size_t i = 0;
    for (Lib3dsMesh* mesh = file_->meshes; mesh; mesh = mesh->next, ++i) {
      meshes_.emplace(mesh->name, mesh);
      prepared_.emplace(mesh, Prepared{fileArrays ? (*fileArrays)[i] : nullptr, {}, false});
    }
  }

  void Run() {
    ConvertMeshes();
    ReadMaterials();
    if (firstNode_) {
      ReadKeyframerNodes();
      // A mesh that no node of the keyframer shows still belongs to the scene.
      for (Lib3dsMesh* mesh = file_->meshes; mesh; mesh = mesh->next) {
        if (!shownMeshes_.count(mesh)) AddMeshNode(mesh);
      }
    } else {
      for (Lib3dsMesh* mesh = file_->meshes; mesh; mesh = mesh->next) AddMeshNode(mesh);
      for (Lib3dsCamera* camera = file_->cameras; camera; camera = camera->next) {
        if (!Finite(camera->position, 3))
          Fail("camera " + Quoted(camera->name) + ": its position is not a finite number");
        scene_.AddNode(camera->name)
            .Transform(Translation(camera->position[0], camera->position[1], camera->position[2]))
            .SetObject(sim::ObjectKind::Camera);
      }
      for (Lib3dsLight* light = file_->lights; light; light = light->next) {
        if (!Finite(light->position, 3))
          Fail("light " + Quoted(light->name) + ": its position is not a finite number");
        scene_.AddNode(light->name)
            .Transform(Translation(light->position[0], light->position[1], light->position[2]))
            .SetObject(sim::ObjectKind::Light);
      }
    }
  }

 private:
  void ReadMaterials() {
    for (Lib3dsMaterial* m = file_->materials; m; m = m->next) {
      sim::Material& material = scene_.AddMaterial(m->name);
      SetMaterial(material, m);
      materials_.emplace(m->name, &material);  // the first of a name is the one faces get
    }
  }

  static void SetMaterial(sim::Material& material, Lib3dsMaterial* m) {
    if (!Finite(m->diffuse, 3) || !std::isfinite(m->transparency) || !std::isfinite(m->shininess)) {
      Fail("material " + Quoted(m->name) +
           ": its colour, transparency or shininess is not a finite number");
    }
    material.Diffuse(m->diffuse[0], m->diffuse[1], m->diffuse[2])
        .Transparency(m->transparency)
        .SpecularPower(m->shininess * 100.0f);  // the file's percentage, as 3D Studio shows it
    const struct {
      int channel;
      const Lib3dsTextureMap& map;
    } maps[] = {{ID_DI, m->texture1_map},
                {ID_SP, m->specular_map},
                {ID_OP, m->opacity_map},
                {ID_RL, m->reflection_map}};
    for (const auto& entry : maps) {
      if (entry.map.name[0]) material.Map(entry.channel, entry.map.name);
    }
  }

  sim::Material* DefaultMaterial() {
    if (!defaultMaterial_) {
      Lib3dsMaterial* m = lib3ds_material_new();
      defaultMaterial_ = &scene_.AddMaterial(kDefault3dsMaterialName);
      SetMaterial(*defaultMaterial_, m);
      lib3ds_material_free(m);
    }
    return defaultMaterial_;
  }

  // The material a face names; faces without one, or with a name no material has, get lib3ds's
  // default material.
  sim::Material* FaceMaterial(const char* name) {
    if (!name[0]) return DefaultMaterial();
    auto it = materials_.find(name);
    return it == materials_.end() ? DefaultMaterial() : it->second;
  }

  // Every mesh converted, side by side: a mesh's conversion depends on the mesh alone. Its
  // faults are reported where the mesh is first given to a node, in scene order.
  void ConvertMeshes() {
    std::vector<std::pair<Lib3dsMesh*, Prepared*>> work;
    work.reserve(prepared_.size());
    for (Lib3dsMesh* mesh = file_->meshes; mesh; mesh = mesh->next)
      work.emplace_back(mesh, &prepared_.at(mesh));
    RunWorkItems(static_cast<int>(work.size()), [&work](int i) {
      auto [mesh, prepared] = work[static_cast<size_t>(i)];
      ConvertMesh(mesh, prepared->fileArrays, &prepared->converted);
    });
  }

  // Gives node the mesh as a triangle mesh object, its points in the mesh's own axes.
  void SetMesh(sim::Node& node, Lib3dsMesh* mesh) {
    Prepared& prepared = prepared_.at(mesh);
    ConvertedMesh again;
    ConvertedMesh* converted = &prepared.converted;
    // A mesh that a second node shows is converted again for it.
    if (prepared.given) {
      ConvertMesh(mesh, prepared.fileArrays, &again);
      converted = &again;
    }
    prepared.given = true;
    if (converted->outOfMemory) throw std::bad_alloc();
    if (!converted->error.empty()) Fail(converted->error);
    Mesh& out = node.MeshObject().GetMesh();
    out = std::move(converted->mesh);
    // The materials of the faces' names, in order of first use; names of one material share
    // its ID.
    std::vector<sim::Material*> used;
    std::unordered_map<sim::Material*, uint16_t> idOf;
    std::vector<uint16_t> idOfName(converted->materialNames.size());
    bool renumbered = false;
    for (size_t j = 0; j < idOfName.size(); ++j) {
      sim::Material* material = FaceMaterial(converted->materialNames[j]);
      auto [it, added] = idOf.emplace(material, static_cast<uint16_t>(used.size()));
      if (added) used.push_back(material);
      idOfName[j] = it->second;
      renumbered = renumbered || it->second != j;
    }
    if (renumbered) {
      for (Face& face : out.faces) face.setMatID(idOfName[face.getMatID()]);
    }
    node.Material(used.empty() ? DefaultMaterial() : MaterialForFaces(&scene_, &multis_, used));
    converted->materialNames.clear();
  }

  // A node placed by its mesh's matrix (no keyframer node shows the mesh).
  void AddMeshNode(Lib3dsMesh* mesh) {
    sim::Node& node = scene_.AddNode(mesh->name);
    node.Transform(ToMatrix3(mesh->matrix));
    if (mesh->object_flags & LIB3DS_OBJECT_HIDDEN) node.Hidden(true);
    SetMesh(node, mesh);
  }

  struct Placed {
    Lib3dsNode* node;
    sim::Node* simNode;
  };

  Lib3dsMesh* MeshNamed(const char* name) const {
    auto it = meshes_.find(name);
    return it == meshes_.end() ? nullptr : it->second;
  }

  void ReadKeyframerNodes() {
    // Depth first, in the keyframer's order; an ambient light node is no scene node, and what
    // hangs below it hangs below its parent.
    struct Pending {
      Lib3dsNode* node;
      sim::Node* parent;
    };
    std::vector<Pending> stack;
    auto pushChildren = [&stack](Lib3dsNode* first, sim::Node* parent) {
      std::vector<Lib3dsNode*> siblings;
      for (Lib3dsNode* n = first; n; n = n->next) siblings.push_back(n);
      for (auto it = siblings.rbegin(); it != siblings.rend(); ++it)
        stack.push_back(Pending{*it, parent});
    };
    pushChildren(firstNode_, nullptr);
    while (!stack.empty()) {
      const Pending p = stack.back();
      stack.pop_back();
      sim::Node* simNode = p.parent;
      if (p.node->type != LIB3DS_AMBIENT_NODE && p.node->type != LIB3DS_UNKNOWN_NODE) {
        simNode = AddKeyframerNode(p.node, p.parent);
        placed_.push_back(Placed{p.node, simNode});
      }
      pushChildren(p.node->childs, simNode);
    }
    PlaceNodes();
  }

  sim::Node* AddKeyframerNode(Lib3dsNode* n, sim::Node* parent) {
    std::string name = n->name;
    if (n->type == LIB3DS_OBJECT_NODE && n->data.object.instance[0]) name = n->data.object.instance;
    if (n->type == LIB3DS_TARGET_NODE || n->type == LIB3DS_SPOT_NODE) name += ".Target";
    sim::Node& node = scene_.AddNode(name, parent);
    if (n->flags1 & LIB3DS_HIDDEN) node.Hidden(true);
    switch (n->type) {
      case LIB3DS_OBJECT_NODE: {
        Lib3dsMesh* mesh = std::strcmp(n->name, "$$$DUMMY") == 0 ? nullptr : MeshNamed(n->name);
        if (!mesh) {
          node.Helper();
          break;
        }
        shownMeshes_.insert(mesh);
        SetMesh(node, mesh);
        const float* pivot = n->data.object.pivot;
        if (!Finite(pivot, 3))
          Fail("node " + Quoted(name.c_str()) + ": its pivot is not a finite number");
        node.ObjectOffset(Translation(-pivot[0], -pivot[1], -pivot[2]));
        break;
      }
      case LIB3DS_CAMERA_NODE:
        node.SetObject(sim::ObjectKind::Camera);
        break;
      case LIB3DS_LIGHT_NODE:
        node.SetObject(sim::ObjectKind::Light);
        break;
      default:
        node.Helper();
        break;
    }
    return &node;
  }

  // Every node's own transform: fixed for a node whose tracks hold a key each at most, else its
  // tracks, kept as keys and evaluated at the time asked (its own tracks alone decide its
  // transform relative to its parent).
  void PlaceNodes() {
    for (const Placed& p : placed_) {
      auto tracks = std::make_unique<StudioTracks>(p.node);
      std::string track;
      int frame = 0;
      if (tracks->FindNonFiniteKey(&track, &frame)) {
        Fail("node " + Quoted(p.simNode->GetName()) + ": the key at frame " +
             std::to_string(frame) + " of its " + track + " track is not a finite number");
      }
      const Matrix3 first = tracks->LocalAt(0.0);
      if (!Finite(first)) {
        Fail("node " + Quoted(p.simNode->GetName()) + ": its animation gives a transform that is " +
             "not a finite number at frame 0");
      }
      if (Moves(*tracks, p.node)) {
        p.simNode->Controller(std::move(tracks));
      } else {
        p.simNode->Transform(first);
      }
    }
  }

  // Whether a track of node holds more than one key.
  static bool Moves(const StudioTracks& tracks, Lib3dsNode* node) {
    if (tracks.KeyCount() <= 1) return false;
    if (node->type != LIB3DS_OBJECT_NODE) return true;
    const Lib3dsObjectData& d = node->data.object;
    auto several = [](const auto* key) { return key && key->next; };
    return several(d.pos_track.keyL) || several(d.rot_track.keyL) || several(d.scl_track.keyL);
  }

  Lib3dsFile* file_;
  Lib3dsNode* firstNode_;
  sim::Scene& scene_;
  std::unordered_map<std::string, Lib3dsMesh*> meshes_;
  std::map<std::string, sim::Material*> materials_;
  sim::Material* defaultMaterial_ = nullptr;
  MultiMaterials multis_;
  std::vector<Placed> placed_;
  std::set<Lib3dsMesh*> shownMeshes_;
  struct Prepared {
    const FileMeshArrays* fileArrays;  // null: lib3ds read the arrays
    ConvertedMesh converted;           // moved to the first node given the mesh
    bool given;
  };
  std::unordered_map<Lib3dsMesh*, Prepared> prepared_;
};

}  // namespace

namespace {

// Reads bytes with lib3ds into *file (new); false when lib3ds cannot read them.
bool ReadWithLib3ds(const std::string& bytes, std::unique_ptr<Lib3dsFile, FileDeleter>* file) {
  MemoryInput input{reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<long>(bytes.size()), 0, 32ull * bytes.size() + (1u << 20)};
  std::unique_ptr<Lib3dsIo, IoDeleter> io(NewInput(&input));
  file->reset(lib3ds_file_new());
  if (!io || !*file) throw std::bad_alloc();
  return lib3ds_file_read(file->get(), io.get());
}

// Loads the file's bytes, which it changes (chunks hidden from lib3ds).
bool Load3dsOwnBytes(std::string& bytes, const std::string& displayName, sim::Scene* scene,
                     std::string* error, MeshArrayReader reader) {
  ChunkFault fault;
  if (!Check3dsChunks(bytes, &fault)) {
    *error = displayName + ": " + fault.message;
    return false;
  }
  const std::string unreadable = displayName +
                                 ": lib3ds cannot read the file: its chunks are whole, but what "
                                 "they hold is not what lib3ds expects";
  // lib3ds reads all but the keyframer's nodes, read one by one below, and the meshes' arrays.
  const std::vector<ChunkPlace> nodeChunks = HideNodeChunks(bytes);
  HiddenArrays arrays;
  if (reader == MeshArrayReader::kFileBytes) arrays = HideMeshArrays(bytes);
  std::unique_ptr<Lib3dsFile, FileDeleter> file;
  if (!ReadWithLib3ds(bytes, &file)) {
    *error = unreadable;
    return false;
  }
  std::vector<const FileMeshArrays*> matched;
  if (!arrays.hidden.empty() && !MatchMeshArrays(file.get(), arrays.meshes, &matched)) {
    UnhideChunks(bytes, arrays.hidden);
    arrays = HiddenArrays();
    if (!ReadWithLib3ds(bytes, &file)) {
      *error = unreadable;
      return false;
    }
  }
  KeyframerTree tree;
  if (!ReadKeyframerTree(bytes, nodeChunks, file.get(), &tree)) {
    *error = unreadable;
    return false;
  }
  try {
    Converter(file.get(), tree.first, arrays.hidden.empty() ? nullptr : &matched, *scene).Run();
  } catch (const LoadError& e) {
    *error = displayName + ": " + e.message;
    return false;
  }
  return true;
}

}  // namespace

bool Load3dsSceneBytes(std::string_view bytes, const std::string& displayName, sim::Scene* scene,
                       std::string* error, MeshArrayReader reader) {
  std::string own(bytes);
  return Load3dsOwnBytes(own, displayName, scene, error, reader);
}

bool Load3dsScene(const std::string& path, sim::Scene* scene, std::string* error) {
  std::string bytes;
  if (!ReadWholeFile(path, &bytes, error)) return false;
  // The ledger's "chunkhiding" off: lib3ds reads the mesh arrays too (the same scene).
  return Load3dsOwnBytes(
      bytes, path, scene, error,
      SpeedupOn(Speedup::kChunkHiding) ? MeshArrayReader::kFileBytes : MeshArrayReader::kLib3ds);
}
