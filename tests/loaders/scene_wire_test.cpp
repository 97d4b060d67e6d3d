// A scene as bytes between the asset library's child and the command: everything the loader
// sets comes back bit for bit, and a record that is cut or names what is not there is refused.

#include "loaders/scene_wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

float FloatOfBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

uint32_t BitsOf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Every kind of thing the loader makes, with floats that an exact copy must keep: a negative
// zero, a subnormal and a NaN with a payload.
void BuildScene(sim::Scene& scene, SceneNotes& notes) {
  scene.SetTicksPerFrame(80);
  sim::Material& red = scene.AddMaterial("Red").Diffuse(1, FloatOfBits(0x80000000), 0.1f);
  red.Transparency(0.25f)
      .SpecularPower(40)
      .Map(ID_DI, "maps/red.png")
      .ProceduralMap(ID_SP, "Noise");
  sim::Material& blue = scene.AddMaterial("Blue").Diffuse(0, 0, FloatOfBits(0x00000001));
  sim::Material& multi = scene.AddMaterial("Multi: Red + Blue").SubMaterialCount(3);
  multi.SubMaterial(0, &red).SubMaterial(2, &blue);
  sim::Node& plane = scene.AddNode("Plane").Translate(1, 2, 3).Material(&multi);
  plane.MeshObject()
      .Verts({{0, 0, 0}, {1, 0, 0}, {0, 1, FloatOfBits(0x7fc01234)}, {1, 1, 0}})
      .Faces({{0, 1, 2}, {1, 3, 2}})
      .Smoothing({1, 6})
      .MaterialIds({0, 2})
      .TVerts({{0, 0, 0}, {1, 0.5f, 0}}, {{0, 1, 1}, {1, 0, 0}})
      .CVerts({{0.5f, 0.5f, 0.5f}}, {{0, 0, 0}, {0, 0, 0}});
  sim::Node& child = scene.AddNode("Child", &plane);
  Matrix3 turned(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 1), Point3(4, 5, 6));
  child.Key(0, Matrix3()).Key(7, turned);
  scene.AddNode("Camera").SetObject(sim::ObjectKind::Camera);
  scene.AddNode("Lamp", &child).SetObject(sim::ObjectKind::Light).Renderable(false);
  notes.upAxis = "up axis: +Y";
  notes.animation = "animation \"Take\"";
  SmoothingStats stats;
  stats.regions = 2;
  stats.bitsUsed = 2;
  stats.edges = 1;
  stats.positionsApart = 5;
  stats.fromFaceAngles = true;
  notes.smoothing.push_back({"Plane", &plane, stats, {{0, 0, 1}, {0, 0, -1}}});
  notes.embeddedTextures = {"scene_embedded_0.png"};
  notes.skinnedNodes = {"Plane"};
  notes.remarks = {"node \"X\": a helper", ""};
  notes.openedFiles = {"models/box.mtl"};
  // Image bytes hold NULs and what would end a text.
  notes.embeddedImages = {{"scene_embedded_0.png", std::string("\x89PNG\0\r\n\x1a", 8)}};
}

TEST(SceneWire, EverythingTheLoaderSetsComesBackBitForBit) {
  sim::Scene scene;
  SceneNotes notes;
  BuildScene(scene, notes);
  const std::string bytes = WriteSceneLoad(true, "", scene, notes);
  sim::Scene again;
  SceneNotes againNotes;
  std::string error;
  ASSERT_EQ(ReadSceneLoad(bytes, &again, &againNotes, &error), SceneLoadRead::Loaded) << error;
  EXPECT_EQ(WriteSceneLoad(true, "", again, againNotes), bytes);

  sim::Node* plane = again.FindNode("Plane");
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(BitsOf(plane->BaseObject()->GetMesh().verts[2].z), 0x7fc01234u);
  EXPECT_EQ(BitsOf(again.FindMaterial("Red")->GetDiffuse().g), 0x80000000u);
  EXPECT_EQ(BitsOf(again.FindMaterial("Blue")->GetDiffuse().b), 1u);
  Mtl* multi = plane->GetMtl();
  ASSERT_EQ(multi->NumSubMtls(), 3);
  EXPECT_EQ(multi->GetSubMtl(0), again.FindMaterial("Red"));
  EXPECT_EQ(multi->GetSubMtl(1), nullptr);
  EXPECT_EQ(again.FindNode("Child")->Keys().size(), 2u);
  EXPECT_EQ(again.FindNode("Lamp")->Parent(), again.FindNode("Child"));
  EXPECT_EQ(again.FindNode("Lamp")->BaseObject()->IsRenderable(), 0);
  ASSERT_EQ(againNotes.smoothing.size(), 1u);
  EXPECT_EQ(againNotes.smoothing[0].sceneNode, plane);
  EXPECT_EQ(againNotes.smoothing[0].stats.positionsApart, 5);
  EXPECT_EQ(againNotes.remarks, notes.remarks);
  EXPECT_EQ(againNotes.openedFiles, notes.openedFiles);
  ASSERT_EQ(againNotes.embeddedImages.size(), 1u);
  EXPECT_EQ(againNotes.embeddedImages[0].bytes, notes.embeddedImages[0].bytes);
}

