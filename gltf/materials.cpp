// Materials: one per distinct list of material-table entries that a surface names, with the
// textures those entries name.

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "gltf/gltf_build.h"
#include "paramfile/ascii_text.h"
#include "preview/png_write.h"
#include "qlnfile/qln_roles.h"
#include "qlnfile/texture_files.h"

namespace {

// Blinn-Phong exponent n to glTF roughness r, through the usual equivalence of the exponent with
// the microfacet width a = r * r: n = 2 / a^2 - 2, so r = (2 / (n + 2))^(1/4). n = 0 gives 1,
// 10 gives 0.64, 100 gives 0.37.
double RoughnessFromSpecularPower(float power) {
  // A negative power counts as 0, which keeps n + 2 at 2 or more: the quotient stays within 0 to 1
  // and its root is defined. A power of 30 gives 2 / 32 = 0.0625, whose fourth root is 0.5.
  const double n = std::max(0.0, static_cast<double>(power));
  return std::clamp(std::pow(2.0 / (n + 2.0), 0.25), 0.0, 1.0);
}

// The size is tested first, so a shorter file is not read past its end. PngWithoutMetadata relies
// on this test having passed.
bool IsPng(const std::vector<unsigned char>& b) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return b.size() >= 8 && std::equal(kSignature, kSignature + 8, b.begin());
}

bool IsJpeg(const std::vector<unsigned char>& b) {
  return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

// The image as PNG, decoded with stb and encoded again (png_write.h); false with reason when stb
// cannot.
bool ConvertToPng(const std::vector<unsigned char>& bytes, std::vector<unsigned char>& png,
                  std::string& reason) {
  int width = 0, height = 0, channels = 0;
  // The last argument, 0, keeps the image's own channel count, so alpha reaches EncodePng when the
  // image has it.
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                          &height, &channels, 0);
  if (pixels == nullptr) {
    reason = stbi_failure_reason();
    return false;
  }
  png.clear();
  const bool written = EncodePng(pixels, width, height, channels, &png);
  // stb owns the pixels; they are freed before the result is looked at, so both ways out release
  // them.
  stbi_image_free(pixels);
  if (!written) {
    reason = "cannot be written as PNG";
    return false;
  }
  return true;
}

// A PNG file's bytes as packed: its critical chunks and its transparency, without the ancillary
// chunks that do not change its pixels (colour space notes that glTF, sRGB throughout, ignores
// and the validator warns of; text and metadata). A file whose chunks do not add up is kept as
// it is.
std::vector<unsigned char> PngWithoutMetadata(const std::vector<unsigned char>& bytes) {
  constexpr size_t kSignature = 8;
  // Copies the eight signature bytes unchecked: the caller must have found IsPng true.
  std::vector<unsigned char> kept(bytes.begin(), bytes.begin() + kSignature);
  for (size_t at = kSignature; at < bytes.size();) {
    // Length, type and checksum take 4 bytes each, so 12 is the smallest chunk. Fewer bytes left
    // would also make the subtraction in the next check wrap around.
    if (bytes.size() - at < 12) return bytes;
    const uint64_t length = (uint64_t{bytes[at]} << 24) | (uint64_t{bytes[at + 1]} << 16) |
                            (uint64_t{bytes[at + 2]} << 8) | bytes[at + 3];
    if (length > bytes.size() - at - 12) return bytes;
    const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    // An IHDR chunk at 8 with 13 bytes of data ends at 8 + 12 + 13 = 33, where the next chunk
    // starts.
    const size_t end = at + 12 + static_cast<size_t>(length);
    // A chunk type's first letter is upper case for the critical ones.
    if ((type[0] >= 'A' && type[0] <= 'Z') || type == "tRNS")
      kept.insert(kept.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  bytes.begin() + static_cast<std::ptrdiff_t>(end));
    at = end;
  }
  return kept;
}

// Makes at most one glTF texture for each file found, and appends images, samplers and warnings to
// the build as it goes. It holds references to the options and the build, so both must outlive it.
class TextureTable {
 public:
  TextureTable(const GltfOptions& options, GltfBuild& build) : options_(options), build_(build) {}

  // The glTF texture of the file a "TextureMap" names, or -1 (warned once per name) when it is
  // not found or cannot be read.
  int TextureOf(const std::string& textureMap) {
    // The name is resolved on every call and the result cached by path, so two names that lead to
    // one file share one texture.
    const std::string path = FindTextureFile(options_.qlnPath, textureMap, options_.textureFolders);
    if (path.empty()) {
      if (warned_.insert(textureMap).second) {
        build_.warnings.push_back(TextureNotFoundWarning(textureMap));
      }
      return -1;
    }
    auto known = textures_.find(path);
    if (known != textures_.end()) return known->second;
    std::string reason;
    const int image = AddImage(textureMap, path, reason);
    if (image < 0) {
      build_.warnings.push_back("texture " + Quoted(textureMap) + " (" + path + ") " + reason +
                                "; left out");
    }
    int texture = -1;
    if (image >= 0) {
      tinygltf::Texture t;
      t.source = image;
      t.sampler = Sampler();
      build_.model.textures.push_back(t);
      texture = static_cast<int>(build_.model.textures.size()) - 1;
    }
    // A failure is stored too, as -1: later surfaces with this file get the answer without another
    // read or a second warning.
    textures_[path] = texture;
    return texture;
  }

