// Scene files through the Open Asset Import Library. The library gives a node tree whose
// meshes are split by material, in a Y-up frame for most formats (it turns COLLADA and .blend
// files Y-up itself; FBX files say their up axis in the scene's metadata, glTF is Y-up by
// definition). Its matrices hold column vectors: row i, column j of the library's matrix is row
// j, column i of the host's.

#include "loaders/scene_assimp.h"

#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <malloc.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "loaders/assimp_guard.h"
#include "loaders/multi_material.h"
#include "loaders/opened_files_io.h"
#include "loaders/position_weld.h"
#include "loaders/scene_file.h"
#include "loaders/scene_obj.h"
#include "loaders/smoothing_from_normals.h"
#include "paramfile/ascii_text.h"
#include "preview/png_write.h"

namespace {

// The highest frame the panel's spinners offer: animation is sampled up to it at most.
constexpr int kLastFrame = 25000;
// Frames per second where the file gives no frame rate.
constexpr double kDefaultFramesPerSecond = 30.0;

std::string LowerExtension(const std::string& path) {
  return LowerAscii(std::filesystem::path(path).extension().string());
}

struct LoadError {
  std::string message;
};

[[noreturn]] void Fail(std::string message) { throw LoadError{std::move(message)}; }

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

Matrix3 HostMatrix(const aiMatrix4x4& m) {
  return Matrix3(Point3(m.a1, m.b1, m.c1), Point3(m.a2, m.b2, m.c2), Point3(m.a3, m.b3, m.c3),
                 Point3(m.a4, m.b4, m.c4));
}

bool Finite(const Matrix3& m) {
  for (const Point3& r : m.rows) {
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z)) return false;
  }
  return true;
}

