// The QLN and VUE models read back from the worked examples, from whole exports and from broken
// files.

#include "qlnfile/qln_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/demo_scene.h"
#include "host/sim/debug_output.h"
#include "host/sim/dialogs.h"
#include "host/sim/host_app.h"
#include "host/text_stream.h"
#include "paramfile/parameter_block.h"
#include "qlnfile/qln_axes.h"
#include "qlnfile/texture_files.h"
#include "qlnfile/vue_file.h"
#include "tests/qln/qln_test_support.h"
#include "vue/export_vue.h"

namespace {

std::string Data(const std::string& name) { return std::string(ORVELLE_QLN_DATA_DIR) + "/" + name; }

// Streamed into the assertions below, so that a failed read shows the reader's own reasons. An
// empty list gives an empty string.
std::string Errors(const std::vector<ReadError>& errors) {
  std::string text;
  for (const ReadError& e : errors) text += FormatReadError("FILE", e) + "\n";
  return text;
}

// Runs read on a ParameterBlock opened for input on path.
template <class Read>
void ReadSections(const std::string& path, Read read) {
  // A fatal assertion ends only the function it stands in. If the file cannot be opened, this
  // helper returns and the calling test goes on to its next section.
  std::FILE* stream = OpenTextStream(path.c_str(), "r");
  ASSERT_NE(stream, nullptr) << path;
  ParameterBlock input;
  input.OpenForInput(stream, 0);
  read(input);
  // A failed ASSERT inside the callback leaves only the callback, so the stream is closed in that
  // case too.
  std::fclose(stream);
}

void ExpectPoint(const float actual[3], float x, float y, float z, const std::string& what) {
  EXPECT_FLOAT_EQ(actual[0], x) << what;
  EXPECT_FLOAT_EQ(actual[1], y) << what;
  EXPECT_FLOAT_EQ(actual[2], z) << what;
}

// The host array holds four rows of three numbers, so row 3, the translation, is host[9] to
// host[11]. The tolerance is absolute, which lets an expected 0 come back as a tiny value.
void ExpectMatrix(const float host[12], const Matrix3& m, const std::string& what) {
  for (int row = 0; row < 4; ++row) {
    const Point3 p = m.GetRow(row);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(host[3 * row + c], p[c], 1e-5) << what << " row " << row << " col " << c;
    }
  }
}

