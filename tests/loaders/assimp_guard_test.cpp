// The checks before the Open Asset Import Library reads a file: each fault that made the library
// crash (found by fuzzing) is refused with what is wrong, and sound files pass.

#include "loaders/assimp_guard.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace {

using Json = nlohmann::json;

std::string Fault(const std::string& bytes, const std::string& extension) {
  std::string fault;
  if (CheckBeforeAssimp(bytes, bytes.size(), extension, &fault)) return "";
  return fault.empty() ? "refused without a reason" : fault;
}

constexpr const char* kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n";

// "v 0 0 0" three times and "f 1 2 3" as UTF-16, little end first, after its byte order mark.
std::string Utf16(const std::string& text) {
  std::string out = "\xFF\xFE";
  for (char c : text) out += std::string(1, c) + '\0';
  return out;
}
const std::string kUtf16Triangle = Utf16("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");

TEST(AssimpGuard, ObjFaultsAreRefusedAndSoundFilesPass) {
  const struct {
    std::string text;
    const char* fault;  // a piece of the message; empty: the file passes
  } cases[] = {
      {std::string(kTriangle) + "f 1/1/1 2/1/1 3/1/1\n", ""},
      {std::string(kTriangle) + "f -3//1 -2//1 -1//1\n", ""},  // counted back from the last
      {std::string(kTriangle) + "f 1 2 \\\n 3\n", ""},         // a line that goes on
      {kUtf16Triangle, ""},  // UTF-16, read as the library converts it
      {Utf16("v 0 0 0\nf 1 2 3\n"), "vertex 2, but 1"},
      {std::string(kTriangle) + "f 1//1 2//2 3//1\n", "normal 2, but 1 are given"},
      {std::string(kTriangle) + "f 1/2 2/1 3/1\n", "texture coordinate 2"},
      {std::string(kTriangle) + "f 1 2 4\n", "vertex 4, but 3"},
      {std::string(kTriangle) + "f 1 2 -4\n", "vertex -4"},
      {std::string(kTriangle) + "f 1//map_Kn1 2 3\n", "is not a list of indices"},
      {std::string(kTriangle) + "f 1 2 3 # Vertices: 8\n", "a comment on a face line"},
      {std::string(kTriangle) + std::string("f 1 2 3\n\0\0", 10), "control character"},
      {"geometrynode ", "not an OBJ file"},
  };
  for (const auto& c : cases) {
    const std::string fault = Fault(c.text, ".obj");
    if (*c.fault == '\0') {
      EXPECT_EQ(fault, "") << c.text;
    } else {
      EXPECT_NE(fault.find(c.fault), std::string::npos) << c.text << " -> " << fault;
    }
  }
}

TEST(AssimpGuard, MaterialValueBeforeNewmtlIsRefused) {
  std::string fault;
  EXPECT_TRUE(CheckMaterialLibrary("# made by hand\nnewmtl A\nKd 1 0 0\nmap_Kd a.png\n", &fault));
  EXPECT_FALSE(CheckMaterialLibrary("mtllib 4\nmap_Ks\xFF", &fault));
  EXPECT_EQ(fault, "line 2: a material value before any \"newmtl\"");
  // The reader goes by first letters: "bumpv..." is a bump map to it.
  EXPECT_FALSE(CheckMaterialLibrary("bumpv\xFF -1.141\nnewmtl A\n", &fault));
  // An OBJ read as its own material library (the reader's fallback) passes.
  EXPECT_TRUE(CheckMaterialLibrary(std::string(kTriangle) + "usemtl A\nf 1 2 3\n", &fault));
  EXPECT_EQ(MaterialLibrariesOf("mtllib a.mtl b.mtl\nv 0 0 0\n"),
            (std::vector<std::string>{"a.mtl b.mtl", "a.mtl", "b.mtl"}));
}

// A glTF with one triangle whose positions fill their view exactly.
Json Gltf() {
  return Json::parse(R"({
    "asset": {"version": "2.0"},
    "buffers": [{"byteLength": 36, "uri": "data:application/octet-stream;base64,AAAA"}],
    "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}]
  })");
}

TEST(AssimpGuard, GltfFaultsAreRefusedAndSoundFilesPass) {
  const struct {
    const char* what;
    void (*change)(Json&);
    const char* fault;
  } cases[] = {
      {"sound", [](Json&) {}, ""},
      {"accessor past its view", [](Json& d) { d["accessors"][0]["byteOffset"] = 1; },
       "reaches past the end of its buffer view"},
      {"stride past its view", [](Json& d) { d["bufferViews"][0]["byteStride"] = 16; },
       "reaches past the end of its buffer view"},
      {"accessor of no known size", [](Json& d) { d["accessors"][0].erase("componentType"); },
       "without a known componentType and type"},
      {"view past its buffer", [](Json& d) { d["bufferViews"][0]["byteOffset"] = 4; },
       "a buffer view reaches past the end of its buffer"},
      {"missing accessor", [](Json& d) { d["meshes"][0]["primitives"][0]["indices"] = 7; },
       "names an accessor that the file does not have"},
      {"skin without matrices", [](Json& d) { d["skins"] = Json::parse(R"([{"joints": [0]}])"); },
       "a skin without inverse bind matrices"},
      {"bad data URI",
       [](Json& d) { d["images"] = Json::parse(R"([{"uri": "data:imsamplng;base64,iVBO"}])"); },
       "without a media type of the form type/subtype"},
  };
  for (const auto& c : cases) {
    Json doc = Gltf();
    c.change(doc);
    const std::string fault = Fault(doc.dump(), ".gltf");
    if (*c.fault == '\0') {
      EXPECT_EQ(fault, "") << c.what;
    } else {
      EXPECT_NE(fault.find(c.fault), std::string::npos) << c.what << " -> " << fault;
    }
  }
  EXPECT_NE(Fault("geometrynode ", ".gltf").find("its JSON does not parse"), std::string::npos);
  EXPECT_NE(Fault("{\"asset\": \"\xA0\"}", ".gltf").find("not UTF-8"), std::string::npos);
  // What no glTF reader takes for glTF would go to the library's other readers.
  EXPECT_NE(Fault("{ \"asset\": ", ".gltf").find("its JSON does not parse: "), std::string::npos);
  EXPECT_NE(Fault("{\"scene\": 0}", ".gltf").find("no asset version"), std::string::npos);
  // A number too large for a double is a parse error too, not a crash of the check.
  EXPECT_NE(Fault("6.5e333333", ".gltf").find("its JSON does not parse: "), std::string::npos);
  EXPECT_NE(Fault(std::string("glTFOstf\xC8"
                              "F{//P\x02metric\0\0\0wA",
                              26),
                  ".glb")
                .find("not a binary glTF file of version 1 or 2"),
            std::string::npos);
}

TEST(AssimpGuard, OffCountsBeyondTheFileAreRefused) {
  EXPECT_EQ(Fault("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", ".off"), "");
  EXPECT_NE(Fault("OFF\n353535235358 6 0\n-0.5 -0.5 0.5\n", ".off").find("promises"),
            std::string::npos);
}

}  // namespace
