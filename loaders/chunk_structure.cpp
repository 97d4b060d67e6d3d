// The walk goes only into the chunks that lib3ds reads as holders of other chunks, in the places
// where it reads them; every other chunk is checked for its header and its place in its parent.
// Where lib3ds reads a count and then that many items, the chunk must hold them, and a face
// number in a face material list must name a face: lib3ds writes through it unchecked.

#include "loaders/chunk_structure.h"

#include <climits>
#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr uint16_t kM3dMagic = 0x4D4D, kMlibMagic = 0x3DC2, kCmagic = 0xC23D;
constexpr uint16_t kM3dVersion = 0x0002, kMdata = 0x3D3D, kMeshVersion = 0x3D3E,
                   kMasterScale = 0x0100;
constexpr uint16_t kColorF = 0x0010, kColor24 = 0x0011, kLinColor24 = 0x0012, kLinColorF = 0x0013;
constexpr uint16_t kIntPercentage = 0x0030, kFloatPercentage = 0x0031;
constexpr uint16_t kAmbientLight = 0x2100, kSolidBackground = 0x1200;
constexpr uint16_t kNamedObject = 0x4000, kTriObject = 0x4100, kPointArray = 0x4110,
                   kPointFlagArray = 0x4111, kFaceArray = 0x4120, kMeshMaterialGroup = 0x4130,
                   kTexVerts = 0x4140, kSmoothGroup = 0x4150, kMeshMatrix = 0x4160,
                   kMeshColor = 0x4165, kBoxMap = 0x4190;
constexpr uint16_t kDirectLight = 0x4600, kSpotlight = 0x4610, kCamera = 0x4700;
constexpr uint16_t kMatEntry = 0xAFFF, kMatName = 0xA000, kMatMapName = 0xA300;
constexpr uint16_t kKfData = 0xB000, kKfHeader = 0xB00A, kKfSegment = 0xB008,
                   kKfCurrentTime = 0xB009, kNodeHeader = 0xB010, kInstanceName = 0xB011,
                   kPivot = 0xB013, kBoundBox = 0xB014, kMorphSmooth = 0xB015, kNodeId = 0xB030;
constexpr uint16_t kFirstNodeTag = 0xB001, kLastNodeTag = 0xB007;
constexpr uint16_t kFirstTrack = 0xB020, kLastTrack = 0xB029;
constexpr uint16_t kNoParent = 65535;

// Where a chunk stands: what lib3ds reads its children as.
enum class Place {
  Root,
  Magic,
  Mdata,
  NamedObject,
  TriObject,
  FaceArray,
  Light,
  Spotlight,
  Camera,
  Material,
  Colour,
  Percentage,
  Map,
  KfData,
  NodeTag,
  Leaf,
};

struct ChunkName {
  uint16_t id;
  const char* name;
};
constexpr ChunkName kChunkNames[] = {
    {kM3dMagic, "file"},
    {kMdata, "scene data"},
    {kNamedObject, "named object"},
    {kTriObject, "mesh"},
    {kPointArray, "points"},
    {kPointFlagArray, "point flags"},
    {kFaceArray, "faces"},
    {kMeshMaterialGroup, "face materials"},
    {kTexVerts, "texture coordinates"},
    {kSmoothGroup, "smoothing groups"},
    {kMeshMatrix, "mesh matrix"},
    {kDirectLight, "light"},
    {kSpotlight, "spotlight"},
    {kCamera, "camera"},
    {kMatEntry, "material"},
    {kMatName, "material name"},
    {kMatMapName, "map file name"},
    {kKfData, "keyframer"},
    {kKfHeader, "keyframer header"},
    {kNodeHeader, "node header"},
    {kInstanceName, "instance name"},
    {kPivot, "pivot"},
    {kNodeId, "node number"},
    {0xB002, "object node"},
    {0xB003, "camera node"},
    {0xB004, "target node"},
    {0xB005, "light node"},
    {0xB020, "position track"},
    {0xB021, "rotation track"},
    {0xB022, "scale track"},
};