TEST(QlnSections, ReadTheWorkedExamplesInTheHostsTerms) {
  ReadSections(Data("materials_example.qln"), [](ParameterBlock& input) {
    std::vector<QlnMaterial> materials;
    std::vector<ReadError> errors;
    ASSERT_TRUE(ReadMaterialTable(input, materials, errors)) << Errors(errors);
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_EQ(materials[0].textureMap, "wood.bmp");
    // The fallback of -1 makes an absent value fail the comparison, where dereferencing an empty
    // optional would be undefined.
    EXPECT_FLOAT_EQ(materials[0].alpha.value_or(-1), 0.75f);
    EXPECT_FALSE(materials[0].textureFormat.has_value());
    EXPECT_FALSE(materials[0].specularPower.has_value());
    EXPECT_EQ(materials[0].line, 3);
  });

  ReadSections(Data("hierarchy_example.qln"), [](ParameterBlock& input) {
    std::vector<QlnNode> nodes;
    std::vector<ReadError> errors;
    ASSERT_TRUE(ReadObjectHierarchy(input, nodes, errors)) << Errors(errors);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].name, "Box01");
    EXPECT_EQ(nodes[0].parent, "NONE");
    EXPECT_EQ(nodes[1].name, "Lid");
    EXPECT_EQ(nodes[1].parent, "Box01");
    EXPECT_EQ(nodes[1].line, 3);
    float host[12];
    // The expected matrices are written in the host's axes, so the reader and HostTransform are
    // tested together: a wrong axis rule fails here as well as a wrong number.
    HostTransform(nodes[0].transform, host);
    ExpectMatrix(host,
                 Matrix3(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(10, 20, 30)),
                 "Box01");
    HostTransform(nodes[1].transform, host);
    ExpectMatrix(host, Matrix3(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(0, 0, 5)),
                 "Lid");
  });

  ReadSections(Data("surface0_example.qln"), [](ParameterBlock& input) {
    std::vector<QlnSurface> surfaces;
    std::vector<ReadError> errors;
    ASSERT_TRUE(ReadSurfaces(input, surfaces, errors)) << Errors(errors);
    ASSERT_EQ(surfaces.size(), 1u);
    const QlnSurface& s = surfaces[0];
    // ReadSurfaces is given no material table, so index 2 is taken as written. Holding it against
    // a table is left to tests that read the whole file.
    EXPECT_EQ(s.materials, std::vector<int32_t>{2});
    ASSERT_EQ(s.vertices.size(), 3u);
    const float corners[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i) {
      float p[3], n[3], t[3], c[3];
      HostPoint(s.vertices[i].position, p);
      HostPoint(s.vertices[i].normal, n);
      HostTexture(s.vertices[i].texture, t);
      HostVertexColour(s.vertices[i].vertexColour, c);
      ExpectPoint(p, corners[i][0], corners[i][1], corners[i][2], "position");
      ExpectPoint(n, 0, 0, 1, "normal");
      ExpectPoint(t, 0, 0, 0, "texture");
      ExpectPoint(c, 0, 0, 0, "vertex colour");
      // The material colour is compared as it was read, without a Host conversion like those of
      // the four values above.
      ExpectPoint(s.vertices[i].materialColour, 0.5f, 0.5f, 0.5f, "material colour");
    }
    ASSERT_EQ(s.faces.size(), 1u);
    int32_t host[3];
    // The order of the corners is compared too, so a face with its winding reversed, such as
    // 0,2,1, would fail.
    HostCorners(s.faces[0], host);
    EXPECT_EQ(std::vector<int32_t>(host, host + 3), (std::vector<int32_t>{0, 1, 2}));
    ASSERT_EQ(s.runs.size(), 1u);
    EXPECT_EQ(s.runs[0].firstVertex, 0);
    EXPECT_EQ(s.runs[0].vertexCount, 3);
    EXPECT_EQ(s.line, 1);
    EXPECT_EQ(s.vertexLine, 7);
    EXPECT_EQ(s.faceLine, 11);
  });
}