bool Finite(const aiVector3D& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The rotation that takes the file's up axis (0 x, 1 y, 2 z; sign +1 or -1) to the host's +Z,
// about the axis that the two are both perpendicular to.
Matrix3 UpToZ(int axis, int sign) {
  const Point3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  if (axis == 1) {
    return sign > 0 ? Matrix3(x, z, y * -1.0f, Point3()) : Matrix3(x, z * -1.0f, y, Point3());
  }
  if (axis == 0) {
    return sign > 0 ? Matrix3(z, y, x * -1.0f, Point3()) : Matrix3(z * -1.0f, y, x, Point3());
  }
  return sign > 0 ? Matrix3() : Matrix3(x, y * -1.0f, z * -1.0f, Point3());
}

constexpr const char* kUnstatedUp = "+Y (the file states none, or the library made it so)";

std::string UpAxisNote(const std::string& said, int axis, int sign) {
  return "up axis: " + said + (axis == 2 && sign > 0 ? ", kept" : ", turned to +Z");
}

// The frame rate an FBX file gives by its time mode, or 0.
double FbxFrameRate(const aiScene* ai) {
  if (!ai->mMetaData) return 0.0;
  int32_t mode = 0;
  if (!ai->mMetaData->Get("FrameRate", mode)) return 0.0;
  static const double kRates[] = {0,     120, 100, 60,   50,     48, 30, 30, 29.97,
                                  29.97, 25,  24,  1000, 23.976, 0,  96, 72, 59.94};
  if (mode == 14) {
    float custom = 0.0f;
    if (ai->mMetaData->Get("CustomFrameRate", custom) && std::isfinite(custom) && custom > 0)
      return custom;
    return 0.0;
  }
  if (mode < 0 || mode >= static_cast<int32_t>(std::size(kRates))) return 0.0;
  return kRates[mode];
}

// A channel's value at a time, held before its first key and after its last.
template <class Key, class Value, class Mix>
Value Sample(const Key* keys, unsigned count, double time, const Value& fallback, Mix mix) {
  if (count == 0 || !keys) return fallback;
  if (time <= keys[0].mTime) return keys[0].mValue;
  if (time >= keys[count - 1].mTime) return keys[count - 1].mValue;
  const Key* next = std::upper_bound(keys, keys + count, time,
                                     [](double t, const Key& k) { return t < k.mTime; });
  const Key* prev = next - 1;
  const double span = next->mTime - prev->mTime;
  const float f = span > 0 ? static_cast<float>((time - prev->mTime) / span) : 0.0f;
  return mix(prev->mValue, next->mValue, f);
}

struct BuiltMesh {
  Mesh mesh;
  sim::Material* material = nullptr;
  SmoothingStats stats;
  std::vector<Point3> cornerNormals;
  bool skinned = false;
  // Until FinishMeshes: the file's corner normals and the smooth angle they are read with.
  std::vector<Point3> normals;
  float smoothAngle = 0;
};

class Converter {
 public:
  Converter(const aiScene* ai, const std::string& extension, const std::string& stem,
            const SceneLoadOptions& options, sim::Scene& scene, SceneNotes& notes)
      : ai_(ai),
        extension_(extension),
        stem_(stem),
        options_(options),
        scene_(scene),
        notes_(notes) {}

  void Run() {
    if (!ai_->mRootNode) Fail("the file holds no scene");
    ChooseAxes();
    ChooseAnimation();
    ReadMaterials();
    for (unsigned i = 0; i < ai_->mNumCameras; ++i)
      cameras_.insert(ai_->mCameras[i]->mName.C_Str());
    for (unsigned i = 0; i < ai_->mNumLights; ++i) lights_.insert(ai_->mLights[i]->mName.C_Str());
    ReadNodes();
    PlaceNodes();
  }

  // The materials alone, into the scene (as Run adds them).
  std::vector<sim::Material*> RunMaterials() {
    ReadMaterials();
    return materials_;
  }

  // Smoothing from normals and the meshes handed to their nodes, once the library's scene is
  // no longer needed (it may be freed before): the smoothing's working memory does not come on
  // top of the library's scene, and a mesh that one node uses is moved, not copied.
  void FinishMeshes() {
    for (auto& [key, built] : built_) {
      if (built.mesh.faces.empty()) continue;
      built.stats = SetSmoothingFromNormals(&built.mesh, built.normals, built.smoothAngle);
      if (notes_.keepCornerNormals) built.cornerNormals = std::move(built.normals);
      std::vector<Point3>().swap(built.normals);
    }
    std::map<const BuiltMesh*, size_t> usesLeft;
    for (const MeshNode& m : meshNodes_) ++usesLeft[m.built];
    for (const MeshNode& m : meshNodes_) {
      BuiltMesh& built = *m.built;
      // A mesh used by several nodes is copied to each, as the host's instances are.
      notes_.smoothing.push_back({m.node->Name(), m.node, built.stats, built.cornerNormals});
      if (built.skinned) notes_.skinnedNodes.push_back(m.node->Name());
      if (--usesLeft[m.built] == 0) {
        m.object->GetMesh() = std::move(built.mesh);
      } else {
        m.object->GetMesh() = built.mesh;
      }
    }
  }

 private:
  void ChooseAxes() {
    int axis = 1, sign = 1;
    std::string said = extension_ == ".gltf" || extension_ == ".glb" ? "+Y (glTF)" : kUnstatedUp;
    int32_t fileAxis = 0, fileSign = 1;
    if (extension_ == ".fbx" && ai_->mMetaData && ai_->mMetaData->Get("UpAxis", fileAxis) &&
        fileAxis >= 0 && fileAxis <= 2) {
      if (!ai_->mMetaData->Get("UpAxisSign", fileSign) || fileSign == 0) fileSign = 1;
      axis = fileAxis;
      sign = fileSign > 0 ? 1 : -1;
      said = std::string(sign > 0 ? "+" : "-") + "XYZ"[axis] + " (as the file states)";
    }
    if (options_.up) {
      axis = *options_.up == 'z' ? 2 : 1;
      sign = 1;
      said = std::string("+") + (axis == 2 ? "Z" : "Y") + " (--up)";
    }
    up_ = UpToZ(axis, sign);
    notes_.upAxis = UpAxisNote(said, axis, sign);
  }

  // The animation that --animation names (refused when the file has none of that name), or
  // else the file's first.
  const aiAnimation* PickAnimation() const {
    if (options_.animation.empty())
      return ai_->mNumAnimations > 0 && ai_->mAnimations ? ai_->mAnimations[0] : nullptr;
    const aiAnimation* picked = nullptr;
    std::string names;
    for (unsigned i = 0; i < ai_->mNumAnimations; ++i) {
      const std::string name = ai_->mAnimations[i] ? ai_->mAnimations[i]->mName.C_Str() : "";
      if (!ai_->mAnimations[i]) continue;
      if (name == options_.animation && !picked) picked = ai_->mAnimations[i];
      names += (i ? ", " : "") + Quoted(name);
    }
    if (!picked) {
      Fail("no animation " + Quoted(options_.animation) + " (the file has " +
           (names.empty() ? std::string("none") : names) + ")");
    }
    return picked;
  }

  // The animation's length in ticks: its own, or its latest key where that is later.
  double AnimationDuration() const {
    double duration = animation_->mDuration;
    for (const auto& [name, channel] : channels_) {
      if (channel->mNumPositionKeys)
        duration = std::max(duration, channel->mPositionKeys[channel->mNumPositionKeys - 1].mTime);
      if (channel->mNumRotationKeys)
        duration = std::max(duration, channel->mRotationKeys[channel->mNumRotationKeys - 1].mTime);
      if (channel->mNumScalingKeys)
        duration = std::max(duration, channel->mScalingKeys[channel->mNumScalingKeys - 1].mTime);
    }
    return duration;
  }

  void ChooseAnimation() {
    animation_ = PickAnimation();
    if (!animation_) return;
    for (unsigned i = 0; i < animation_->mNumChannels; ++i) {
      const aiNodeAnim* channel = animation_->mChannels[i];
      if (channel) channels_.emplace(channel->mNodeName.C_Str(), channel);
    }
    const double fileRate = extension_ == ".fbx" ? FbxFrameRate(ai_) : 0.0;
    framesPerSecond_ = fileRate > 0 ? fileRate : kDefaultFramesPerSecond;
    // Without a tick rate the library's ticks are taken as frames.
    ticksPerSecond_ = animation_->mTicksPerSecond > 0 && std::isfinite(animation_->mTicksPerSecond)
                          ? animation_->mTicksPerSecond
                          : framesPerSecond_;
    const double frames = AnimationDuration() / ticksPerSecond_ * framesPerSecond_;
    lastFrame_ = std::isfinite(frames) && frames > 0
                     ? static_cast<int>(std::min<double>(std::ceil(frames - 1e-6), kLastFrame))
                     : 0;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", framesPerSecond_);
    notes_.animation = "animation " + Quoted(animation_->mName.C_Str()) + " of " +
                       std::to_string(ai_->mNumAnimations) + ": " +
                       std::to_string(channels_.size()) + " node channels, sampled at " + rate +
                       " frames per second" + (fileRate > 0 ? " (the file's)" : "") +
                       ", frames 0 to " + std::to_string(lastFrame_);
  }

  // ---- Materials ----

  std::string MapName(const aiString& path) {
    const std::string name = path.C_Str();
    const auto [texture, index] = ai_->GetEmbeddedTextureAndIndex(name.c_str());
    if (!texture) return name;
    // The same texture always gets the same name: the scene file's and its index in the file.
    // An uncompressed texture is written as PNG.
    std::string ext = "png";
    if (texture->mHeight == 0) {
      ext.clear();
      for (char c : std::string(texture->achFormatHint, strnlen(texture->achFormatHint, 9))) {
        if (std::isalnum(static_cast<unsigned char>(c))) ext += c;
      }
      if (ext.empty()) ext = "bin";
    }
    const std::string stable = stem_ + "_embedded_" + std::to_string(index) + "." + ext;
    if (!IsEmbeddedTexture(notes_, stable)) {
      notes_.embeddedTextures.push_back(stable);
      KeepEmbeddedImage(*texture, stable);
    }
    return stable;
  }

  // The texture's bytes as a file of that name, for the tools that write or read it; one over
  // kLargestEmbeddedImage is left out with a remark (its map then finds no file).
  void KeepEmbeddedImage(const aiTexture& texture, const std::string& name) {
    const uint64_t texels = uint64_t{texture.mWidth} * texture.mHeight;
    const uint64_t size = texture.mHeight == 0 ? texture.mWidth : 4 * texels;
    if (size == 0 || !texture.pcData) return;
    if (size > kLargestEmbeddedImage) {
      notes_.remarks.push_back("embedded texture " + name + ": " + std::to_string(size) +
                               " bytes, over the " + std::to_string(kLargestEmbeddedImage >> 20) +
                               " MiB kept of one; left out");
      return;
    }
    EmbeddedImage image{name, {}};
    if (texture.mHeight == 0) {
      image.bytes.assign(reinterpret_cast<const char*>(texture.pcData), size);
    } else {
      // Texels are stored blue, green, red, alpha; PNG wants red first.
      std::vector<unsigned char> rgba(size);
      for (uint64_t i = 0; i < texels; ++i) {
        const aiTexel& t = texture.pcData[i];
        unsigned char* out = &rgba[4 * i];
        out[0] = t.r, out[1] = t.g, out[2] = t.b, out[3] = t.a;
      }
      std::vector<uint8_t> png;
      if (!EncodePng(rgba.data(), static_cast<int>(texture.mWidth),
                     static_cast<int>(texture.mHeight), 4, &png) ||
          png.size() > kLargestEmbeddedImage) {
        notes_.remarks.push_back("embedded texture " + name +
                                 ": cannot be encoded as PNG; left out");
        return;
      }
      image.bytes.assign(png.begin(), png.end());
    }
    notes_.embeddedImages.push_back(std::move(image));
  }

  void ReadMaterials() {
    for (unsigned i = 0; i < ai_->mNumMaterials; ++i) {
      const aiMaterial* m = ai_->mMaterials ? ai_->mMaterials[i] : nullptr;
      if (!m) Fail("material " + std::to_string(i) + " is missing");
      const std::string name = m->GetName().C_Str();
      sim::Material& material = scene_.AddMaterial(name);
      aiColor4D colour(0, 0, 0, 1);
      if (m->Get(AI_MATKEY_BASE_COLOR, colour) != AI_SUCCESS)
        m->Get(AI_MATKEY_COLOR_DIFFUSE, colour);
      float opacity = 1.0f, shininess = 0.0f;
      m->Get(AI_MATKEY_OPACITY, opacity);
      m->Get(AI_MATKEY_SHININESS, shininess);
      if (!std::isfinite(colour.r) || !std::isfinite(colour.g) || !std::isfinite(colour.b) ||
          !std::isfinite(opacity) || !std::isfinite(shininess)) {
        Fail("material " + Quoted(name) +
             ": its colour, opacity or shininess is not a finite number");
      }
      material.Diffuse(colour.r, colour.g, colour.b)
          .Transparency(std::clamp(1.0f - opacity, 0.0f, 1.0f))
          .SpecularPower(std::max(shininess, 0.0f));
      const struct {
        int channel;
        aiTextureType types[2];
      } maps[] = {{ID_DI, {aiTextureType_DIFFUSE, aiTextureType_BASE_COLOR}},
                  {ID_SP, {aiTextureType_SPECULAR, aiTextureType_NONE}},
                  {ID_OP, {aiTextureType_OPACITY, aiTextureType_NONE}},
                  {ID_RL, {aiTextureType_REFLECTION, aiTextureType_NONE}}};
      for (const auto& map : maps) {
        for (aiTextureType type : map.types) {
          aiString path;
          if (type == aiTextureType_NONE || m->GetTextureCount(type) == 0 ||
              m->GetTexture(type, 0, &path) != AI_SUCCESS || path.length == 0)
            continue;
          material.Map(map.channel, MapName(path));
          break;
        }
      }
      materials_.push_back(&material);
    }
  }

  sim::Material* DefaultMaterial() {
    // The library gives every mesh a material; this stands in only for a broken index.
    if (!defaultMaterial_) defaultMaterial_ = &scene_.AddMaterial("DefaultMaterial");
    return defaultMaterial_;
  }

  // ---- Meshes ----

  // What the node's mesh parts have between them: where one part has normals, texture or
  // colour vertices, the others stand in zeros.
  struct PartsHave {
    bool normals = false, uvs = false, colours = false;
  };

  // A part's vertices as indices into the node mesh's welded positions, texture and colour
  // vertices; a part without texture or colour vertices has one (zero) of each.
  struct PartCorners {
    std::vector<uint32_t> positions, uvs, colours;
  };

  // The node's mesh parts, each checked for the arrays that it counts.
  std::vector<const aiMesh*> CollectParts(const aiNode* n, PartsHave* have) const {
    std::vector<const aiMesh*> parts;
    for (unsigned i = 0; i < n->mNumMeshes; ++i) {
      const unsigned index = n->mMeshes[i];
      if (index >= ai_->mNumMeshes || !ai_->mMeshes || !ai_->mMeshes[index])
        Fail("node " + Quoted(n->mName.C_Str()) + ": mesh " + std::to_string(index) +
             " is not in the file");
      const aiMesh* part = ai_->mMeshes[index];
      if (part->mNumVertices > 0 && !part->mVertices)
        Fail("mesh " + Quoted(part->mName.C_Str()) + ": its vertices are missing");
      if (part->mNumFaces > 0 && !part->mFaces)
        Fail("mesh " + Quoted(part->mName.C_Str()) + ": its faces are missing");
      parts.push_back(part);
      have->normals |= part->HasNormals();
      have->uvs |= part->HasTextureCoords(0);
      have->colours |= part->HasVertexColors(0);
    }
    return parts;
  }

  // The material ID of a part's faces: its material's place among the node's materials.
  uint16_t PartMaterialId(const aiMesh* part, std::vector<sim::Material*>* used) {
    sim::Material* material = part->mMaterialIndex < materials_.size()
                                  ? materials_[part->mMaterialIndex]
                                  : DefaultMaterial();
    auto at = std::find(used->begin(), used->end(), material);
    const auto id = static_cast<uint16_t>(at - used->begin());
    if (at == used->end()) used->push_back(material);
    return id;
  }

  static std::vector<uint32_t> WeldPartPositions(const aiMesh* part, const std::string& meshName,
                                                 PositionWeld* weld) {
    std::vector<uint32_t> welded(part->mNumVertices);
    for (unsigned v = 0; v < part->mNumVertices; ++v) {
      const aiVector3D& p = part->mVertices[v];
      if (!Finite(p))
        Fail("mesh " + meshName + ": vertex " + std::to_string(v) + " is not a finite number");
      welded[v] = WeldPosition(weld, Point3(p.x, p.y, p.z));
    }
    return welded;
  }

  // Texture and colour vertices are welded as positions are (the library keeps one per corner).
  static std::vector<uint32_t> WeldPartUvs(const aiMesh* part, const std::string& meshName,
                                           bool anyUvs, PositionWeld* weld) {
    std::vector<uint32_t> welded(part->HasTextureCoords(0) ? part->mNumVertices : 1);
    if (!anyUvs) return welded;
    if (!part->HasTextureCoords(0)) {
      welded[0] = WeldPosition(weld, Point3(0.0f, 0.0f, 0.0f));
      return welded;
    }
    for (unsigned v = 0; v < part->mNumVertices; ++v) {
      const aiVector3D& t = part->mTextureCoords[0][v];
      if (!std::isfinite(t.x) || !std::isfinite(t.y))
        Fail("mesh " + meshName + ": texture coordinate " + std::to_string(v) +
             " is not a finite number");
      welded[v] = WeldPosition(weld, Point3(t.x, t.y, 0.0f));
    }
    return welded;
  }

  static std::vector<uint32_t> WeldPartColours(const aiMesh* part, const std::string& meshName,
                                               bool anyColours, PositionWeld* weld) {
    std::vector<uint32_t> welded(part->HasVertexColors(0) ? part->mNumVertices : 1);
    if (!anyColours) return welded;
    if (!part->HasVertexColors(0)) {
      welded[0] = WeldPosition(weld, Point3(0.0f, 0.0f, 0.0f));
      return welded;
    }
    for (unsigned v = 0; v < part->mNumVertices; ++v) {
      const aiColor4D& c = part->mColors[0][v];
      if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b))
        Fail("mesh " + meshName + ": vertex colour " + std::to_string(v) +
             " is not a finite number");
      welded[v] = WeldPosition(weld, Point3(c.r, c.g, c.b));
    }
    return welded;
  }

  // A part's triangles onto the node mesh, with their corners' normals (zero where the part has
  // none) when any part has normals.
  static void AddPartFaces(const aiMesh* part, const std::string& meshName, uint16_t id,
                           const PartCorners& corners, const PartsHave& have, Mesh* out,
                           std::vector<Point3>* normals) {
    for (unsigned f = 0; f < part->mNumFaces; ++f) {
      const aiFace& face = part->mFaces[f];
      // Points and lines are no triangles; polygons were cut into triangles on reading.
      if (face.mNumIndices != 3 || !face.mIndices) continue;
      Face tri;
      TVFace tv, cv;
      for (int k = 0; k < 3; ++k) {
        const unsigned v = face.mIndices[k];
        if (v >= part->mNumVertices)
          Fail("mesh " + meshName + ": face " + std::to_string(f) + " uses vertex " +
               std::to_string(v) + ", but the mesh has " + std::to_string(part->mNumVertices));
        tri.v[k] = corners.positions[v];
        tv.t[k] = corners.uvs[part->HasTextureCoords(0) ? v : 0];
        cv.t[k] = corners.colours[part->HasVertexColors(0) ? v : 0];
        if (have.normals) {
          const aiVector3D nv = part->HasNormals() ? part->mNormals[v] : aiVector3D(0, 0, 0);
          normals->emplace_back(nv.x, nv.y, nv.z);
        }
      }
      tri.setMatID(id);
      out->faces.push_back(tri);
      if (have.uvs) out->tvFace.push_back(tv);
      if (have.colours) out->vcFace.push_back(cv);
    }
  }

  // The node's mesh parts joined into one triangle mesh, positions welded across the parts.
  BuiltMesh BuildMesh(const aiNode* n) {
    BuiltMesh built;
    Mesh& out = built.mesh;
    PositionWeld weld;
    PositionWeld uvWeld, colourWeld;
    uvWeld.bitwise = colourWeld.bitwise = true;
    std::vector<Point3> normals;
    std::vector<sim::Material*> used;
    PartsHave have;
    const std::vector<const aiMesh*> parts = CollectParts(n, &have);
    for (const aiMesh* part : parts) {
      const std::string meshName = Quoted(part->mName.C_Str());
      if (part->HasBones()) built.skinned = true;
      const uint16_t id = PartMaterialId(part, &used);
      PartCorners corners;
      corners.positions = WeldPartPositions(part, meshName, &weld);
      corners.uvs = WeldPartUvs(part, meshName, have.uvs, &uvWeld);
      corners.colours = WeldPartColours(part, meshName, have.colours, &colourWeld);
      AddPartFaces(part, meshName, id, corners, have, &out, &normals);
    }
    out.verts = std::move(weld.positions);
    out.tVerts = std::move(uvWeld.positions);
    out.vertCol = std::move(colourWeld.positions);
    if (options_.scale != 1.0f) {
      for (Point3& p : out.verts) p = p * options_.scale;
    }
    built.material = used.empty() ? DefaultMaterial() : MaterialForFaces(&scene_, &multis_, used);
    const bool gltf = extension_ == ".gltf" || extension_ == ".glb";
    // glTF defines a mesh without normals as flat; elsewhere such meshes are smoothed by angle.
    const float angle =
        options_.smoothAngle.value_or(gltf ? kNormalsAgreeDegrees : kDefaultSmoothAngleDegrees);
    built.normals = std::move(normals);
    built.smoothAngle = angle;
    return built;
  }

  void SetMesh(sim::Node& node, const aiNode* n) {
    std::vector<unsigned> key(n->mMeshes, n->mMeshes + n->mNumMeshes);
    auto it = built_.find(key);
    if (it == built_.end()) it = built_.emplace(key, BuildMesh(n)).first;
    BuiltMesh& built = it->second;
    if (built.mesh.faces.empty()) {
      node.Helper();
      notes_.remarks.push_back("node " + Quoted(node.Name()) +
                               ": its mesh has no triangles (points or lines only); a helper");
      return;
    }
    meshNodes_.push_back({&node, &node.MeshObject(), &built});
    node.Material(built.material);
  }

  // ---- Nodes ----

  static bool IsPivotHelper(const aiNode* n) {
    return n->mNumMeshes == 0 &&
           std::string_view(n->mName.C_Str()).find("_$AssimpFbx$_") != std::string_view::npos;
  }

  // The root is the file's own node only when it holds something; otherwise the library made it
  // to hold the file's top-level nodes, and its transform goes into them.
  bool IsFolded(const aiNode* n) const {
    if (IsPivotHelper(n)) return true;
    if (n != ai_->mRootNode) return false;
    const std::string name = n->mName.C_Str();
    return n->mNumMeshes == 0 && !cameras_.count(name) && !lights_.count(name) &&
           !channels_.count(name);
  }

  struct Placed {
    sim::Node* node;
    std::vector<const aiNode*> chain;  // folded nodes above it, top first, then the node itself
    bool topLevel;
  };

  void ReadNodes() {
    struct Pending {
      const aiNode* node;
      sim::Node* parent;
      std::vector<const aiNode*> above;
    };
    std::vector<Pending> stack;
    stack.push_back({ai_->mRootNode, nullptr, {}});
    while (!stack.empty()) {
      Pending p = std::move(stack.back());
      stack.pop_back();
      const aiNode* n = p.node;
      p.above.push_back(n);
      sim::Node* keptParent = p.parent;
      std::vector<const aiNode*> below;
      if (!IsFolded(n)) {
        const std::string name = n->mName.C_Str();
        sim::Node& node = scene_.AddNode(name, p.parent);
        if (n->mNumMeshes > 0) {
          SetMesh(node, n);
        } else if (cameras_.count(name)) {
          node.SetObject(sim::ObjectKind::Camera);
        } else if (lights_.count(name)) {
          node.SetObject(sim::ObjectKind::Light);
        } else {
          node.Helper();
        }
        placed_.push_back({&node, std::move(p.above), p.parent == nullptr});
        keptParent = &node;
      } else {
        below = std::move(p.above);
      }
      for (unsigned i = n->mNumChildren; i-- > 0;) {
        if (n->mChildren && n->mChildren[i]) stack.push_back({n->mChildren[i], keptParent, below});
      }
    }
  }

  // The library node's own transform at a time in ticks: its channel's where it has one.
  aiMatrix4x4 OwnTransform(const aiNode* n, double ticks) const {
    auto it = channels_.find(n->mName.C_Str());
    if (it == channels_.end()) return n->mTransformation;
    const aiNodeAnim* c = it->second;
    aiVector3D scaling, position;
    aiQuaternion rotation;
    n->mTransformation.Decompose(scaling, rotation, position);
    auto lerp = [](const aiVector3D& a, const aiVector3D& b, float f) { return a + (b - a) * f; };
    auto slerp = [](const aiQuaternion& a, const aiQuaternion& b, float f) {
      aiQuaternion out;
      aiQuaternion::Interpolate(out, a, b, f);
      return out.Normalize();
    };
    position = Sample(c->mPositionKeys, c->mNumPositionKeys, ticks, position, lerp);
    rotation = Sample(c->mRotationKeys, c->mNumRotationKeys, ticks, rotation, slerp);
    scaling = Sample(c->mScalingKeys, c->mNumScalingKeys, ticks, scaling, lerp);
    return aiMatrix4x4(scaling, rotation, position);
  }

  Matrix3 LocalAt(const Placed& p, double ticks) const {
    Matrix3 local;
    for (auto it = p.chain.rbegin(); it != p.chain.rend(); ++it)
      local = local * HostMatrix(OwnTransform(*it, ticks));
    if (p.topLevel) local = local * up_;
    local.rows[3] = local.rows[3] * options_.scale;
    if (!Finite(local)) {
      Fail("node " + Quoted(p.node->Name()) + ": its transform is not a finite number" +
           (ticks > 0 ? " in its animation" : ""));
    }
    return local;
  }

  void PlaceNodes() {
    for (const Placed& p : placed_) {
      const bool animated = std::any_of(p.chain.begin(), p.chain.end(), [&](const aiNode* n) {
        return channels_.count(n->mName.C_Str()) > 0;
      });
      if (!animated || lastFrame_ == 0) {
        p.node->Transform(LocalAt(p, 0.0));
        continue;
      }
      for (int frame = 0; frame <= lastFrame_; ++frame)
        p.node->Key(frame, LocalAt(p, frame / framesPerSecond_ * ticksPerSecond_));
    }
  }

  const aiScene* ai_;
  std::string extension_;
  std::string stem_;
  const SceneLoadOptions& options_;
  sim::Scene& scene_;
  SceneNotes& notes_;
  Matrix3 up_;
  const aiAnimation* animation_ = nullptr;
  std::unordered_map<std::string, const aiNodeAnim*> channels_;
  double framesPerSecond_ = kDefaultFramesPerSecond;
  double ticksPerSecond_ = kDefaultFramesPerSecond;
  int lastFrame_ = 0;
  std::vector<sim::Material*> materials_;
  sim::Material* defaultMaterial_ = nullptr;
  MultiMaterials multis_;
  std::set<std::string> cameras_, lights_;
  std::map<std::vector<unsigned>, BuiltMesh> built_;
  struct MeshNode {
    sim::Node* node;
    sim::SceneObject* object;
    BuiltMesh* built;
  };
  std::vector<MeshNode> meshNodes_;  // in the order of the nodes
  std::vector<Placed> placed_;
};