// The images close the record: one that claims more than any image may hold is refused before
// anything is allocated for it, and so is one of a name the scene does not use.
TEST(SceneWire, EmbeddedImagesOverTheLimitOrUnnamedAreRefused) {
  sim::Scene scene;
  SceneNotes notes;
  BuildScene(scene, notes);
  const std::string bytes = WriteSceneLoad(true, "", scene, notes);
  const std::string& image = notes.embeddedImages[0].bytes;
  const size_t sizeAt = bytes.size() - image.size() - sizeof(uint64_t);
  const size_t nameAt = sizeAt - notes.embeddedImages[0].name.size();
  struct Case {
    uint64_t size;
    bool renamed;  // "xcene_embedded_0.png", which no map names
    const char* why;
  };
  for (const Case& c : {Case{kLargestEmbeddedImage + 1, false, "over 256 MiB"},
                        Case{~uint64_t{0}, false, "over 256 MiB"},
                        Case{image.size(), true, "a name the scene does not use"}}) {
    std::string bad = bytes;
    std::memcpy(&bad[sizeAt], &c.size, sizeof c.size);
    if (c.renamed) bad[nameAt] = 'x';
    sim::Scene again;
    SceneNotes againNotes;
    std::string error;
    EXPECT_EQ(ReadSceneLoad(bad, &again, &againNotes, &error), SceneLoadRead::Malformed);
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
}

// and the files it read: a fixed material library may be what makes the scene load.
TEST(SceneWire, ARefusalCarriesTheLoadersMessageAndTheFilesItRead) {
  sim::Scene scene, again;
  SceneNotes notes, againNotes;
  notes.openedFiles = {"m/a.mtl", "m/b c.mtl"};
  std::string error;
  const std::string bytes = WriteSceneLoad(false, "f.obj: cannot read it", scene, notes);
  EXPECT_EQ(ReadSceneLoad(bytes, &again, nullptr, &error), SceneLoadRead::Refused);
  EXPECT_EQ(error, "f.obj: cannot read it");
  EXPECT_EQ(ReadSceneLoad(bytes, &again, &againNotes, &error), SceneLoadRead::Refused);
  EXPECT_EQ(againNotes.openedFiles, notes.openedFiles);
  EXPECT_EQ(ReadSceneLoad(bytes.substr(0, bytes.size() - 1), &again, &againNotes, &error),
            SceneLoadRead::Malformed);
}

// Where the record names the i-th face corner of the plane: its first vertex index.
size_t FirstCornerAt(const std::string& bytes) {
  const uint32_t corner[3] = {0, 1, 2};
  const size_t at = bytes.find(std::string(reinterpret_cast<const char*>(corner), sizeof corner));
  EXPECT_NE(at, std::string::npos);
  return at;
}

TEST(SceneWire, CutOrOutOfRangeRecordsAreRefused) {
  sim::Scene scene;
  SceneNotes notes;
  BuildScene(scene, notes);
  const std::string bytes = WriteSceneLoad(true, "", scene, notes);
  // Every cut, and every byte after the end.
  for (size_t size = 0; size < bytes.size(); ++size) {
    sim::Scene again;
    SceneNotes againNotes;
    std::string error;
    EXPECT_EQ(ReadSceneLoad(std::string_view(bytes).substr(0, size), &again, &againNotes, &error),
              SceneLoadRead::Malformed)
        << size;
  }
  {
    sim::Scene again;
    std::string error;
    EXPECT_EQ(ReadSceneLoad(bytes + '\0', &again, nullptr, &error), SceneLoadRead::Malformed);
  }
  // A face that names a vertex the mesh lacks.
  std::string bad = bytes;
  const uint32_t far = 4;
  std::memcpy(&bad[FirstCornerAt(bytes) + 8], &far, sizeof far);
  sim::Scene again;
  std::string error;
  EXPECT_EQ(ReadSceneLoad(bad, &again, nullptr, &error), SceneLoadRead::Malformed);
  EXPECT_NE(error.find("out of range"), std::string::npos) << error;
}

}  // namespace