// Names with commas (which the file does not escape), a rotated child, texture coordinates and
// vertex colours: every value read back is the host's own after the axis rules are undone.
TEST(ReadQlnFile, GivesBackWhatTheHostHeld) {
  sim::Scene scene;
  sim::Material& paint = scene.AddMaterial("Paint")
                             .Diffuse(0.25f, 0.5f, 0.75f)
                             .Map(ID_DI, "C:\\maps\\Wood.bmp")
                             .Map(ID_OP, "C:\\maps\\mask.bmp")
                             .Transparency(0.5f)
                             .Map(ID_SP, "shine.tga")
                             .SpecularPower(40.0f);
  sim::Node& root = scene.AddNode("Box, Inc").Translate(1, 2, 3);
  // A quarter turn about the z axis. The matrix differs from its transpose, and the translation
  // has three different numbers, so swapped rows, columns or axes cannot go unnoticed.
  const Matrix3 turned(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 1), Point3(4, 5, 6));
  sim::Node& child = scene.AddNode("Lid,left", &root).Transform(turned);
  const std::vector<Point3> verts = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 1}};
  // The two coordinates differ at three of the four corners, so a swap or a flip shows. The
  // fractions are exact in binary and short in decimals, which keeps the trip through text from
  // blurring the comparison.
  const std::vector<Point3> tverts = {{0.125f, 0.25f, 0}, {1, 0.5f, 0}, {1, 1, 0}, {0, 0.75f, 0}};
  const std::vector<Point3> cverts = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5f, 0.25f, 0}};
  // Both nodes get the same mesh and the same material, so their faces are expected in one
  // surface, told apart only by its two runs.
  for (sim::Node* node : {&root, &child}) {
    node->MeshObject()
        .Verts(verts)
        .Faces({{0, 1, 2}, {0, 2, 3}})
        .TVerts(tverts, {{0, 1, 2}, {0, 2, 3}})
        .CVerts(cverts, {{0, 1, 2}, {0, 2, 3}});
    node->Material(&paint);
  }
  const std::string path = qlntest::TempDir() + "/box.qln";
  qlntest::ExportAndCheck(scene, &root, path);

  QlnFile file;
  std::vector<ReadError> errors;
  ASSERT_TRUE(ReadQlnFile(path, file, errors)) << Errors(errors);
  ASSERT_EQ(file.nodes.size(), 2u);
  EXPECT_EQ(file.nodes[0].name, "Box, Inc");
  EXPECT_EQ(file.nodes[0].parent, "NONE");
  EXPECT_EQ(file.nodes[1].name, "Lid,left");
  EXPECT_EQ(file.nodes[1].parent, "Box, Inc");
  float host[12];
  HostTransform(file.nodes[1].transform, host);
  // The child's matrix comes back just as it was given to Transform, with none of the parent's
  // translation 1, 2, 3 mixed into it.
  ExpectMatrix(host, turned, "Lid,left");

  // One host material gives two entries here: Wood.bmp with the transparency, and shine.tga with
  // the specular power. Folders are cut from the map names, and mask.bmp appears as no texture of
  // its own.
  ASSERT_EQ(file.materials.size(), 2u);
  EXPECT_EQ(file.materials[0].textureMap, "Wood.bmp");
  EXPECT_EQ(file.materials[0].textureFormat.value_or(0), 4444);
  EXPECT_FLOAT_EQ(file.materials[0].alpha.value_or(-1), 0.5f);
  EXPECT_EQ(file.materials[1].textureMap, "shine.tga");
  EXPECT_FLOAT_EQ(file.materials[1].specularPower.value_or(-1), 40.0f);
  // This alpha is present and 0. The fallback of -1 is what tells that from an absent one.
  EXPECT_FLOAT_EQ(file.materials[1].alpha.value_or(-1), 0.0f);

  ASSERT_EQ(file.surfaces.size(), 1u);
  const QlnSurface& s = file.surfaces[0];
  EXPECT_EQ(s.materials, (std::vector<int32_t>{0, 1}));
  ASSERT_EQ(s.runs.size(), 2u);
  ASSERT_EQ(s.faces.size(), 4u);
  // Both nodes share one smoothing pass and their four corners weld: four vertices each.
  for (const QlnRun& run : s.runs) EXPECT_EQ(run.vertexCount, 4);
  // Faces are expected node by node in the mesh's order, hence f / 2 for the run and f % 2 for the
  // mesh face. Face 3 is the second node's {0, 2, 3}, and with four vertices in run 0 its corners
  // must be 4 or above.
  for (size_t f = 0; f < s.faces.size(); ++f) {
    int32_t corners[3];
    HostCorners(s.faces[f], corners);
    const int32_t first = s.runs[f / 2].firstVertex;
    const uint32_t meshFace[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int c = 0; c < 3; ++c) {
      // Welding may number the vertices in another order than the mesh does. The test therefore
      // follows each corner to its vertex and compares the values found there, not the vertex
      // numbers.
      const QlnVertex& v = s.vertices[static_cast<size_t>(corners[c])];
      const uint32_t k = meshFace[f % 2][c];
      float p[3], t[3], colour[3];
      HostPoint(v.position, p);
      HostTexture(v.texture, t);
      HostVertexColour(v.vertexColour, colour);
      const std::string what = "face " + std::to_string(f) + " corner " + std::to_string(c);
      // Both nodes hold equal meshes, so the values below could not show a corner of the second
      // node that points into the first node's run. This bound does.
      EXPECT_GE(corners[c], first) << what;
      ExpectPoint(p, verts[k].x, verts[k].y, verts[k].z, what);
      ExpectPoint(t, tverts[k].x, tverts[k].y, tverts[k].z, what);
      ExpectPoint(colour, cverts[k].x, cverts[k].y, cverts[k].z, what);
      ExpectPoint(v.materialColour, 0.25f, 0.5f, 0.75f, what);
    }
  }
}

