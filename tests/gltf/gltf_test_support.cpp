/*
 * Checks an exported glTF file against the QLN scene, and optionally the VUE animation, that it
 * should hold. ExpectFileMatches reads the inputs, loads the output through LoadGltf and hands
 * them to ExpectModelMatches, which compares nodes, primitives, materials and then animation
 * frames. Expected values are put into the host's convention and turned to glTF's axes here, while
 * actual values are decoded from the model's buffers by the accessor helpers. ValidatorFindings
 * stands apart and runs an external validator on written files. Nothing is kept between calls, and
 * mismatches are reported as gtest failures in the running test.
 */
#include "tests/gltf/gltf_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "qlnfile/qln_axes.h"

namespace gltftest {

namespace {

// The quarter turn about X from the host's axes (+Z up) to glTF's (+Y up), written out here on
// its own rather than taken from the converter: (x, y, z) -> (x, z, -y).
constexpr double kTurn[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};

// Works for points and directions alike, since the turn has no translation: (1, 2, 3) becomes (1,
// 3, -2).
std::array<double, 3> Turned(const float host[3]) {
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i] += kTurn[i][j] * host[j];
  }
  return out;
}

// The host transform L (row vectors, p' = p L) as glTF's column-major M = R L^T R^T, with the
// translation turned.
std::array<double, 16> TurnedMatrix(const float host[12]) {
  // The host array holds three rows of three followed by the translation at index 9, so entry (i,
  // j) of the transpose is host[3 * j + i].
  double lt[3][3];  // L^T: column j of it is row j of L
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) lt[i][j] = host[3 * j + i];
  }
  // Zero-filled so that elements 3, 7 and 11, the bottom row that no loop below writes, stay 0.
  std::array<double, 16> m{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      for (int a = 0; a < 3; ++a) {
        // The last factor is kTurn[j][b] rather than kTurn[b][j] because R stands transposed on
        // the right. The turn must be applied on both sides, so that the matrix takes turned
        // points to turned points.
        for (int b = 0; b < 3; ++b) sum += kTurn[i][a] * lt[a][b] * kTurn[j][b];
      }
      m[4 * j + i] = sum;
    }
  }
  const std::array<double, 3> t = Turned(host + 9);
  for (int i = 0; i < 3; ++i) m[12 + i] = t[i];
  m[15] = 1;
  return m;
}

// The tolerance is absolute for expected values up to 1 in size and relative above that: an
// expected 200 allows 0.002, an expected 0.01 allows 0.00001. A NaN in actual fails, since the
// comparison is then false.
bool Near(double actual, double expected, double tolerance = 1e-5) {
  return std::fabs(actual - expected) <= tolerance * std::max(1.0, std::fabs(expected));
}

void ExpectNearMatrix(const double* actual, const double* expected, const std::string& what) {
  for (int i = 0; i < 16; ++i) {
    EXPECT_TRUE(Near(actual[i], expected[i]))
        << what << " element " << i << ": " << actual[i] << " vs " << expected[i];
  }
}

// Builds the column-major matrix T * R * S from a node's parts. An empty vector means the part is
// absent and takes glTF's default: no translation, the identity quaternion (0, 0, 0, 1) or a scale
// of 1. The quaternion is in x, y, z, w order and must have unit length, as it is not normalised
// here.
void Compose(const std::vector<double>& t, const std::vector<double>& r,
             const std::vector<double>& s, double m[16]) {
  const double x = r.empty() ? 0 : r[0], y = r.empty() ? 0 : r[1], z = r.empty() ? 0 : r[2],
               w = r.empty() ? 1 : r[3];
  const double rot[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
  for (int j = 0; j < 3; ++j) {
    const double scale = s.empty() ? 1 : s[static_cast<size_t>(j)];
    // Scale multiplies whole columns of the rotation, which applies it before the rotation does
    // its work.
    for (int i = 0; i < 3; ++i) m[4 * j + i] = rot[i][j] * scale;
    m[4 * j + 3] = 0;
  }
  for (int i = 0; i < 3; ++i) m[12 + i] = t.empty() ? 0 : t[static_cast<size_t>(i)];
  m[15] = 1;
}

// Column-major product a * b, so b acts first on a point. The result is gathered in a local array,
// which lets out be the same array as a or b.
void Multiply(const double a[16], const double b[16], double out[16]) {
  double r[16];
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[4 * k + row] * b[4 * c + k];
      r[4 * c + row] = sum;
    }
  }
  std::copy(r, r + 16, out);
}