 private:
  // Made on first use and shared by all textures, so a model without textures has no sampler.
  int Sampler() {
    if (sampler_ < 0) {
      tinygltf::Sampler s;
      s.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
      s.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
      s.wrapS = TINYGLTF_TEXTURE_WRAP_REPEAT;
      s.wrapT = TINYGLTF_TEXTURE_WRAP_REPEAT;
      build_.model.samplers.push_back(s);
      sampler_ = static_cast<int>(build_.model.samplers.size()) - 1;
    }
    return sampler_;
  }

  // Answers the index of the new image, or -1 with reason. Every check comes before the first
  // change to the build, so a failed image leaves nothing in the buffer or the image list.
  int AddImage(const std::string& textureMap, const std::string& path, std::string& reason) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    // A file that did not open has its fail bit set without the end-of-file bit, and is caught
    // here.
    if (!in.good() && !in.eof()) {
      reason = "cannot be read";
      return -1;
    }
    tinygltf::Image image;
    image.name = Utf8Text(textureMap);
    int width = 0, height = 0, channels = 0;
    // Kept in a variable because bytes may be replaced by a converted PNG below; testing them
    // again could not tell a file that can be referenced on disk from one that must be written.
    const bool native = IsPng(bytes) || IsJpeg(bytes);
    if (native) {
      // Packed or referenced as it is; only checked to be an image a viewer can decode.
      if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                                 &channels)) {
        reason = std::string("cannot be decoded: ") + stbi_failure_reason();
        return -1;
      }
      image.mimeType = IsPng(bytes) ? "image/png" : "image/jpeg";
    } else {
      std::vector<unsigned char> png;
      if (!ConvertToPng(bytes, png, reason)) {
        reason = "cannot be converted to PNG: " + reason;
        return -1;
      }
      bytes = std::move(png);
      image.mimeType = "image/png";
    }
    // Converted images pass through here as well. A .gltf skips it, since it refers to the file as
    // it lies.
    if (build_.binary && IsPng(bytes)) bytes = PngWithoutMetadata(bytes);
    if (build_.binary) {
      image.bufferView = AppendBufferView(build_, bytes.data(), bytes.size(), 0);
    } else if (native) {
      namespace fs = std::filesystem;
      std::error_code ec;
      fs::path relative =
          fs::relative(fs::absolute(path, ec), fs::absolute(build_.outFolder, ec), ec);
      // No relative path exists between, say, two drives; the absolute path is used then.
      if (ec || relative.empty()) relative = fs::absolute(path, ec);
      image.uri = UriOfPath(relative.generic_string());
    } else {
      // Stem "scene" and texture "wall" give "scene_wall.png". The URI is taken from file.name
      // before the move below empties it.
      ExtraFile file{build_.outStem + "_" + textureMap + ".png", std::move(bytes)};
      image.uri = UriOfPath(file.name);
      build_.extraFiles.push_back(std::move(file));
    }
    build_.model.images.push_back(std::move(image));
    return static_cast<int>(build_.model.images.size()) - 1;
  }

  const GltfOptions& options_;
  GltfBuild& build_;
  std::map<std::string, int> textures_;  // by found path
  std::set<std::string> warned_;         // names not found
  int sampler_ = -1;
};

// An entry's values for the material's extras. The optional keys appear only when the entry has
// them, so a reader can tell an absent value from a default.
tinygltf::Value LayerValue(const QlnMaterial& entry, int index) {
  tinygltf::Value::Object layer;
  layer["materialIndex"] = tinygltf::Value(index);
  layer["textureMap"] = tinygltf::Value(Utf8Text(entry.textureMap));
  if (entry.alpha) layer["alpha"] = tinygltf::Value(static_cast<double>(*entry.alpha));
  if (entry.specularPower) {
    layer["specularPower"] = tinygltf::Value(static_cast<double>(*entry.specularPower));
  }
  if (entry.textureFormat) layer["textureFormat"] = tinygltf::Value(*entry.textureFormat);
  return tinygltf::Value(std::move(layer));
}