// The demo, exported both ways: its tree, and every VUE placement against the host's transforms.
TEST(ReadQlnFile, ReadsTheDemoAndItsVueFile) {
  sim::Scene scene;
  BuildDemoScene(&scene);
  const std::string dir = qlntest::TempDir();
  sim::Node* table = scene.FindNode(kDemoQlnNode);
  ASSERT_NE(table, nullptr);
  qlntest::ExportAndCheck(scene, table, dir + "/demo.qln");
  QlnFile qln;
  std::vector<ReadError> errors;
  ASSERT_TRUE(ReadQlnFile(dir + "/demo.qln", qln, errors)) << Errors(errors);
  ASSERT_FALSE(qln.nodes.empty());
  EXPECT_EQ(qln.nodes[0].name, kDemoQlnNode);
  // Node 0 is the exported node itself, whose name is tested above. From node 1 on, the parent in
  // the file must be the name of the node's parent in the scene.
  for (size_t k = 1; k < qln.nodes.size(); ++k) {
    sim::Node* node = scene.FindNode(qln.nodes[k].name);
    ASSERT_NE(node, nullptr) << qln.nodes[k].name;
    EXPECT_EQ(qln.nodes[k].parent, node->Parent()->Name());
  }
  ASSERT_GE(qln.surfaces.size(), 2u);
  for (const QlnSurface& s : qln.surfaces) {
    EXPECT_EQ(s.runs.size(), qln.nodes.size());
    // An index equal to the table's size would already be out of range, hence less than and not at
    // most.
    for (int32_t m : s.materials) EXPECT_LT(m, static_cast<int32_t>(qln.materials.size()));
  }

  // The exporter takes its nodes from picked. The vector keeps the same nodes in the same order,
  // so that index k finds the node behind each placement below.
  Tab<INode*> picked;
  std::vector<INode*> vueNodes;
  for (const char* name : kDemoVueNodes) {
    INode* node = scene.FindNode(name);
    vueNodes.push_back(node);
    picked.Append(1, &node);
  }
  sim::ResetDialogs();
  // ExportVue is given no path. It gets one from the save dialog, so the answer must be queued
  // before the call.
  sim::QueueSaveDialogAnswer(dir + "/demo.vue");
  sim::HostApp host(&scene);
  ExportVue(&host, &picked, kDemoStartFrame, kDemoEndFrame, kDemoNthFrames);
  VueFile vue;
  ASSERT_TRUE(ReadVueFile(dir + "/demo.vue", vue, errors)) << Errors(errors);
  EXPECT_EQ(vue.nodes, (std::vector<std::string>{"Table", "Lamp"}));
  ASSERT_EQ(vue.frames.size(), 7u);
  for (size_t i = 0; i < vue.frames.size(); ++i) {
    // Frames in the file are numbered from 0 without gaps, while the scene's are kDemoNthFrames
    // apart. With a start of 0 and a step of 5, for example, frame 2 of the file would be scene
    // frame 10, which is then turned into ticks.
    const TimeValue t = static_cast<TimeValue>(
        (kDemoStartFrame + kDemoNthFrames * static_cast<int>(i)) * scene.TicksPerFrame());
    for (size_t k = 0; k < vueNodes.size(); ++k) {
      // A placement joins two host matrices: the first three rows come from the object's transform
      // and the position from the node's. For a node where the two differ, either matrix alone
      // would not match.
      Matrix3 expected = vueNodes[k]->GetObjectTM(t);
      expected.SetRow(3, vueNodes[k]->GetNodeTM(t).GetRow(3));
      ExpectMatrix(vue.frames[i].placements[k].values, expected,
                   "frame " + std::to_string(i) + " " + vue.nodes[k]);
    }
  }
}