// The library's progress handed to a load's options.
class ProgressToOptions : public Assimp::ProgressHandler {
 public:
  explicit ProgressToOptions(const SceneLoadOptions& options) : report_(options.progress) {}
  bool Update(float percentage) override {
    if (report_ && percentage >= 0) report_(std::min(1.0f, percentage));
    return true;
  }

 private:
  const std::function<void(double)>& report_;
};

void Configure(Assimp::Importer& importer, const SceneLoadOptions& options) {
  // Pivot chains are folded into one transform where the file allows; what is left is folded
  // here. Bones stay bones: no mesh is made for a skeleton.
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
  importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
  // With --up the user's word replaces the file's, so the library must not turn it first.
  if (options.up) importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_IGNORE_UP_DIRECTION, true);
  // The importer owns its progress handler and deletes it.
  if (options.progress) importer.SetProgressHandler(new ProgressToOptions(options));
}

// No validation step: it refuses scenes that load well enough to show (no meshes, point
// clouds, a light without a node); the converter checks every index it follows instead.
constexpr unsigned kPostProcess = aiProcess_Triangulate;

// The library's readers free their own parse of the file (for a large OBJ file, more than the
// scene they built) in many small pieces that the allocator keeps: handed back here, the
// conversion's large buffers take their place instead of coming on top of them.
void ReleaseFreedMemory() { malloc_trim(0); }