// Every index in list must be valid for qln.materials: none is checked here. A layer index below 0
// means that the surface has no such layer.
tinygltf::Material BuildMaterial(const std::vector<int32_t>& list, const QlnFile& qln,
                                 TextureTable& textures) {
  tinygltf::Material material;
  const SurfaceLayers layers = LayersOfSurface(list, qln.materials);
  for (int32_t index : list) {
    // Entries "a" and "b" give the name "a + b".
    if (!material.name.empty()) material.name += " + ";
    material.name += qln.materials[static_cast<size_t>(index)].textureMap;
  }
  material.name = list.empty() ? "untextured" : Utf8Text(material.name);
  // Not a metal: glTF's default metallic factor of 1 would show every surface as one.
  material.pbrMetallicRoughness.metallicFactor = 0.0;
  material.pbrMetallicRoughness.roughnessFactor = 1.0;

  tinygltf::Value::Object extras;
  tinygltf::Value::Array indices;
  for (int32_t index : list) indices.emplace_back(index);
  // The whole list in its own order, including entries that none of the three layers uses.
  extras["qlnMaterials"] = tinygltf::Value(std::move(indices));

  if (layers.diffuse >= 0) {
    const QlnMaterial& diffuse = qln.materials[static_cast<size_t>(layers.diffuse)];
    const int texture = textures.TextureOf(diffuse.textureMap);
    // Without a texture the index keeps its default of -1, which MaterialIsTextured reads as
    // untextured; the surface can then show its material colours instead.
    if (texture >= 0) material.pbrMetallicRoughness.baseColorTexture.index = texture;
    const double alpha = std::clamp(static_cast<double>(diffuse.alpha.value_or(1.0f)), 0.0, 1.0);
    // White leaves the texture's colours unchanged. For an untextured surface MaterialWithColour
    // puts the real colour in a copy.
    material.pbrMetallicRoughness.baseColorFactor = {1.0, 1.0, 1.0, static_cast<float>(alpha)};
    // 4444: the texture carries alpha, so the surface blends by it.
    if (alpha < 1.0 || diffuse.textureFormat.value_or(0) == 4444) material.alphaMode = "BLEND";
    extras["diffuse"] = LayerValue(diffuse, layers.diffuse);
  }
  if (layers.specular >= 0) {
    const QlnMaterial& specular = qln.materials[static_cast<size_t>(layers.specular)];
    // A missing power counts as 0 and gives roughness 1, the same as having no specular layer.
    material.pbrMetallicRoughness.roughnessFactor =
        static_cast<float>(RoughnessFromSpecularPower(specular.specularPower.value_or(0.0f)));
    extras["specular"] = LayerValue(specular, layers.specular);
  }
  // Recorded in the extras only; it changes nothing in how the material looks.
  if (layers.reflection >= 0) {
    const QlnMaterial& reflection = qln.materials[static_cast<size_t>(layers.reflection)];
    extras["reflection"] = LayerValue(reflection, layers.reflection);
  }
  material.extras = tinygltf::Value(std::move(extras));
  return material;
}

}  // namespace

// Pushes one entry per surface, in surface order, because AddMeshes looks materials up by surface
// index and so must run later. Lists are compared in order: {1, 2} and {2, 1} make two materials.
// One TextureTable serves all surfaces, so different materials still share textures.
void AddMaterials(const QlnFile& qln, const GltfOptions& options, GltfBuild& build) {
  TextureTable textures(options, build);
  std::map<std::vector<int32_t>, int> materialOfList;
  for (const QlnSurface& surface : qln.surfaces) {
    auto known = materialOfList.find(surface.materials);
    if (known == materialOfList.end()) {
      build.model.materials.push_back(BuildMaterial(surface.materials, qln, textures));
      known = materialOfList
                  .emplace(surface.materials, static_cast<int>(build.model.materials.size()) - 1)
                  .first;
    }
    build.materialOfSurface.push_back(known->second);
  }
}

bool MaterialIsTextured(const GltfBuild& build, int material) {
  return build.model.materials[static_cast<size_t>(material)]
             .pbrMetallicRoughness.baseColorTexture.index >= 0;
}

// The colour is looked up as given, before clamping, so (2, 0, 0) and (1, 0, 0) make two copies
// with equal factors.
int MaterialWithColour(GltfBuild& build, int material, const float rgb[3]) {
  if (rgb[0] == 1.0f && rgb[1] == 1.0f && rgb[2] == 1.0f) return material;
  const std::array<float, 3> colour = {rgb[0], rgb[1], rgb[2]};
  const auto known = build.materialWithColour.find({material, colour});
  if (known != build.materialWithColour.end()) return known->second;
  // The original stays as it is, since other primitives may use it. The copy keeps its alpha,
  // blend mode and extras.
  tinygltf::Material copy = build.model.materials[static_cast<size_t>(material)];
  std::vector<double>& factor = copy.pbrMetallicRoughness.baseColorFactor;
  // Makes sure of four components before three are written; an alpha already there is kept.
  factor.resize(4, 1.0);
  for (size_t c = 0; c < 3; ++c) factor[c] = std::clamp(static_cast<double>(rgb[c]), 0.0, 1.0);
  build.model.materials.push_back(std::move(copy));
  // Materials are only ever appended, so indices handed out earlier stay valid, while a reference
  // into the list may not survive the push.
  const int made = static_cast<int>(build.model.materials.size()) - 1;
  build.materialWithColour.emplace(std::make_pair(material, colour), made);
  return made;
}