TEST(ReadQlnFile, RefusesWhatTheCheckerFindsWithItsLine) {
  const std::string path = qlntest::TempDir() + "/cut.qln";
  qlntest::WriteBytes(path, qlntest::CrLf("[Materials]\nNumberOfMaterials=0\n[Object Hierarchy]\n"
                                          "A,NONE,1.000000,0.000000\n[LOD Information]\n"
                                          "NumberOfLOD=1\n[LOD 0]\nNumberOfSurfaces=0\n"));
  QlnFile file;
  // Nodes are put in beforehand to show that a refused read empties the model and does not leave
  // old contents behind.
  file.nodes.resize(3);
  std::vector<ReadError> errors;
  EXPECT_FALSE(ReadQlnFile(path, file, errors));
  EXPECT_TRUE(file.nodes.empty());
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].line, 4);
  EXPECT_EQ(errors[0].block, "Object Hierarchy");
  EXPECT_NE(errors[0].reason.find("fields"), std::string::npos) << errors[0].reason;

  EXPECT_FALSE(ReadQlnFile(path + ".absent", file, errors));
  EXPECT_FALSE(errors.empty());
}

// A hierarchy line is cut by the checker's rule: every comma counts, so an empty name or parent
// is read as written, and a name with commas is cut where the rest names a node above (or NONE).
// The checker passes each file, and ReadQlnFile reads it whole.
TEST(ReadQlnFile, HierarchyNamesAreReadAsWrittenEmptyOrWithCommas) {
  struct Case {
    std::vector<const char*> lines;  // name and parent fields of each line
    std::vector<std::pair<const char*, const char*>> nodes;
  };
  // In "c,a,b" the cut falls after c, because the rest, "a,b", is a node above. In ",," it falls
  // at the first comma: the name is empty and the parent is ",", the node of the line before. In
  // the first case the empty parent names no node above, which is allowed on the first line.
  const Case cases[] = {
      {{"Leaf,"}, {{"Leaf", ""}}},
      {{",NONE", "Leaf,"}, {{"", "NONE"}, {"Leaf", ""}}},
      {{"Base,NONE", ",Base", "Leaf,"}, {{"Base", "NONE"}, {"", "Base"}, {"Leaf", ""}}},
      {{"a,b,NONE", "c,a,b"}, {{"a,b", "NONE"}, {"c", "a,b"}}},
      {{",,NONE", ",,"}, {{",", "NONE"}, {"", ","}}},
  };
  // Begins with a comma, so that "Leaf," plus this text has an empty second field. The twelve
  // values are an unturned, unmoved transform and play no part in the cut.
  const std::string numbers =
      ",1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,1.000000,"
      "0.000000,0.000000,0.000000\n";
  for (const Case& c : cases) {
    std::string text = "[Materials]\nNumberOfMaterials=0\n[Object Hierarchy]\n";
    for (const char* line : c.lines) text += line + numbers;
    text += "[LOD Information]\nNumberOfLOD=1\n[LOD 0]\nNumberOfSurfaces=0\n";
    const std::string path = qlntest::TempDir() + "/names.qln";
    qlntest::WriteBytes(path, qlntest::CrLf(text));
    EXPECT_EQ(qlntest::CheckerProblems(path), std::vector<std::string>{}) << text;
    QlnFile file;
    std::vector<ReadError> errors;
    ASSERT_TRUE(ReadQlnFile(path, file, errors)) << text << Errors(errors);
    ASSERT_EQ(file.nodes.size(), c.nodes.size()) << text;
    for (size_t k = 0; k < c.nodes.size(); ++k) {
      EXPECT_EQ(file.nodes[k].name, c.nodes[k].first) << text;
      EXPECT_EQ(file.nodes[k].parent, c.nodes[k].second) << text;
      EXPECT_EQ(file.nodes[k].line, 4 + static_cast<int64_t>(k));
    }
  }
}