// glTF nodes list their children but not their parent, so the parent is found by scanning the
// child lists. Returns -1 for a root.
int ParentOf(const tinygltf::Model& model, int node) {
  for (size_t n = 0; n < model.nodes.size(); ++n) {
    for (int child : model.nodes[n].children) {
      if (child == node) return static_cast<int>(n);
    }
  }
  return -1;
}

// Inside single quotes the shell takes everything literally except a single quote itself. That one
// is written by closing the quotes, adding an escaped quote and opening them again, so it's
// becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

// Returns an empty string when the validator exits with status 0, whatever it printed, and
// otherwise its output. A validator that is not installed or a pipe that cannot be opened also
// gives a message, so neither passes for a clean result. All paths go into one command and share
// one exit status.
std::string ValidatorFindings(const std::vector<std::string>& paths) {
  if (!std::filesystem::exists(ORVELLE_GLTF_VALIDATOR_DIR "/node_modules/gltf-validator")) {
    return "the glTF validator is not installed: run scripts/install-deps.sh";
  }
  std::string command =
      ShellQuoted(ORVELLE_NODE) + " " + ShellQuoted(ORVELLE_GLTF_VALIDATOR_DIR "/validate.js");
  for (const std::string& path : paths) command += " " + ShellQuoted(path);
  // Merges error output into the pipe, so that messages from Node itself also reach the returned
  // text.
  command += " 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "cannot run " + command;
  std::string output;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) output.append(chunk, n);
  // The exit status is known only once the pipe is closed, and the loop above has read to the end
  // of the output by then, so the validator is not cut off while writing.
  const int status = ::pclose(pipe);
  return status == 0 ? std::string() : output;
}

// Treats a loader warning as a failure and appends it to error, so the caller sees why. The binary
// loader is chosen by the exact extension ".glb"; other names go to the JSON loader.
bool LoadGltf(const std::string& path, tinygltf::Model& model, std::string& error) {
  tinygltf::TinyGLTF loader;
  std::string warning;
  const bool binary = std::filesystem::path(path).extension() == ".glb";
  const bool loaded = binary ? loader.LoadBinaryFromFile(&model, &error, &warning, path)
                             : loader.LoadASCIIFromFile(&model, &error, &warning, path);
  if (!warning.empty()) error += warning;
  return loaded && warning.empty();
}

// Flattens an accessor into one list, with component c of element i at components * i + c. A wrong
// component type is recorded as a failure but does not stop the read. An index of -1 becomes a
// huge size_t, for which at() throws.
std::vector<float> AccessorFloats(const tinygltf::Model& model, int index) {
  const tinygltf::Accessor& accessor = model.accessors.at(static_cast<size_t>(index));
  EXPECT_EQ(accessor.componentType, TINYGLTF_COMPONENT_TYPE_FLOAT);
  const tinygltf::BufferView& view = model.bufferViews.at(static_cast<size_t>(accessor.bufferView));
  const tinygltf::Buffer& buffer = model.buffers.at(static_cast<size_t>(view.buffer));
  const int components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(accessor.type));
  // A byteStride of 0 means the elements are tightly packed, so a VEC3 of floats then steps by 12
  // bytes.
  const size_t stride = view.byteStride != 0 ? view.byteStride : sizeof(float) * components;
  std::vector<float> values;
  for (size_t i = 0; i < accessor.count; ++i) {
    const unsigned char* element =
        buffer.data.data() + view.byteOffset + accessor.byteOffset + i * stride;
    for (int c = 0; c < components; ++c) {
      float v;
      // Copied bytewise because the buffer is an array of bytes, which cannot simply be read as
      // floats.
      std::memcpy(&v, element + sizeof(float) * c, sizeof(float));
      values.push_back(v);
    }
  }
  return values;
}