// Maps of a material, each a holder of a percentage, a file name and map parameters.
constexpr uint16_t kMapChunks[] = {0xA200, 0xA33E, 0xA33A, 0xA340, 0xA210, 0xA342, 0xA230, 0xA344,
                                   0xA204, 0xA348, 0xA33C, 0xA346, 0xA33D, 0xA34A, 0xA220, 0xA34C};
// Colours and percentages of a material.
constexpr uint16_t kMatColourChunks[] = {0xA010, 0xA020, 0xA030};
constexpr uint16_t kMatPercentageChunks[] = {0xA040, 0xA041, 0xA042, 0xA050,
                                             0xA052, 0xA053, 0xA084};

template <size_t N>
bool OneOf(uint16_t id, const uint16_t (&list)[N]) {
  for (uint16_t x : list) {
    if (x == id) return true;
  }
  return false;
}

std::string Hex4(uint32_t v) {
  static const char* digits = "0123456789ABCDEF";
  std::string s = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) s += digits[(v >> shift) & 0xF];
  return s;
}

uint16_t Word(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Dword(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct NodeRecord {
  uint64_t offset;
  uint32_t id;
  uint32_t parent;
  bool hasHeader;
};

class Walker {
 public:
  explicit Walker(std::string_view bytes)
      : data_(reinterpret_cast<const unsigned char*>(bytes.data())), size_(bytes.size()) {}

  bool Run(ChunkFault* fault) {
    fault_ = fault;
    if (size_ < 6) {
      return FileFault("the file is too short to be a .3ds file (" + std::to_string(size_) +
                       " bytes; a .3ds file begins with a 6-byte chunk header)");
    }
    const uint16_t id = Word(data_);
    if (id != kM3dMagic && id != kMlibMagic && id != kCmagic && id != kMdata) {
      return FileFault("not a .3ds file: it begins with chunk " + Hex4(id) + ", not " +
                       Hex4(kM3dMagic));
    }
    const uint32_t length = Dword(data_ + 2);
    if (length < 6)
      return Fault(id, 0, "length " + std::to_string(length) + " is shorter than a chunk header");
    if (length > size_) {
      return Fault(id, 0,
                   "length " + std::to_string(length) + " runs past the end of the file (" +
                       std::to_string(size_) + " bytes)");
    }
    if (!Chunk(id == kMdata ? Place::Mdata : Place::Magic, id, 0, length)) return false;
    return CheckNodes();
  }

 private:
  bool FileFault(std::string message) {
    fault_->id = 0;
    fault_->offset = 0;
    fault_->message = std::move(message);
    return false;
  }

  bool Fault(uint16_t id, uint64_t offset, const std::string& what) {
    fault_->id = id;
    fault_->offset = offset;
    std::string name;
    for (const ChunkName& n : kChunkNames) {
      if (n.id == id) name = std::string(" (") + n.name + ")";
    }
    fault_->message =
        "chunk " + Hex4(id) + name + " at offset " + std::to_string(offset) + ": " + what;
    return false;
  }

  // The header of the child chunk at offset at of the chunk id at [begin, end): it must fit, be
  // at least a header long and end within its holder (described for the message).
  bool ChildHeader(uint16_t id, uint64_t begin, uint64_t end, uint64_t at,
                   const std::string& holder, uint16_t* childId, uint32_t* length) {
    if (end - at < 6) {
      return Fault(
          id, begin,
          "its last " + std::to_string(end - at) + " bytes are too few for a chunk header");
    }
    *childId = Word(data_ + at);
    *length = Dword(data_ + at + 2);
    if (*length < 6) {
      return Fault(*childId, at,
                   "length " + std::to_string(*length) + " is shorter than a chunk header");
    }
    if (*length > end - at) {
      return Fault(*childId, at,
                   "length " + std::to_string(*length) + " runs past the end of the " + holder);
    }
    return true;
  }

  // The children of the chunk at [begin, end) whose data (children excluded) is the first
  // dataSize bytes after its header: whole chunks, one after another, up to its end.
  bool Children(Place place, uint16_t id, uint64_t begin, uint64_t end, uint64_t dataSize) {
    uint64_t at = begin + 6 + dataSize;
    while (at < end) {
      uint16_t childId;
      uint32_t length;
      if (!ChildHeader(id, begin, end, at,
                       "chunk that holds it (" + Hex4(id) + " at offset " + std::to_string(begin) +
                           ", ending at offset " + std::to_string(end) + ")",
                       &childId, &length)) {
        return false;
      }
      const Data d{data_ + at + 6, length - 6ull};
      bool sound;
      if (place == Place::FaceArray && childId == kMeshMaterialGroup) {
        sound = MaterialGroup(childId, at, d);
      } else if (place == Place::FaceArray && childId == kSmoothGroup) {
        sound = Need(childId, at, d, 4ull * faceCount_,
                     "smoothing words for " + std::to_string(faceCount_) + " faces");
      } else {
        sound = Chunk(PlaceOf(place, childId), childId, at, at + length);
      }
      if (!sound) return false;
      at += length;
    }
    return true;
  }

  static Place PlaceOf(Place parent, uint16_t id) {
    switch (parent) {
      case Place::Magic:
        if (id == kMdata) return Place::Mdata;
        if (id == kKfData) return Place::KfData;
        break;
      case Place::Mdata:
        if (id == kNamedObject) return Place::NamedObject;
        if (id == kMatEntry) return Place::Material;
        if (id == kAmbientLight || id == kSolidBackground) return Place::Colour;
        break;
      case Place::NamedObject:
        if (id == kTriObject) return Place::TriObject;
        if (id == kDirectLight) return Place::Light;
        if (id == kCamera) return Place::Camera;
        break;
      case Place::TriObject:
        if (id == kFaceArray) return Place::FaceArray;
        break;
      case Place::Light:
        if (id == kSpotlight) return Place::Spotlight;
        break;
      case Place::Material:
        if (OneOf(id, kMatColourChunks)) return Place::Colour;
        if (OneOf(id, kMatPercentageChunks)) return Place::Percentage;
        if (OneOf(id, kMapChunks)) return Place::Map;
        break;
      case Place::KfData:
        if (id >= kFirstNodeTag && id <= kLastNodeTag) return Place::NodeTag;
        break;
      default:
        break;
    }
    return Place::Leaf;
  }

  // The data of a chunk: its bytes after the header, up to its end.
  struct Data {
    const unsigned char* p;
    uint64_t size;
  };

  // A NUL-ended name at the start of d, of at most limit bytes with its NUL: its size.
  bool Name(uint16_t id, uint64_t begin, Data d, uint64_t limit, uint64_t* nameSize) {
    const uint64_t room = std::min(d.size, limit);
    const void* nul = std::memchr(d.p, 0, room);
    if (!nul) {
      if (d.size < limit) return Fault(id, begin, "its name is not ended within the chunk");
      return Fault(id, begin,
                   "its name is longer than " + std::to_string(limit - 1) + " characters");
    }
    *nameSize = static_cast<uint64_t>(static_cast<const unsigned char*>(nul) - d.p) + 1;
    return true;
  }

  bool Need(uint16_t id, uint64_t begin, Data d, uint64_t need, const std::string& what) {
    if (d.size >= need) return true;
    return Fault(id, begin,
                 what + " needs " + std::to_string(need) + " bytes of data, but the chunk holds " +
                     std::to_string(d.size));
  }

  // A list of count items of itemSize bytes after a 2-byte count: its size.
  bool CountedList(uint16_t id, uint64_t begin, Data d, uint64_t itemSize, const char* items,
                   uint64_t* listSize, uint32_t* countOut = nullptr) {
    if (!Need(id, begin, d, 2, "its count")) return false;
    const uint32_t count = Word(d.p);
    if (countOut) *countOut = count;
    *listSize = 2 + itemSize * count;
    return Need(id, begin, d, *listSize, std::to_string(count) + " " + items);
  }

  bool Chunk(Place place, uint16_t id, uint64_t begin, uint64_t end) {
    const Data d{data_ + begin + 6, end - begin - 6};
    uint64_t size = 0;
    switch (place) {
      case Place::TriObject:
        return TriObject(id, begin, end);
      case Place::Magic:
      case Place::Mdata:
      case Place::Material:
      case Place::Colour:
      case Place::Percentage:
      case Place::Map:
      case Place::KfData:
        return Children(place, id, begin, end, 0);
      case Place::NamedObject:
        if (!Name(id, begin, d, 64, &size)) return false;
        return Children(place, id, begin, end, size);
      case Place::FaceArray: {
        uint32_t count = 0;
        if (!CountedList(id, begin, d, 8, "faces", &size, &count)) return false;
        faceCount_ = count;
        ++faceLists_;
        faceListOffset_ = begin;
        for (uint32_t i = 0; i < count; ++i) {
          for (int k = 0; k < 3; ++k) {
            const uint16_t corner = Word(d.p + 2 + 8 * i + 2 * k);
            if (corner > highestCorner_ || highestCornerFace_ < 0) {
              highestCorner_ = corner;
              highestCornerFace_ = static_cast<int64_t>(i);
            }
          }
        }
        return Children(place, id, begin, end, size);
      }
      case Place::Light:
        if (!Need(id, begin, d, 12, "the light's position")) return false;
        return Children(place, id, begin, end, 12);
      case Place::Spotlight:
        if (!Need(id, begin, d, 20, "the spotlight's target, hotspot and falloff")) return false;
        return Children(place, id, begin, end, 20);
      case Place::Camera:
        if (!Need(id, begin, d, 32, "the camera's position, target, roll and lens")) return false;
        return Children(place, id, begin, end, 32);
      case Place::NodeTag:
        return NodeTag(id, begin, end);
      case Place::Root:
      case Place::Leaf:
        return Leaf(id, begin, d);
    }
    return true;
  }

  bool Leaf(uint16_t id, uint64_t begin, Data d) {
    uint64_t size = 0;
    switch (id) {
      case kM3dVersion:
      case kMeshVersion:
      case kMasterScale:
      case kKfCurrentTime:
      case kMorphSmooth:
        return Need(id, begin, d, 4, "its value");
      case kColorF:
      case kLinColorF:
        return Need(id, begin, d, 12, "its colour");
      case kColor24:
      case kLinColor24:
        return Need(id, begin, d, 3, "its colour");
      case kIntPercentage:
        return Need(id, begin, d, 2, "its percentage");
      case kFloatPercentage:
        return Need(id, begin, d, 4, "its percentage");
      case kPointArray:
        ++pointLists_;
        return CountedList(id, begin, d, 12, "points", &size, &pointCount_);
      case kPointFlagArray:
        return CountedList(id, begin, d, 2, "point flags", &size);
      case kTexVerts:
        return CountedList(id, begin, d, 8, "texture coordinates", &size);
      case kMeshMatrix:
        return Need(id, begin, d, 48, "the mesh matrix");
      case kMeshColor:
        return Need(id, begin, d, 1, "the mesh colour");
      case kBoxMap: {
        Data rest = d;
        for (int i = 0; i < 6; ++i) {
          if (!Name(id, begin, rest, 64, &size)) return false;
          rest.p += size;
          rest.size -= size;
        }
        return true;
      }
      case kMatName:
      case kMatMapName:
      case kInstanceName:
        return Name(id, begin, d, 64, &size);
      case kKfHeader:
        if (!Need(id, begin, d, 2, "the keyframer revision")) return false;
        if (!Name(id, begin, Data{d.p + 2, d.size - 2}, 13, &size)) return false;
        return Need(id, begin, d, 2 + size + 4, "the keyframer header");
      case kKfSegment:
        return Need(id, begin, d, 8, "the frame segment");
      default:
        return true;
    }
  }

  // A mesh: lib3ds works out every face's normal from its corners as soon as it has read the
  // mesh, so each corner must name a point of the mesh's one point list.
  bool TriObject(uint16_t id, uint64_t begin, uint64_t end) {
    pointLists_ = faceLists_ = 0;
    pointCount_ = 0;
    highestCorner_ = 0;
    highestCornerFace_ = -1;
    if (!Children(Place::TriObject, id, begin, end, 0)) return false;
    if (pointLists_ > 1) return Fault(id, begin, "the mesh has more than one point list");
    if (faceLists_ > 1) return Fault(id, begin, "the mesh has more than one face list");
    if (highestCornerFace_ >= 0 && highestCorner_ >= pointCount_) {
      return Fault(kFaceArray, faceListOffset_,
                   "face " + std::to_string(highestCornerFace_) + " uses point " +
                       std::to_string(highestCorner_) + ", but the mesh has " +
                       std::to_string(pointCount_) + " points");
    }
    return true;
  }

  bool MaterialGroup(uint16_t id, uint64_t begin, Data d) {
    // lib3ds reads it only inside a face list, after the faces it numbers.
    uint64_t nameSize = 0;
    if (!Name(id, begin, d, 64, &nameSize)) return false;
    const Data list{d.p + nameSize, d.size - nameSize};
    uint64_t size = 0;
    uint32_t count = 0;
    if (!CountedList(id, begin, list, 2, "face numbers", &size, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint16_t face = Word(list.p + 2 + 2 * i);
      if (face >= faceCount_) {
        return Fault(id, begin,
                     "face number " + std::to_string(face) + " names no face (the mesh has " +
                         std::to_string(faceCount_) + ")");
      }
    }
    return true;
  }

  bool NodeTag(uint16_t id, uint64_t begin, uint64_t end) {
    NodeRecord record{begin, static_cast<uint32_t>(nodeTagCount_), kNoParent, false};
    ++nodeTagCount_;
    uint16_t tracksSeen = 0;  // one bit per track kind, from kFirstTrack
    uint64_t at = begin + 6;
    while (at < end) {
      uint16_t childId;
      uint32_t length;
      if (!ChildHeader(id, begin, end, at,
                       "node that holds it (at offset " + std::to_string(begin) + ")", &childId,
                       &length)) {
        return false;
      }
      const Data d{data_ + at + 6, length - 6ull};
      uint64_t size = 0;
      if (childId == kNodeId) {
        if (!Need(childId, at, d, 2, "the node number")) return false;
        record.id = Word(d.p);
      } else if (childId == kNodeHeader) {
        if (!Name(childId, at, d, 64, &size)) return false;
        if (!Need(childId, at, d, size + 6, "the node's flags and parent")) return false;
        record.parent = Word(d.p + size + 4);
        record.hasHeader = true;
      } else if (childId == kPivot) {
        if (!Need(childId, at, d, 12, "the pivot")) return false;
      } else if (childId == kBoundBox) {
        if (!Need(childId, at, d, 24, "the bounding box")) return false;
      } else if (childId >= kFirstTrack && childId <= kLastTrack) {
        // lib3ds reads a second track of a kind into the first (two morph tracks crash it).
        const uint16_t bit = static_cast<uint16_t>(1u << (childId - kFirstTrack));
        if (tracksSeen & bit) return Fault(childId, at, "the node already has this track");
        tracksSeen |= bit;
        if (!Track(childId, at, d)) return false;
      } else if (!Leaf(childId, at, d)) {
        return false;
      }
      at += length;
    }
    if (!record.hasHeader) return Fault(id, begin, "the node has no header (name and parent)");
    nodes_.push_back(record);
    return true;
  }

  // An animation track: flags, 8 bytes lib3ds skips, the key count, then the keys, each a frame,
  // flags that say which of five spline parameters follow, and the value. lib3ds evaluates a
  // track by searching its keys in frame order, and a repeating one over their span: the frames
  // must increase from key to key, or the search runs off its list.
  bool Track(uint16_t id, uint64_t begin, Data d) {
    if (!Need(id, begin, d, 14, "the track header")) return false;
    const uint64_t keys = Dword(d.p + 10);
    if (keys > (d.size - 14) / 6) {
      return Fault(id, begin,
                   std::to_string(keys) + " keys cannot fit in its " + std::to_string(d.size - 14) +
                       " bytes of keys");
    }
    uint64_t at = 14;
    int64_t previousFrame = INT64_MIN;
    for (uint64_t k = 0; k < keys; ++k) {
      const std::string key = "key " + std::to_string(k);
      if (d.size - at < 6) return Fault(id, begin, key + " runs past the end of the track");
      const int32_t frame = static_cast<int32_t>(Dword(d.p + at));
      const uint16_t flags = Word(d.p + at + 4);
      at += 6;
      for (int bit = 0; bit < 5; ++bit) {
        if (flags & (1u << bit)) at += 4;
      }
      uint64_t value = 0;
      switch (id) {
        case 0xB020:  // position
        case 0xB022:  // scale
        case 0xB025:  // colour
          value = 12;
          break;
        case 0xB021:  // rotation: angle and axis
          value = 16;
          break;
        case 0xB026: {  // morph: an object name
          if (at > d.size) return Fault(id, begin, key + " runs past the end of the track");
          uint64_t nameSize = 0;
          // lib3ds keeps it in 11 bytes; a longer one fails its read and loses the key.
          if (!Name(id, begin, Data{d.p + at, d.size - at}, 11, &nameSize)) return false;
          value = nameSize;
          break;
        }
        case 0xB029:  // hide: the key alone
          break;
        default:  // field of view, roll, hotspot, falloff
          value = 4;
          break;
      }
      at += value;
      if (at > d.size) return Fault(id, begin, key + " runs past the end of the track");
      if (frame <= previousFrame) {
        return Fault(id, begin,
                     key + " at frame " + std::to_string(frame) +
                         " does not come after the key before it (frame " +
                         std::to_string(previousFrame) + ")");
      }
      previousFrame = frame;
    }
    return true;
  }

  // lib3ds links each node to the node whose number is its parent's: numbers must be unique and
  // the parent links must not loop, or lib3ds builds a tree that holds itself.
  bool CheckNodes() {
    std::map<uint32_t, size_t> byId;
    for (size_t i = 0; i < nodes_.size(); ++i) {
      auto [it, added] = byId.emplace(nodes_[i].id, i);
      if (!added) {
        return Fault(0xB030, nodes_[i].offset,
                     "node number " + std::to_string(nodes_[i].id) +
                         " is already the number of the node at offset " +
                         std::to_string(nodes_[it->second].offset));
      }
    }
    // 0: not seen, 1: on the chain being followed, 2: leads to a top-level node.
    std::vector<int> state(nodes_.size(), 0);
    for (size_t i = 0; i < nodes_.size(); ++i) {
      std::vector<size_t> chain;
      size_t at = i;
      while (state[at] == 0) {
        state[at] = 1;
        chain.push_back(at);
        if (nodes_[at].parent == kNoParent) break;
        auto it = byId.find(nodes_[at].parent);
        if (it == byId.end()) break;  // lib3ds makes such a node a top-level node
        at = it->second;
        if (state[at] == 1) {
          return Fault(kNodeHeader, nodes_[at].offset,
                       "the parents of node number " + std::to_string(nodes_[at].id) +
                           " lead back to itself");
        }
      }
      for (size_t k : chain) state[k] = 2;
    }
    return true;
  }

  const unsigned char* data_;
  uint64_t size_;
  ChunkFault* fault_ = nullptr;
  uint32_t faceCount_ = 0;  // faces of the face list being walked
  // The mesh being walked: its point and face lists, and the highest point a face corner names.
  int pointLists_ = 0, faceLists_ = 0;
  uint32_t pointCount_ = 0;
  uint32_t highestCorner_ = 0;
  int64_t highestCornerFace_ = -1;
  uint64_t faceListOffset_ = 0;
  int nodeTagCount_ = 0;
  std::vector<NodeRecord> nodes_;
};

}  // namespace

bool Check3dsChunks(std::string_view bytes, ChunkFault* fault) { return Walker(bytes).Run(fault); }