// The section readers run on files the checker has not passed: a count far beyond the lines is
// refused before any storage is made for it, and absent blocks are errors, not debugger output.
TEST(QlnSections, CountsBeyondTheFileAndAbsentBlocksAreErrorsOnly) {
  struct Case {
    const char* text;
    const char* reason;  // part of the first error's reason
  };
  // Both huge counts still fit in 32 bits, so they are valid numbers and only the comparison with
  // the single line present can refuse them. The reason must give both figures. The last case
  // promises a surface whose block does not exist.
  const Case cases[] = {
      {"[LOD 0]\nNumberOfSurfaces=1\n[LOD 0 - Surface 0]\nNumberOfVertices=2000000000\n"
       "NumberOfFaces=0\nNumberOfMaterials=0\n[LOD 0 - Surface 0 - Vertices]\n"
       "0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0\n",
       "1 lines, not 2000000000"},
      {"[LOD 0]\nNumberOfSurfaces=1\n[LOD 0 - Surface 0]\nNumberOfVertices=0\n"
       "NumberOfFaces=1500000000\nNumberOfMaterials=0\n[LOD 0 - Surface 0 - Vertices]\n"
       "[LOD 0 - Surface 0 - Faces]\n0,0,0\n",
       "1 lines, not 1500000000"},
      {"[LOD 0]\nNumberOfSurfaces=1\n", "missing block"},
  };
  for (const Case& c : cases) {
    const std::string path = qlntest::TempDir() + "/counts.qln";
    qlntest::WriteBytes(path, c.text);
    // Cleared for each case, so that the test after the read sees only what this read sent to the
    // debugger.
    sim::ClearDebugMessages();
    ReadSections(path, [&](ParameterBlock& input) {
      std::vector<QlnSurface> surfaces;
      std::vector<ReadError> errors;
      EXPECT_FALSE(ReadSurfaces(input, surfaces, errors)) << c.text;
      ASSERT_FALSE(errors.empty()) << c.text;
      EXPECT_NE(errors[0].reason.find(c.reason), std::string::npos) << errors[0].reason;
    });
    EXPECT_TRUE(sim::DebugMessages().empty()) << sim::DebugText();
  }
}

// The text is only pointed to, so the string behind it must live as long as the tests do; the
// strings below are at namespace scope for that. The label becomes part of the test's name, so it
// must be unique and made of letters and digits.
struct BrokenVue {
  const char* label;
  const char* text;
  int64_t line;        // of the first fault
  const char* reason;  // part of its reason
};

class ReadVueFileTest : public ::testing::TestWithParam<BrokenVue> {};

// Twelve numbers with a blank in front, so that they can follow a name's closing quote directly.
constexpr const char* kNumbers = " 1 0 0 0 1 0 0 0 1 0 0 0";

TEST_P(ReadVueFileTest, NamesTheLineOfTheFault) {
  const BrokenVue& c = GetParam();
  const std::string path = qlntest::TempDir() + "/broken.vue";
  qlntest::WriteBytes(path, qlntest::CrLf(c.text));
  VueFile file;
  std::vector<ReadError> errors;
  ASSERT_FALSE(ReadVueFile(path, file, errors));
  // Exactly one error is expected: the reader stops at the first fault and does not go on to
  // report what follows from it.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].line, c.line);
  EXPECT_NE(errors[0].reason.find(c.reason), std::string::npos) << errors[0].reason;
  // Frames read before the fault are dropped as well. In kCutA frame 0 is complete and the fault
  // is in frame 1, yet no frame may remain.
  EXPECT_TRUE(file.frames.empty());
}