bool Convert(const aiScene* ai, Assimp::Importer& importer, const std::string& extension,
             const std::string& displayName, const SceneLoadOptions& options, sim::Scene* scene,
             SceneNotes* notes, std::string* error) {
  if (!ai) {
    *error = displayName +
             ": the Open Asset Import Library cannot read it: " + importer.GetErrorString();
    return false;
  }
  SceneNotes ignored;
  try {
    Converter converter(ai, extension, std::filesystem::path(displayName).stem().string(), options,
                        *scene, notes ? *notes : ignored);
    converter.Run();
    importer.FreeScene();
    ReleaseFreedMemory();
    converter.FinishMeshes();
  } catch (const LoadError& e) {
    *error = displayName + ": " + e.message;
    return false;
  }
  return true;
}

}  // namespace

const std::vector<std::string>& AssimpSceneExtensions() {
  static const std::vector<std::string> extensions = [] {
    Assimp::Importer importer;
    std::string list;
    importer.GetExtensionList(list);
    std::vector<std::string> out;
    size_t at = 0;
    while (at < list.size()) {
      size_t end = list.find(';', at);
      if (end == std::string::npos) end = list.size();
      std::string ext = list.substr(at, end - at);
      if (ext.rfind("*", 0) == 0) ext.erase(0, 1);
      // What std::filesystem calls the extension of "a.mesh.xml" is ".xml", listed on its own.
      if (ext.size() > 1 && ext.find('.', 1) == std::string::npos && ext != ".3ds" &&
          ext != ".json")
        out.push_back(ext);
      at = end + 1;
    }
    std::sort(out.begin(), out.end());
    return out;
  }();
  return extensions;
}