// Widens indices of one, two or four bytes to 32 bits, so callers can compare them whatever width
// the file uses. The view's stride is not consulted: indices are read as tightly packed.
std::vector<uint32_t> AccessorIndices(const tinygltf::Model& model, int index) {
  const tinygltf::Accessor& accessor = model.accessors.at(static_cast<size_t>(index));
  const tinygltf::BufferView& view = model.bufferViews.at(static_cast<size_t>(accessor.bufferView));
  const unsigned char* data = model.buffers.at(static_cast<size_t>(view.buffer)).data.data() +
                              view.byteOffset + accessor.byteOffset;
  std::vector<uint32_t> values(accessor.count);
  for (size_t i = 0; i < accessor.count; ++i) {
    switch (accessor.componentType) {
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        values[i] = data[i];
        break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t v;
        std::memcpy(&v, data + 2 * i, 2);
        values[i] = v;
        break;
      }
      default:
        std::memcpy(&values[i], data + 4 * i, 4);
        break;
    }
  }
  return values;
}

// Computes the node's world matrix by composing its local one and multiplying by its parent's, up
// to the root. A negative frame gives the rest pose; otherwise animated parts replace the node's
// own, and parts without a channel keep their rest value.
void WorldMatrix(const tinygltf::Model& model, int node, int frame, double m[16]) {
  const tinygltf::Node& n = model.nodes.at(static_cast<size_t>(node));
  std::vector<double> t = n.translation, r = n.rotation, s = n.scale;
  if (frame >= 0 && !model.animations.empty()) {
    for (const tinygltf::AnimationChannel& channel : model.animations[0].channels) {
      if (channel.target_node != node) continue;
      const tinygltf::AnimationSampler& sampler =
          model.animations[0].samplers.at(static_cast<size_t>(channel.sampler));
      const std::vector<float> values = AccessorFloats(model, sampler.output);
      const size_t width = channel.target_path == "rotation" ? 4 : 3;
      // The frame number is used directly as the key number, so each channel needs one key per
      // frame and frame must be below that count. For a rotation, frame 2 takes values 8 to 11;
      // for a translation, values 6 to 8.
      std::vector<double> sample(values.begin() + static_cast<ptrdiff_t>(width * frame),
                                 values.begin() + static_cast<ptrdiff_t>(width * (frame + 1)));
      (channel.target_path == "translation" ? t
       : channel.target_path == "rotation"  ? r
                                            : s) = sample;
    }
  }
  double local[16];
  Compose(t, r, s, local);
  const int parent = ParentOf(model, node);
  if (parent < 0) {
    std::copy(local, local + 16, m);
    return;
  }
  double parentWorld[16];
  WorldMatrix(model, parent, frame, parentWorld);
  Multiply(parentWorld, local, m);
}