// Strings at namespace scope are initialised in the order they are written, so kA and kB must stay
// above the strings built from them.
const std::string kA = std::string("transform \"A\"") + kNumbers + "\n";
const std::string kB = std::string("transform \"B\"") + kNumbers + "\n";
const std::string kCutA = "FRAME 0\n" + kA + "FRAME 1\ntransform \"A\" 1 0 0\n";
const std::string kNan = "FRAME 0\ntransform \"A\" 1 0 0 0 1 0 0 0 1 nan 0 0\n";
// There are still twelve fields between the blanks, so the count is right and the fault lies in
// the value "0,5", which is not a number in this format.
const std::string kComma = "FRAME 0\ntransform \"A\" 1 0 0 0 1 0 0 0 1 0,5 0 0\n";
const std::string kSkip = "FRAME 0\n" + kA + "FRAME 2\n" + kA;
const std::string kOrder = "FRAME 0\n" + kA + kB + "FRAME 1\n" + kB + kA;
const std::string kShort = "FRAME 0\n" + kA + kB + "FRAME 1\n" + kA + "FRAME 2\n";
// No frame follows to reveal the shortage, so it is found at the end of the file and reported on
// the last line, 5.
const std::string kLastShort = "FRAME 0\n" + kA + kB + "FRAME 1\n" + kA;
const std::string kBefore = kA + "FRAME 0\n";
const std::string kOther = "FRAME 0\n" + kA + "rotate \"A\"" + kNumbers + "\n";
const std::string kUnquoted = std::string("FRAME 0\ntransform A") + kNumbers + "\n";
const std::string kFrameText = "FRAME x\n";

INSTANTIATE_TEST_SUITE_P(
    Faults, ReadVueFileTest,
    ::testing::Values(BrokenVue{"TooFewNumbers", kCutA.c_str(), 4, "twelve"},
                      BrokenVue{"NotFinite", kNan.c_str(), 2, "finite"},
                      BrokenVue{"CommaDecimal", kComma.c_str(), 2, "finite"},
                      BrokenVue{"FrameSkipped", kSkip.c_str(), 3, "frame 1 was due"},
                      BrokenVue{"NodesReordered", kOrder.c_str(), 5,
                                "\"B\" where frame 0 has \"A\""},
                      BrokenVue{"FrameShort", kShort.c_str(), 6, "frame 1 has 1"},
                      BrokenVue{"LastFrameShort", kLastShort.c_str(), 5, "frame 1 has 1"},
                      BrokenVue{"TransformBeforeFrame", kBefore.c_str(), 1, "before the first"},
                      BrokenVue{"UnknownLine", kOther.c_str(), 3, "neither"},
                      BrokenVue{"NameNotQuoted", kUnquoted.c_str(), 2, "form"},
                      BrokenVue{"FrameNotNumbered", kFrameText.c_str(), 1, "FRAME N"}),
    [](const auto& info) { return std::string(info.param.label); });