bool LoadAssimpScene(const std::string& path, const SceneLoadOptions& options, sim::Scene* scene,
                     SceneNotes* notes, std::string* error) {
  if (LowerExtension(path) == ".obj") return LoadObjScene(path, options, scene, notes, error);
  return LoadAssimpSceneThroughLibrary(path, options, scene, notes, error);
}

bool LoadAssimpSceneBytes(std::string_view bytes, const std::string& extension,
                          const std::string& displayName, const SceneLoadOptions& options,
                          sim::Scene* scene, SceneNotes* notes, std::string* error) {
  if (extension == ".obj")
    return LoadObjSceneBytes(bytes, displayName, options, scene, notes, error);
  return LoadAssimpSceneBytesThroughLibrary(bytes, extension, displayName, options, scene, notes,
                                            error);
}

bool LoadAssimpSceneThroughLibrary(const std::string& path, const SceneLoadOptions& options,
                                   sim::Scene* scene, SceneNotes* notes, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    *error = path + ": is a folder, not a file";
    return false;
  }
  if (!std::filesystem::is_regular_file(path, ec)) {
    *error = path + ": cannot be opened: no such file";
    return false;
  }
  const std::string extension = LowerExtension(path);
  {
    std::string bytes;
    if (GuardReadsWholeFile(extension)) {
      if (!ReadWholeFile(path, &bytes, error)) return false;
    } else {
      bytes.resize(kGuardHeadBytes);
      std::FILE* file = std::fopen(path.c_str(), "rb");
      if (!file) {
        *error = path + ": cannot be opened: " + std::strerror(errno);
        return false;
      }
      bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
      std::fclose(file);
    }
    std::string fault;
    if (!CheckBeforeAssimp(bytes, std::filesystem::file_size(path, ec), extension, &fault)) {
      *error = path + ": " + fault;
      return false;
    }
    if (extension == ".obj" && !CheckObjMaterialLibraries(path, bytes, error)) return false;
  }
  Assimp::Importer importer;
  Configure(importer, options);
  importer.SetIOHandler(new OpenedFilesIo(path, notes ? &notes->openedFiles : nullptr));
  const aiScene* ai = nullptr;
  try {
    ai = importer.ReadFile(path, kPostProcess);
  } catch (const std::exception& e) {
    *error = path + ": the Open Asset Import Library cannot read it: " + e.what();
    return false;
  }
  ReleaseFreedMemory();
  return Convert(ai, importer, extension, path, options, scene, notes, error);
}