// Expects the model's first nodes to be the QLN's, in the same order; further nodes may follow.
// The ASSERT checks return from this function at once where later code would index with the failed
// value, while the EXPECT checks let the comparison go on.
void ExpectModelMatches(const tinygltf::Model& model, const QlnFile& qln, const VueFile* vue,
                        double fps) {
  ASSERT_GE(model.nodes.size(), qln.nodes.size());
  std::map<std::string, int> nodeNamed;
  for (size_t k = 0; k < qln.nodes.size(); ++k) {
    const QlnNode& line = qln.nodes[k];
    const tinygltf::Node& node = model.nodes[k];
    const std::string what = "node " + line.name;
    EXPECT_EQ(node.name, line.name);
    // The parent is looked up before this node's own name is added, so only an earlier line can be
    // a parent. A name not yet seen means the node must be a root.
    auto parent = nodeNamed.find(line.parent);
    EXPECT_EQ(ParentOf(model, static_cast<int>(k)),
              k > 0 && parent != nodeNamed.end() ? parent->second : -1)
        << what;
    // emplace leaves an existing entry alone, so when names repeat, children are expected under
    // the first node of that name.
    nodeNamed.emplace(line.name, static_cast<int>(k));
    float host[12];
    HostTransform(line.transform, host);
    double local[16];
    Compose(node.translation, node.rotation, node.scale, local);
    ExpectNearMatrix(local, TurnedMatrix(host).data(), what);

    // The node's primitives, surface by surface where it has faces.
    size_t p = 0;
    for (const QlnSurface& surface : qln.surfaces) {
      const QlnRun& run = surface.runs.at(k);
      std::vector<uint32_t> expectedIndices;
      for (const QlnFace& face : surface.faces) {
        int32_t corners[3];
        HostCorners(face, corners);
        // A face belongs to the node whose vertex run holds its first corner; the other two are
        // taken to lie in the same run. Indices are then made relative to the run: with
        // firstVertex 100, corners 102, 100, 103 become 2, 0, 3.
        if (corners[0] < run.firstVertex || corners[0] >= run.firstVertex + run.vertexCount)
          continue;
        for (int32_t c : corners)
          expectedIndices.push_back(static_cast<uint32_t>(c - run.firstVertex));
      }
      // A surface without faces for this node must have no primitive, so p does not advance. The
      // count check after this loop catches any surplus primitive.
      if (expectedIndices.empty()) continue;
      ASSERT_GE(node.mesh, 0) << what;
      const tinygltf::Mesh& mesh = model.meshes.at(static_cast<size_t>(node.mesh));
      ASSERT_LT(p, mesh.primitives.size()) << what;
      const tinygltf::Primitive& primitive = mesh.primitives[p++];
      // A flat primitive has no normals (a viewer takes its faces') and its vertices welded:
      // each corner is compared with the vertex the file gives it.
      const bool flat = primitive.attributes.count("NORMAL") == 0;
      const std::vector<uint32_t> indices = AccessorIndices(model, primitive.indices);
      if (!flat) {
        EXPECT_EQ(indices, expectedIndices) << what;
      }
      ASSERT_EQ(indices.size(), expectedIndices.size()) << what;
      const std::vector<float> positions =
          AccessorFloats(model, primitive.attributes.at("POSITION"));
      const std::vector<float> normals =
          flat ? std::vector<float>() : AccessorFloats(model, primitive.attributes.at("NORMAL"));
      // What the host shows: a texture untinted by the material colour; vertex colours where
      // the scene has any (not all black, the file's none, nor all white); else a material
      // colour, in the factor when every vertex has the same one.
      const tinygltf::Material& material =
          model.materials.at(static_cast<size_t>(primitive.material));
      const bool textured = material.pbrMetallicRoughness.baseColorTexture.index >= 0;
      bool uniform = true;
      for (int32_t i = 0; i < run.vertexCount; ++i) {
        const QlnVertex& v = surface.vertices[static_cast<size_t>(run.firstVertex + i)];
        const QlnVertex& v0 = surface.vertices[static_cast<size_t>(run.firstVertex)];
        for (int c = 0; c < 3; ++c)
          uniform = uniform && v.materialColour[c] == v0.materialColour[c];
      }
      const bool vertexColours = ShowsVertexColours(
          &surface.vertices[static_cast<size_t>(run.firstVertex)], run.vertexCount);
      // Differing material colours cannot fit in one factor, so they are expected per vertex in
      // COLOR_0, but only when neither vertex colours nor a texture take precedence.
      const bool materialColours = !vertexColours && !textured && !uniform;
      EXPECT_EQ(primitive.attributes.count("TEXCOORD_0"), textured ? 1u : 0u) << what;
      EXPECT_EQ(primitive.attributes.count("COLOR_0"), vertexColours || materialColours ? 1u : 0u)
          << what;
      EXPECT_EQ(primitive.attributes.count("COLOR_1"), 0u) << what;
      const std::vector<double>& factor = material.pbrMetallicRoughness.baseColorFactor;
      for (int c = 0; c < 3; ++c) {
        const QlnVertex& v0 = surface.vertices[static_cast<size_t>(run.firstVertex)];
        // The factor multiplies the texture and COLOR_0, so it must be 1 wherever either carries
        // the colour. Only an untextured run with one material colour, say (0.5, 0.2, 0.1), is
        // expected to have that colour here.
        const double expected = vertexColours || textured || !uniform ? 1.0 : v0.materialColour[c];
        EXPECT_TRUE(Near(factor.empty() ? 1.0 : factor[static_cast<size_t>(c)], expected))
            << what << " factor " << c;
      }
      const std::vector<float> uv =
          textured ? AccessorFloats(model, primitive.attributes.at("TEXCOORD_0"))
                   : std::vector<float>();
      const std::vector<float> colour0 =
          vertexColours || materialColours
              ? AccessorFloats(model, primitive.attributes.at("COLOR_0"))
              : std::vector<float>();
      if (flat) {
        // Welding can only lower the vertex count, so a flat primitive has an upper bound where
        // the others must match exactly. Both sides count floats, three to a vertex.
        EXPECT_LE(positions.size(), 3u * static_cast<size_t>(run.vertexCount)) << what;
      } else {
        ASSERT_EQ(positions.size(), 3u * static_cast<size_t>(run.vertexCount)) << what;
      }
      for (size_t corner = 0; corner < indices.size(); ++corner) {
        // The source vertex comes from the expected index and the written one from the file's
        // index. In a flat primitive they may differ: source vertex 7 may be written as vertex 4,
        // whose position starts at float 12.
        const QlnVertex& v =
            surface.vertices[static_cast<size_t>(run.firstVertex) + expectedIndices[corner]];
        const size_t at = indices[corner];
        ASSERT_LT(3 * at, positions.size()) << what;
        const std::string where = what + " corner " + std::to_string(corner);
        float p3[3], n3[3], c3[3];
        HostPoint(v.position, p3);
        HostPoint(v.normal, n3);
        HostVertexColour(v.vertexColour, c3);
        const std::array<double, 3> position = Turned(p3), normal = Turned(n3);
        const double length =
            std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        for (size_t c = 0; c < 3; ++c) {
          EXPECT_TRUE(Near(positions[3 * at + c], position[c])) << where << " position " << c;
          // A normal of no length has no direction to compare.
          if (length > 1e-6 && !flat) {
            EXPECT_TRUE(Near(normals[3 * at + c], normal[c] / length)) << where << " normal " << c;
          }
          if (!colour0.empty()) {
            EXPECT_TRUE(Near(colour0[3 * at + c], vertexColours ? c3[c] : v.materialColour[c]))
                << where << " colour " << c;
          }
        }
        if (flat) {
          // The normal a viewer finds: its face's, by the written positions and winding.
          const size_t face = corner - corner % 3;
          std::array<double, 3> q[3];
          for (size_t k = 0; k < 3; ++k) {
            for (size_t c = 0; c < 3; ++c) q[k][c] = positions[3 * indices[face + k] + c];
          }
          const double a[3] = {q[1][0] - q[0][0], q[1][1] - q[0][1], q[1][2] - q[0][2]};
          const double b[3] = {q[2][0] - q[0][0], q[2][1] - q[0][1], q[2][2] - q[0][2]};
          // The cross product of two edges from the first corner follows the winding, so reversed
          // corners would flip its sign and fail. Each corner's source normal is compared with it,
          // under a looser tolerance because the result is derived from rounded positions.
          const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                               a[0] * b[1] - a[1] * b[0]};
          const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
          for (size_t c = 0; c < 3; ++c) {
            EXPECT_TRUE(Near(n[c] / nl, normal[c] / length, 1e-3)) << where << " face normal " << c;
          }
        }
        if (!textured) continue;
        // glTF's v runs down the image, the host's up: glTF v = 1 - host v, the file's value.
        float t3[3];
        HostTexture(v.texture, t3);
        EXPECT_TRUE(Near(uv[2 * at], t3[0])) << where << " u";
        EXPECT_TRUE(Near(uv[2 * at + 1], 1.0 - t3[1])) << where << " v";
      }
    }
    if (node.mesh >= 0) {
      EXPECT_EQ(p, model.meshes[static_cast<size_t>(node.mesh)].primitives.size()) << what;
    }
  }

  // Without animation frames the file must hold no animation at all, and fps is not used.
  if (vue == nullptr || vue->frames.empty()) {
    EXPECT_TRUE(model.animations.empty());
    return;
  }
  ASSERT_EQ(model.animations.size(), 1u);
  const tinygltf::AnimationSampler& first = model.animations[0].samplers.at(0);
  const std::vector<float> times = AccessorFloats(model, first.input);
  ASSERT_EQ(times.size(), vue->frames.size());
  for (size_t f = 0; f < times.size(); ++f) {
    // Frame 0 is at time 0 and the spacing is even: at 30 frames a second, frame 15 is expected at
    // 0.5 seconds.
    EXPECT_TRUE(Near(times[f], static_cast<double>(f) / fps)) << "time of frame " << f;
  }
  for (size_t k = 0; k < vue->nodes.size(); ++k) {
    // The node of that name: the first hierarchy line, else a root added after them.
    int node = -1;
    // The search stops at the first match, which agrees with how repeated names are resolved for
    // parents above. An added node that has a parent is passed over.
    for (size_t n = 0; n < model.nodes.size() && node < 0; ++n) {
      if (model.nodes[n].name == vue->nodes[k] &&
          (n < qln.nodes.size() || ParentOf(model, static_cast<int>(n)) < 0)) {
        node = static_cast<int>(n);
      }
    }
    ASSERT_GE(node, 0) << vue->nodes[k];
    for (size_t f = 0; f < vue->frames.size(); ++f) {
      const VuePlacement& placement = vue->frames[f].placements[k];
      double world[16];
      WorldMatrix(model, node, static_cast<int>(f), world);
      // VUE placements are compared with world matrices, not local ones, so an error in any
      // ancestor's animation shows up here too. Placement k of a frame belongs to name k of the
      // VUE's node list.
      ExpectNearMatrix(world, TurnedMatrix(placement.values).data(),
                       vue->nodes[k] + " frame " + std::to_string(f) + " (VUE line " +
                           std::to_string(placement.line) + ")");
    }
  }
}

// An empty vuePath means no animation was exported, and the null passed on then makes the presence
// of one a failure. Each read must succeed before the next step, and a failed one ends the check
// with the path in its message.
void ExpectFileMatches(const std::string& outPath, const std::string& qlnPath,
                       const std::string& vuePath, double fps) {
  QlnFile qln;
  std::vector<ReadError> errors;
  ASSERT_TRUE(ReadQlnFile(qlnPath, qln, errors)) << qlnPath;
  VueFile vue;
  if (!vuePath.empty()) {
    ASSERT_TRUE(ReadVueFile(vuePath, vue, errors)) << vuePath;
  }
  tinygltf::Model model;
  std::string error;
  ASSERT_TRUE(LoadGltf(outPath, model, error)) << outPath << ": " << error;
  ExpectModelMatches(model, qln, vuePath.empty() ? nullptr : &vue, fps);
}

}  // namespace gltftest