// Names are taken as written: blanks, quotes and percent signs stand between the outer quotes.
TEST(ReadVueFile, TakesNamesAsWrittenAndAnEmptyFileAsNoFrames) {
  const std::string dir = qlntest::TempDir();
  // The name runs from the first quote to the last one on the line, so it is read as a "b" 100%,
  // with its inner quotes and blanks kept. Both frames place the same node, which is listed once.
  qlntest::WriteBytes(dir + "/names.vue",
                      qlntest::CrLf(std::string("FRAME 0\ntransform \"a \"b\" 100%\"") + kNumbers +
                                    "\nFRAME 1\ntransform \"a \"b\" 100%\"" + kNumbers + "\n"));
  VueFile file;
  std::vector<ReadError> errors;
  ASSERT_TRUE(ReadVueFile(dir + "/names.vue", file, errors)) << Errors(errors);
  EXPECT_EQ(file.nodes, std::vector<std::string>{"a \"b\" 100%"});
  ASSERT_EQ(file.frames.size(), 2u);
  EXPECT_EQ(file.frames[1].line, 3);
  EXPECT_EQ(file.frames[1].placements[0].line, 4);

  // The model still holds the two frames read above, so the empty lists show that a read starts
  // afresh, also when the file has nothing in it.
  qlntest::WriteBytes(dir + "/empty.vue", "");
  ASSERT_TRUE(ReadVueFile(dir + "/empty.vue", file, errors)) << Errors(errors);
  EXPECT_TRUE(file.frames.empty());
  EXPECT_TRUE(file.nodes.empty());
}

}  // namespace

namespace {

// A texture is found next to the QLN file by its name, ignoring ASCII case; the exact spelling
// wins over another one, and folders or names with a path are never taken.
TEST(FindTextureFile, MatchesTheNameNextToTheFileIgnoringCase) {
  const std::string dir = qlntest::TempDir();
  const std::string qln = dir + "/scene.qln";
  qlntest::WriteBytes(dir + "/WOOD.BMP", "x");
  // The two spellings must be two files, so this test needs a file system that tells upper case
  // from lower case.
  qlntest::WriteBytes(dir + "/Stone.tga", "x");
  qlntest::WriteBytes(dir + "/stone.tga", "x");
  // The folder's name matches exactly, so only its being a folder can keep it from being found.
  std::filesystem::create_directories(dir + "/folder.png");
  EXPECT_EQ(FindTextureFile(qln, "wood.bmp"), dir + "/WOOD.BMP");
  EXPECT_EQ(FindTextureFile(qln, "stone.tga"), dir + "/stone.tga");
  // Neither file has this exact spelling and both match without regard to case. The expected one
  // is Stone.tga, which comes first in ASCII order.
  EXPECT_EQ(FindTextureFile(qln, "STONE.TGA"), dir + "/Stone.tga");
  EXPECT_EQ(FindTextureFile(qln, "folder.png"), "");
  EXPECT_EQ(FindTextureFile(qln, "missing.bmp"), "");
  // The path leads back into the same folder, to a file that does exist, so the empty answer can
  // only come from the path in the name.
  EXPECT_EQ(
      FindTextureFile(qln, "../" + std::filesystem::path(dir).filename().string() + "/WOOD.BMP"),
      "");
  EXPECT_EQ(FindTextureFile(qln, ""), "");
}

}  // namespace

namespace {

// A NUL byte is a character like any other: a line that begins with one is a broken line, and a
// name may hold one.
TEST(ReadVueFile, NulBytesAreCharactersOfTheirLine) {
  const std::string dir = qlntest::TempDir();
  // The length is given because a string built from the literal alone would end at its first byte,
  // the NUL. One NUL, the seven characters of FRAME 0 and two line-end bytes make 10.
  qlntest::WriteBytes(dir + "/nul.vue", std::string("\0FRAME 0\r\n", 10));
  VueFile file;
  std::vector<ReadError> errors;
  ASSERT_FALSE(ReadVueFile(dir + "/nul.vue", file, errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].line, 1);
  // The first line takes 9 bytes with its line end, and the part up to the closing quote takes 15,
  // the NUL included: 24 in all. The numbers are appended as a string of their own.
  const std::string named = std::string("FRAME 0\r\ntransform \"a\0b\"", 24) + kNumbers + "\r\n";
  qlntest::WriteBytes(dir + "/named.vue", named);
  ASSERT_TRUE(ReadVueFile(dir + "/named.vue", file, errors)) << Errors(errors);
  EXPECT_EQ(file.nodes, std::vector<std::string>{std::string("a\0b", 3)});
}

}  // namespace