bool LoadAssimpSceneBytesThroughLibrary(std::string_view bytes, const std::string& extension,
                                        const std::string& displayName,
                                        const SceneLoadOptions& options, sim::Scene* scene,
                                        SceneNotes* notes, std::string* error) {
  std::string fault;
  if (!CheckBeforeAssimp(GuardReadsWholeFile(extension) ? bytes : bytes.substr(0, kGuardHeadBytes),
                         bytes.size(), extension, &fault)) {
    *error = displayName + ": " + fault;
    return false;
  }
  // From memory, the OBJ reader finds no material library but the file itself, named as it.
  if (extension == ".obj" && !CheckMaterialLibrary(bytes, &fault)) {
    *error = displayName + ": " + fault;
    return false;
  }
  Assimp::Importer importer;
  Configure(importer, options);
  const std::string hint = extension.rfind(".", 0) == 0 ? extension.substr(1) : extension;
  const aiScene* ai = nullptr;
  try {
    ai = importer.ReadFileFromMemory(bytes.data(), bytes.size(), kPostProcess, hint.c_str());
  } catch (const std::exception& e) {
    *error = displayName + ": the Open Asset Import Library cannot read it: " + e.what();
    return false;
  }
  ReleaseFreedMemory();
  return Convert(ai, importer, extension, displayName, options, scene, notes, error);
}

bool AddLibraryMaterials(const aiScene* ai, const std::string& displayName, sim::Scene* scene,
                         SceneNotes* notes, std::vector<sim::Material*>* materials,
                         std::string* error) {
  try {
    const SceneLoadOptions options;
    Converter converter(ai, ".obj", std::filesystem::path(displayName).stem().string(), options,
                        *scene, *notes);
    *materials = converter.RunMaterials();
  } catch (const LoadError& e) {
    *error = displayName + ": " + e.message;
    return false;
  }
  return true;
}

Matrix3 UnstatedUpAxis(const SceneLoadOptions& options, SceneNotes* notes) {
  const int axis = options.up && *options.up == 'z' ? 2 : 1;
  const std::string said =
      options.up ? std::string("+") + (axis == 2 ? "Z" : "Y") + " (--up)" : kUnstatedUp;
  notes->upAxis = UpAxisNote(said, axis, 1);
  return UpToZ(axis, 1);
}

std::string NoSuchAnimation(const std::string& name) {
  return "no animation " + Quoted(name) + " (the file has none)";
}
