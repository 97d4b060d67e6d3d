// The JSON scene loader: every field of the format into the host stand-in's scene, and every
// kind of bad input reported with the file and the place.

#include "loaders/json_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace {

// Fixes the file name for the tests here, and checks further down lean on its length:
// "scene.json:" is 11 characters, so error[11] is the first digit of the line in a syntax error
// but a space in a value error, which goes on with a JSON pointer. A change of the name must move
// those offsets and the expected messages with it.
bool Load(const std::string& text, sim::Scene* scene, std::string* error) {
  return LoadJsonSceneText(text, "scene.json", scene, error);
}

// The values are picked to show mix-ups. Smoothing 4294967295 and material ID 65535 are the
// highest values accepted, a sub-material names "Metal" before it is defined, and one sub-material
// slot is null. In the raw literal "C:\\maps" still carries the JSON escape, so the loaded path
// has single backslashes. A change to a value here must be carried into the expectations of the
// next test.
constexpr const char* kFullScene = R"({
  "ticksPerFrame": 100,
  "materials": [
    { "name": "Wood", "diffuse": [0.8, 0.6, 0.4], "transparency": 0.25, "specularPower": 12.5,
      "maps": { "1": "C:\\maps\\wood.bmp", "6": "C:\\maps\\mask.tga" } },
    { "name": "Multi", "diffuse": [1, 1, 1], "subMaterials": ["Wood", null, "Metal"],
      "maps": { "9": { "procedural": "Noise" } } },
    { "name": "Metal" }
  ],
  "nodes": [
    { "name": "Box, 100% \"odd\"", "material": "Multi",
      "transform": [[0, 1, 0], [-1, 0, 0], [0, 0, 1], [10, 20, 30]],
      "objectOffset": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, -1]],
      "object": { "type": "mesh", "classId": [9, 0],
        "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0]],
        "faces": [[0, 1, 2], [1, 3, 2]], "smoothing": [1, 4294967295], "materialIds": [0, 65535],
        "tverts": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "tvFaces": [[0, 1, 2], [1, 0, 2]],
        "cverts": [[1, 0, 0]], "cvFaces": [[0, 0, 0], [0, 0, 0]],
        "modifiers": [{ "name": "Bend", "classId": [16, 0] }, { "name": "Twist", "classId": [144, 0] }] },
      "children": [
        { "name": "Lid",
          "keys": [ { "frame": 0, "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 5]] },
                    { "frame": 30, "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 9]] } ] },
        { "name": "Cam", "object": { "type": "camera" } }
      ] },
    { "name": "Glass", "material": null, "object": { "type": "geometry", "renderable": false } },
    { "name": "Sun", "object": { "type": "light" } },
    { "name": "Path", "object": { "type": "shape", "classId": [4160, 0] } }
  ]
})";

// Walks the loaded scene in the order of the text: ticks, materials, then the nodes from Box down.
// Pointers are asserted before they are used where a missing item would otherwise crash the run
// instead of failing this one test.
TEST(JsonScene, LoadsEveryFieldOfTheFormat) {
  sim::Scene scene;
  std::string error;
  ASSERT_TRUE(Load(kFullScene, &scene, &error)) << error;
  // 100 is deliberately not the default of 160, so a loader that ignored the field would be caught
  // here and again in the key times below.
  EXPECT_EQ(scene.TicksPerFrame(), 100);

  sim::Material* wood = scene.FindMaterial("Wood");
  sim::Material* multi = scene.FindMaterial("Multi");
  sim::Material* metal = scene.FindMaterial("Metal");
  ASSERT_TRUE(wood && multi && metal);
  EXPECT_FLOAT_EQ(wood->GetDiffuse().g, 0.6f);
  EXPECT_FLOAT_EQ(wood->GetXParency(), 0.25f);
  EXPECT_FLOAT_EQ(wood->GetSpecularPower(), 12.5f);
  // The keys of "maps" are channel numbers: "1" is ID_DI, "6" is ID_OP and "9" is ID_RL. ID_SP has
  // no key in Wood, so it must stay null, which shows that a map goes to its own slot and not to
  // the next free one.
  ASSERT_NE(wood->GetSubTexmap(ID_DI), nullptr);
  EXPECT_EQ(wood->GetSubTexmap(ID_DI)->ClassID(), Class_ID(BMTEX_CLASS_ID, 0));
  // The cast relies on the class ID checked just above: a bitmap path makes a BitmapTex, while a
  // map given as an object with "procedural" makes a procedural texture.
  EXPECT_STREQ(static_cast<BitmapTex*>(wood->GetSubTexmap(ID_DI))->GetMapName(),
               "C:\\maps\\wood.bmp");
  EXPECT_NE(wood->GetSubTexmap(ID_OP), nullptr);
  EXPECT_EQ(wood->GetSubTexmap(ID_SP), nullptr);
  // static_cast passes a null pointer through unchanged, so the assertion on the next line still
  // catches a missing map before it is used.
  auto* noise = static_cast<sim::TextureMap*>(multi->GetSubTexmap(ID_RL));
  ASSERT_NE(noise, nullptr);
  EXPECT_TRUE(noise->IsProcedural());
  EXPECT_EQ(noise->ProceduralName(), "Noise");
  // Sub-materials are the named materials themselves; a later one may be named.
  ASSERT_EQ(multi->NumSubMtls(), 3);
  // Pointers are compared, not names, so a loader that made copies of the sub-materials would
  // fail. The null in the middle keeps its slot, which leaves Metal at index 2 and not 1.
  EXPECT_EQ(multi->GetSubMtl(0), wood);
  EXPECT_EQ(multi->GetSubMtl(1), nullptr);
  EXPECT_EQ(multi->GetSubMtl(2), metal);
  // Metal is written with a name alone, so this is the default diffuse colour, black.
  EXPECT_FLOAT_EQ(metal->GetDiffuse().r, 0.0f);

  // The node name holds a comma, a percent sign and quotes, so the lookup also proves that JSON
  // escapes are undone and that nothing treats the name as a list or a format string.
  sim::Node* box = scene.FindNode("Box, 100% \"odd\"");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetMtl(), multi);
  // The four rows of the JSON transform become the matrix rows in the same order: three axes, then
  // the translation.
  EXPECT_EQ(box->GetNodeTM(0),
            Matrix3(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 1), Point3(10, 20, 30)));
  // The object offset is applied first and the node transform after it. The offset (0, 0, -1) is
  // turned by the node's axes, which leave z alone, and then moved by (10, 20, 30), giving (10,
  // 20, 29).
  EXPECT_EQ(box->GetObjectTM(0).GetTrans(), Point3(10, 20, 29));
  const Mesh& mesh = box->BaseObject()->GetMesh();
  ASSERT_EQ(mesh.getNumFaces(), 2);
  EXPECT_EQ(mesh.faces[1].v[1], 3u);
  // The largest unsigned 32-bit value: a path through a signed int or a float would not bring it
  // back intact.
  EXPECT_EQ(mesh.faces[1].smGroup, 4294967295u);
  EXPECT_EQ(mesh.faces[1].getMatID(), 65535);
  ASSERT_EQ(mesh.getNumTVerts(), 3);
  // The second texture face is [1, 0, 2] while the second mesh face is [1, 3, 2], so corner 1
  // tells the two lists apart: 0 here against 3 above.
  EXPECT_EQ(mesh.tvFace[1].t[1], 0u);
  // One colour serves two faces: the size of "cverts" is free, while "cvFaces" needs one entry for
  // each mesh face.
  ASSERT_EQ(mesh.getNumVertCol(), 1);
  EXPECT_EQ(mesh.vcFace.size(), 2u);
  // With modifiers present the node refers to a derived object that wraps the mesh, and
  // BaseObject, used above, reaches the mesh beneath it. The superclass must be asserted before
  // the cast to IDerivedObject.
  Object* ref = box->GetObjectRef();
  ASSERT_EQ(ref->SuperClassID(), GEN_DERIVOB_CLASS_ID);
  auto* derived = static_cast<IDerivedObject*>(ref);
  ASSERT_EQ(derived->NumModifiers(), 2);
  // Modifier 0 is the first one written, so the order of the JSON list is kept. The name is
  // checked on one modifier and the class ID on the other.
  EXPECT_STREQ(derived->GetModifier(0)->GetName().data(), "Bend");
  EXPECT_EQ(derived->GetModifier(1)->ClassID(), Class_ID(144, 0));

  // Children in order; keys replace the transform and interpolate in ticks of this scene.
  ASSERT_EQ(box->NumberOfChildren(), 2);
  sim::Node* lid = scene.FindNode("Lid");
  EXPECT_EQ(box->GetChildNode(0), lid);
  // Lid has no "object" field, and a node without one gets a helper as its base object.
  EXPECT_EQ(lid->BaseObject()->SuperClassID(), HELPER_CLASS_ID);
  // Frame 15 lies halfway between the keys at frames 0 and 30, so z is halfway between 5 and 9,
  // that is 7. The time is in ticks at 100 per frame; with the default of 160, tick 1500 would be
  // frame 9.375 and a straight line would give 6.25.
  EXPECT_EQ(lid->LocalTM(15 * 100).GetTrans(), Point3(0, 0, 7));
  // Frame 90 is past the last key at frame 30, where the last key's value is held and not
  // extrapolated.
  EXPECT_EQ(lid->LocalTM(90 * 100).GetTrans(), Point3(0, 0, 9));
  EXPECT_EQ(scene.FindNode("Cam")->BaseObject()->SuperClassID(), CAMERA_CLASS_ID);

  sim::Node* glass = scene.FindNode("Glass");
  EXPECT_EQ(glass->GetMtl(), nullptr);
  EXPECT_EQ(glass->BaseObject()->SuperClassID(), GEOMOBJECT_CLASS_ID);
  EXPECT_EQ(glass->BaseObject()->IsRenderable(), 0);
  // An object of type "geometry" has the geometry superclass but no triangles, so converting it to
  // a triangle object yields null. Code that exports meshes has to cope with that.
  EXPECT_EQ(glass->BaseObject()->ConvertToType(0, Class_ID(TRIOBJ_CLASS_ID, 0)), nullptr);
  EXPECT_EQ(scene.FindNode("Sun")->BaseObject()->SuperClassID(), LIGHT_CLASS_ID);
  EXPECT_EQ(scene.FindNode("Path")->BaseObject()->SuperClassID(), SHAPE_CLASS_ID);
  // The class ID [4160, 0] in the text is the decimal form of SPLINE3D_CLASS_ID, since JSON has no
  // hexadecimal numbers.
  EXPECT_EQ(scene.FindNode("Path")->BaseObject()->ClassID(), Class_ID(SPLINE3D_CLASS_ID, 0));
  // Box, Lid, Cam, Glass, Sun and Path: the count takes in the children, not just the four
  // top-level nodes.
  EXPECT_EQ(scene.AllNodes().size(), 6u);
}

// Uses the least text that still makes a material and a node, each with only its required name, so
// that everything read back is a default. A new optional field of the format should have its
// default pinned here.
TEST(JsonScene, AbsentFieldsTakeTheirDefaults) {
  sim::Scene scene;
  std::string error;
  ASSERT_TRUE(Load(R"({"materials": [{"name": "M"}], "nodes": [{"name": "N"}]})", &scene, &error))
      << error;
  EXPECT_EQ(scene.TicksPerFrame(), 160);
  sim::Node* node = scene.FindNode("N");
  // Without "transform" and "objectOffset" both matrices equal a default-constructed Matrix3, so
  // the object sits exactly where its node does.
  EXPECT_EQ(node->GetNodeTM(0), Matrix3());
  EXPECT_EQ(node->GetObjectTM(0), Matrix3());
  EXPECT_EQ(node->BaseObject()->SuperClassID(), HELPER_CLASS_ID);
  sim::Material* m = scene.FindMaterial("M");
  EXPECT_EQ(m->NumSubMtls(), 0);
  EXPECT_FLOAT_EQ(m->GetXParency(), 0.0f);
  for (int c = 0; c < NUM_MAP_CHANNELS; ++c) EXPECT_EQ(m->GetSubTexmap(c), nullptr);

  // No field of the scene itself is required: an empty object loads and gives a scene without
  // nodes.
  sim::Scene empty;
  EXPECT_TRUE(Load("{}", &empty, &error)) << error;
  EXPECT_TRUE(empty.AllNodes().empty());
}

// Only vertices and faces are given. Smoothing words and material IDs fall back to 0 for each
// face, whereas the texture and colour lists stay empty instead of being filled with zeros, so
// code that reads them must check for emptiness first.
TEST(JsonScene, MeshFieldsDefaultPerFace) {
  sim::Scene scene;
  std::string error;
  ASSERT_TRUE(Load(R"({"nodes": [{"name": "N", "object": {"type": "mesh",
      "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "faces": [[0, 1, 2]]}}]})",
                   &scene, &error))
      << error;
  const Mesh& mesh = scene.FindNode("N")->BaseObject()->GetMesh();
  EXPECT_EQ(mesh.faces[0].smGroup, 0u);
  EXPECT_EQ(mesh.faces[0].getMatID(), 0);
  EXPECT_TRUE(mesh.tVerts.empty() && mesh.tvFace.empty() && mesh.vertCol.empty());
  // A mesh is renderable unless the text says otherwise, which is why the full scene has to write
  // "renderable": false for Glass.
  EXPECT_EQ(scene.FindNode("N")->BaseObject()->IsRenderable(), 1);
}

// The first loop opens a node and its "children" array 5000 times and the second closes them,
// which makes some 10000 nested containers. A loader that called itself for each level could run
// out of stack. The nodes all share the name "n", so node names, unlike material names, may
// repeat.
TEST(JsonScene, DeepTreeLoadsWithoutExhaustingTheStack) {
  std::string text = R"({"nodes": [)";
  const int depth = 5000;
  for (int i = 0; i < depth; ++i) text += R"({"name": "n", "children": [)";
  for (int i = 0; i < depth; ++i) text += "]}";
  text += "]}";
  sim::Scene scene;
  std::string error;
  ASSERT_TRUE(Load(text, &scene, &error)) << error;
  EXPECT_EQ(scene.AllNodes().size(), static_cast<size_t>(depth));
}

// Each bad scene gives "scene.json" and the place: "scene.json:LINE:COLUMN: ..." for syntax,
// "scene.json: /json/pointer: ..." for values.
TEST(JsonScene, BadInputIsReportedWithTheFileAndThePlace) {
  // Two meshes that differ just in their face count. The second is for the count checks, where one
  // entry has to be too few, as in "smoothing has 1 entries for 2 faces"; the first is for faults
  // in a single entry.
  const std::string mesh1 =
      R"("vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "faces": [[0, 1, 2]])";
  const std::string mesh2 =
      R"("vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "faces": [[0, 1, 2], [2, 1, 0]])";
  // Puts the given fields behind the name of a single top-level node, so the expected pointers of
  // these cases start with /nodes/0. Since the name is already there, a case must not give it
  // again, or the duplicate field would be reported instead.
  auto node = [](const std::string& fields) {
    return R"({"nodes": [{"name": "N", )" + fields + "}]}";
  };
  // Writes the type first, so the cases need to give only the geometry, and their pointers start
  // with /nodes/0/object.
  auto meshNode = [&](const std::string& fields) {
    return node(R"("object": {"type": "mesh", )" + fields + "}");
  };
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      // Syntax, with line and column.
      {"", "scene.json:1:1: syntax error while parsing value - unexpected end of input"},
      {"{\n  \"nodes\": [\n    {\"name\": }\n  ]\n}",
       "scene.json:3:14: syntax error while parsing value"},
      {R"({"nodes": [],})", "scene.json:1:14: syntax error while parsing object key"},
      {"{\"ticksPerFrame\": 1}\n x", "scene.json:2:2: syntax error while parsing value"},
      {"[1,\n  2e999]", "scene.json:2:3: number overflow parsing '2e999'"},
      {"{\"a\": \"\xff\"}",
       "scene.json:1:8: syntax error while parsing value - invalid string: ill-formed UTF-8"},
      // Text that a lenient walk reads whole, though it is no JSON (found by fuzzing).
      {R"({"materials": [{"name": "M", "maps": {"2": {"procedural": "P":}}}]})",
       "scene.json:1:62: syntax error while parsing object - unexpected ':'; expected '}'"},
      // The top level.
      // A NUL byte is no JSON text wherever it stands, also behind a whole document; lines
      // may end in a carriage return alone.
      {std::string("{\0}", 3),
       "scene.json:1:2: syntax error while parsing object key - unexpected NUL byte"},
      {std::string("{}\0garbage", 10),
       "scene.json:1:3: syntax error while parsing value - unexpected NUL byte; expected end of "
       "input"},
      {std::string("{\"nodes\": []}\r\0", 15), "scene.json:2:1: syntax error"},
      {"{\r\r  \"nodes\": }", "scene.json:3:12: syntax error while parsing value"},
      {"{\r\n\r\"nodes\": x}", "scene.json:3:10: syntax error while parsing value"},
      {"{\"nodes\": [], \"ticksPerFrame\": 5}\nx",
       "scene.json:2:1: syntax error while parsing value"},
      {"[]", "scene.json: /: a scene must be an object, not an array"},
      {R"({"materail": []})",
       "scene.json: /materail: unknown field \"materail\" in a scene (known fields: ticksPerFrame, "
       "materials, nodes)"},
      {R"({"ticksPerFrame": 0})",
       "scene.json: /ticksPerFrame: ticksPerFrame must be an integer from 1 to 85899"},
      {R"({"ticksPerFrame": 2.5})", "scene.json: /ticksPerFrame: ticksPerFrame must be an integer"},
      {R"({"nodes": {}})", "scene.json: /nodes: nodes must be an array, not an object"},
      // A field given twice: the document would keep only the last.
      {R"({"nodes": [{"name": "N"}], "nodes": []})",
       "scene.json: /nodes: the field \"nodes\" is given twice in one object"},
      {R"({"nodes": [{"name": "N"}, {"name": "a", "name": "b"}]})",
       "scene.json: /nodes/1/name: the field \"name\" is given twice in one object"},
      {R"({"materials": [{"name": "A/B", "maps": {"1": "x.bmp", "1": "y.bmp"}}]})",
       "scene.json: /materials/0/maps/1: the field \"1\" is given twice in one object"},
      // Materials.
      {R"({"materials": [{"diffuse": [1, 1, 1]}]})",
       "scene.json: /materials/0: a material needs a \"name\""},
      {R"({"materials": [{"name": "A"}, {"name": "A"}]})",
       "scene.json: /materials/1/name: a second material named \"A\""},
      {R"({"materials": [{"name": "A", "diffuse": [1, 1]}]})",
       "scene.json: /materials/0/diffuse: diffuse must be an array of 3 numbers"},
      {R"({"materials": [{"name": "A", "transparency": "half"}]})",
       "scene.json: /materials/0/transparency: transparency must be a number, not a string"},
      {R"({"materials": [{"name": "A", "specularPower": 1e39}]})",
       "scene.json: /materials/0/specularPower: specularPower is outside the range of a 32-bit "
       "float"},
      {R"({"materials": [{"name": "A", "maps": {"12": "x.bmp"}}]})",
       "scene.json: /materials/0/maps/12: \"12\" is not a map channel (\"0\" to \"11\")"},
      {R"({"materials": [{"name": "A", "maps": {"01": "x.bmp"}}]})",
       "scene.json: /materials/0/maps/01: \"01\" is not a map channel"},
      {R"({"materials": [{"name": "A", "maps": {"1": 5}}]})",
       "scene.json: /materials/0/maps/1: a map must be a bitmap path or { \"procedural\": NAME }, "
       "not a number"},
      {R"({"materials": [{"name": "A", "maps": {"1": {"bitmap": "x"}}}]})",
       "scene.json: /materials/0/maps/1/bitmap: unknown field \"bitmap\" in a procedural map"},
      {R"({"materials": [{"name": "A", "subMaterials": ["B"]}]})",
       "scene.json: /materials/0/subMaterials/0: no material is named \"B\""},
      {R"({"materials": [{"name": "A", "subMaterials": "A"}]})",
       "scene.json: /materials/0/subMaterials: subMaterials must be an array, not a string"},
      // Nodes.
      {R"({"nodes": [{"material": "A"}]})", "scene.json: /nodes/0: a node needs a \"name\""},
      {R"({"nodes": [{"name": 7}]})",
       "scene.json: /nodes/0/name: a node name must be a string, not a number"},
      {R"({"nodes": [{"name": "a\u0000b"}]})",
       "scene.json: /nodes/0/name: a node name must not hold a NUL character"},
      {node(R"("material": "Nope")"),
       "scene.json: /nodes/0/material: no material is named \"Nope\""},
      {node(R"("transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1]])"),
       "scene.json: /nodes/0/transform: a transform must be an array of 4 rows of 3 numbers"},
      {node(R"("transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0]])"),
       "scene.json: /nodes/0/transform/3: a transform row must be 3 numbers"},
      {node(R"("objectOffset": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, "x"]])"),
       "scene.json: /nodes/0/objectOffset/3/2: a transform value must be a number, not a string"},
      {node(R"("keys": [])"), "scene.json: /nodes/0/keys: keys must hold at least one key"},
      {node(
           R"("keys": [{"frame": 5, "transform": [[1,0,0],[0,1,0],[0,0,1],[0,0,0]]}, {"frame": 5, "transform": [[1,0,0],[0,1,0],[0,0,1],[0,0,0]]}])"),
       "scene.json: /nodes/0/keys/1/frame: frame 5 does not follow the previous key's frame 5"},
      {node(R"("keys": [{"frame": 1.5, "transform": [[1,0,0],[0,1,0],[0,0,1],[0,0,0]]}])"),
       "scene.json: /nodes/0/keys/0/frame: a frame must be an integer"},
      {node(R"("keys": [{"frame": 99999999, "transform": [[1,0,0],[0,1,0],[0,0,1],[0,0,0]]}])"),
       "scene.json: /nodes/0/keys/0/frame: a frame must be an integer from -13421772 to 13421772"},
      {node(R"("keys": [{"frame": 1}])"),
       "scene.json: /nodes/0/keys/0: a key needs a \"transform\""},
      {node(R"("children": [{"name": "C", "chidren": []}])"),
       "scene.json: /nodes/0/children/0/chidren: unknown field \"chidren\" in a node"},
      {node(R"("children": [{"name": "C", "children": [{}]}])"),
       "scene.json: /nodes/0/children/0/children/0: a node needs a \"name\""},
      // Objects.
      {node(R"("object": {})"), "scene.json: /nodes/0/object: an object needs a \"type\""},
      {node(R"("object": {"type": "teapot"})"),
       "scene.json: /nodes/0/object/type: unknown object type \"teapot\""},
      {node(R"("object": {"type": "camera", "vertices": []})"),
       "scene.json: /nodes/0/object/vertices: unknown field \"vertices\" in a camera object (only "
       "a mesh has geometry)"},
      {node(R"("object": {"type": "mesh", "renderable": 1})"),
       "scene.json: /nodes/0/object/renderable: renderable must be true or false, not a number"},
      {node(R"("object": {"type": "helper", "classId": [1, 4294967296]})"),
       "scene.json: /nodes/0/object/classId/1: a class ID part must be an integer from 0 to "
       "4294967295"},
      {node(R"("object": {"type": "helper", "classId": [1]})"),
       "scene.json: /nodes/0/object/classId: a class ID must be an array of 2"},
      {node(R"("object": {"type": "helper", "modifiers": [{"name": "Bend"}]})"),
       "scene.json: /nodes/0/object/modifiers/0: a modifier needs a \"classId\""},
      // Meshes.
      {meshNode(R"("vertices": [[0, 0]])"),
       "scene.json: /nodes/0/object/vertices/0: a point must be an array of 3 numbers"},
      {meshNode(R"("vertices": [[0, 0, 0]], "faces": [[0, 0, 1]])"),
       "scene.json: /nodes/0/object/faces/0/2: index 1 is outside the 1 vertices"},
      {meshNode(R"("vertices": [[0, 0, 0]], "faces": [[0, -1, 0]])"),
       "scene.json: /nodes/0/object/faces/0/1: an index must be an integer from 0 to 4294967295"},
      {meshNode(R"("faces": [[0, 1]])"),
       "scene.json: /nodes/0/object/faces/0: a face must be an array of 3 indices"},
      {meshNode(mesh2 + R"(, "smoothing": [1])"),
       "scene.json: /nodes/0/object/smoothing: smoothing has 1 entries for 2 faces"},
      {meshNode(mesh1 + R"(, "smoothing": [-1])"),
       "scene.json: /nodes/0/object/smoothing/0: a smoothing word must be an integer from 0 to "
       "4294967295"},
      {meshNode(mesh1 + R"(, "materialIds": [65536])"),
       "scene.json: /nodes/0/object/materialIds/0: a material ID must be an integer from 0 to "
       "65535"},
      {meshNode(mesh2 + R"(, "tverts": [[0, 0, 0]], "tvFaces": [[0, 0, 0]])"),
       "scene.json: /nodes/0/object/tvFaces: tvFaces has 1 entries for 2 faces"},
      {meshNode(mesh1 + R"(, "tverts": [[0, 0, 0]], "tvFaces": [[0, 0, 1]])"),
       "scene.json: /nodes/0/object/tvFaces/0/2: index 1 is outside the 1 tverts"},
      {meshNode(mesh1 + R"(, "tvFaces": [[0, 0, 0]])"),
       "scene.json: /nodes/0/object/tvFaces: tvFaces is given without tverts"},
      {meshNode(mesh1 + R"(, "cverts": [[0, 0, 0]])"),
       "scene.json: /nodes/0/object/cverts: cverts is given without cvFaces"},
      {meshNode(mesh1 + R"(, "cverts": [[0, 0, 0]], "cvFaces": [[0, 0, 3]])"),
       "scene.json: /nodes/0/object/cvFaces/0/2: index 3 is outside the 1 cverts"},
  };
  // A fresh scene and error for each case, so nothing that a failed load leaves behind can reach
  // the next one.
  for (const auto& c : cases) {
    sim::Scene scene;
    std::string error;
    EXPECT_FALSE(Load(c.text, &scene, &error)) << c.text;
    // The expected text is a prefix: cases may stop before the parser's own wording goes on. An
    // error shorter than the prefix still fails, because substr then returns all of it and the two
    // strings differ.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.text;
  }
}

// Text that is no JSON is refused with its place, wherever the fault stands: above all where a
// scene would be whole without it, in values that the fast walk passes over before it reads them
// (a string that a colon follows reads as a key to a walk that skips it; the inside of a skipped
// array or object is checked only when it is read).
TEST(JsonScene, TextThatIsNoJsonIsRefusedAtItsPlace) {
  // Shared by the two cases that put the stray colon on the type of a mesh, once with the list
  // behind the type and once with it in front.
  const std::string vertices = R"("vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]])";
  // Each text has one fault, and most would make a loadable scene without it. Raw literals keep a
  // backslash as JSON text, so "M\x" is a bad escape there; the tab case is an ordinary literal on
  // purpose, so that a real control character lands inside the JSON string.
  const std::string texts[] = {
      // A string value and a colon behind it, in every object the walk reads.
      R"({"ticksPerFrame": 5, "materials": [{"name": "M":}]})",
      R"({"materials": [{"name": "M", "maps": {"1": "a.bmp":}}]})",
      R"({"materials": [{"name": "M", "maps": {"2": {"procedural": "P":}}}]})",
      R"({"materials": [{"name": "A"}, {"name": "M", "subMaterials": ["A":]}]})",
      R"({"nodes": [{"name": "N":}]})",
      R"({"nodes": [{"name": "N", "material": null, "object": {"type": "camera":}}]})",
      R"({"materials": [{"name": "M"}], "nodes": [{"material": "M":, "name": "N"}]})",
      R"({"materials": [{"name": "M"}], "nodes": [{"material": "M": {"name": "N"}}]})",
      R"({"materials": [{"name": "M", "diffuse": [1, 1, 1]}], "nodes": [{"material": "M":}]})",
      R"({"nodes": [{"name": "N", "object": {"type": "mesh":, )" + vertices + "}}]}",
      R"({"nodes": [{"name": "N", "object": {)" + vertices + R"(, "type": "mesh":}}]})",
      R"({"nodes": [{"name": "N", "object": {"type": "light",
          "modifiers": [{"name": "Bend":, "classId": [16, 0]}]}}]})",
      R"({"nodes": [{"name": "N", "keys": [{"frame": 0, "transform": "x":}]}]})",
      // Inside arrays and objects read after they were passed over.
      R"({"nodes": [{"name": "N"}], "materials": [{"name": "M"} {"name": "K"}]})",
      R"({"nodes": [{"name": "N", "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 0}]]})",
      R"({"nodes": [{"name": "N", "object": {"type": "mesh", "vertices": [[0, 0, 0],]}}]})",
      R"({"nodes": [{"name": "N", "object": {"type": "mesh", "vertices": [[0 0, 0]]}}]})",
      R"({"nodes": [{"name": "N",}]})",
      R"({"nodes": [{"name" "N"}]})",
      R"({nodes: []})",
      R"({'nodes': []})",
      "{\"nodes\": [] // none\n}",
      // Literals, numbers and strings.
      R"({"nodes": [{"name": "N", "object": {"type": "geometry", "renderable": tru}}]})",
      R"({"nodes": [{"name": "N", "material": nul}]})",
      R"({"ticksPerFrame": 01})",
      R"({"ticksPerFrame": 1.})",
      R"({"ticksPerFrame": .5})",
      R"({"ticksPerFrame": +1})",
      R"({"ticksPerFrame": 1e})",
      R"({"ticksPerFrame": -})",
      R"({"ticksPerFrame": 0x10})",
      R"({"materials": [{"name": "M", "transparency": NaN}]})",
      R"({"materials": [{"name": "M", "transparency": -Infinity}]})",
      R"({"materials": [{"name": "M\x"}]})",
      "{\"materials\": [{\"name\": \"M\tN\"}]}",
      R"({"materials": [{"name": "M}]})",
      // What stands behind the document.
      R"({} {})",
      R"({}])",
      R"({"nodes": []}})",
  };
  for (const std::string& text : texts) {
    sim::Scene scene;
    std::string error;
    EXPECT_FALSE(Load(text, &scene, &error)) << text;
    // "scene.json:LINE:COLUMN: ...", the place of a syntax error.
    const size_t colon = error.find(':', 11);
    // Tells a syntax error from a value error: after the 11 characters of "scene.json:" comes a
    // digit, and a further colon ends the line number. The size is tested before error[11] is
    // read, and the cast is needed because isdigit is undefined for negative char values.
    EXPECT_TRUE(error.rfind("scene.json:", 0) == 0 && error.size() > 11 &&
                std::isdigit(static_cast<unsigned char>(error[11])) && colon != std::string::npos)
        << text << "\n"
        << error;
  }
}

// The long lists of a mesh are swept from their text when plain and read value by value
// otherwise: every way of writing the same numbers gives the same mesh.
TEST(JsonScene, MeshListsLoadAlikeWhateverTheirWriting) {
  // The mesh returned lives inside the scene, so the caller passes the scene in and must keep it
  // alive for as long as the pointer is used.
  auto meshOf = [](const std::string& vertices, const std::string& faces,
                   const std::string& smoothing, sim::Scene* scene) -> const Mesh* {
    std::string error;
    const std::string text = R"({"nodes": [{"name": "N", "object": {"type": "mesh", "vertices": )" +
                             vertices + R"(, "faces": )" + faces + R"(, "smoothing": )" +
                             smoothing + "}}]}";
    if (!LoadJsonSceneText(text, "scene.json", scene, &error)) {
      // The lambda returns a value, and ASSERT macros work only in functions returning void. So
      // the failure is recorded here and the null pointer lets the caller's ASSERT_TRUE stop the
      // test.
      ADD_FAILURE() << text << "\n" << error;
      return nullptr;
    }
    return &scene->FindNode("N")->BaseObject()->GetMesh();
  };
  // Must outlive the loop below, as "plain" points into it.
  sim::Scene plainScene;
  const Mesh* plain = meshOf("[[0, 0, 0], [1.5, -0.25, 0], [0, 1, 0.1]]", "[[0, 1, 2], [2, 1, 0]]",
                             "[1, 4294967295]", &plainScene);
  ASSERT_TRUE(plain);
  // Every row must come to the same numbers as the plain text: 15e-1 is 1.5, 4.294967295e9 is
  // 4294967295, and the long digit string is 0.1 as a double holds it, so it rounds to the same
  // float. An index may be written 2.0 or -0, because what counts is its value being an integer in
  // range.
  const struct {
    std::string vertices, faces, smoothing;
  } writings[] = {
      // White space of every kind between the tokens.
      {"[\n\t[0,0,0] ,\r\n[ 1.5 , -0.25 , 0 ] , [0, 1, 0.1]\n]", "[[0,1,2],[2,1,0]]",
       "[ 1 ,4294967295 ]"},
      // Exponents, fractions of integers, -0 and long digit strings, read the general way.
      {"[[0e0, -0, 0], [15e-1, -0.25, 0], [0, 1E0, 0.1000000000000000055511151231257827]]",
       "[[0, 1, 2.0], [2, 1, 0]]", "[1, 4294967295]"},
      {"[[0, 0, 0], [1.5, -0.25, 0], [0, 1, 0.1]]", "[[-0, 1, 2], [2, 1, 0]]",
       "[1, 4.294967295e9]"},
  };
  for (const auto& w : writings) {
    sim::Scene scene;
    const Mesh* mesh = meshOf(w.vertices, w.faces, w.smoothing, &scene);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->verts, plain->verts) << w.vertices;
    // The sizes are asserted before the loop indexes both lists with one counter.
    ASSERT_EQ(mesh->faces.size(), plain->faces.size());
    for (size_t i = 0; i < mesh->faces.size(); ++i) {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh->faces[i].v[k], plain->faces[i].v[k]) << w.faces;
      EXPECT_EQ(mesh->faces[i].smGroup, plain->faces[i].smGroup) << w.smoothing;
    }
  }
  // Empty lists.
  sim::Scene empty;
  // White space between the brackets still means an empty list. The empty smoothing list is
  // accepted because its 0 entries match the 0 faces.
  const Mesh* none = meshOf("[]", "[ ]", "[]", &empty);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->verts.empty() && none->faces.empty());
}

// A mesh long enough for its lists to be swept side by side loads whole, also when one list has
// to be read value by value, and a wrong value in it is still reported at its place.
TEST(JsonScene, LongMeshListsLoadWholeAndReportAtThePlace) {
  constexpr int kFaces = 30000;
  // Builds the whole scene around one variable part, the third corner of the last face. That puts
  // the interesting value at the very end of a long list, where a sweep that splits the text could
  // lose an entry or miscount its index.
  auto text = [](const std::string& lastCorner) {
    std::string vertices, faces, words, ids, corners;
    // There are two more vertices than faces because face i uses i, i + 1 and i + 2. The last
    // face, 29999, therefore needs vertex 30001, the last one.
    for (int i = 0; i < kFaces + 2; ++i) {
      vertices += (i ? ", [" : "[") + std::to_string(i) + ", 0.5, " + std::to_string(i % 7) + "]";
    }
    for (int i = 0; i < kFaces; ++i) {
      const std::string sep = i ? ", " : "";
      const std::string last = i + 1 == kFaces ? lastCorner : std::to_string(i + 2);
      faces += sep + "[" + std::to_string(i) + ", " + std::to_string(i + 1) + ", " + last + "]";
      // The shift is on an unsigned 1 because i % 32 reaches 31, and that word, 2147483648, does
      // not fit a signed int.
      words += sep + std::to_string(1u << (i % 32));
      ids += sep + std::to_string(i % 5);
      corners += sep + "[0, 1, " + std::to_string(i % 2) + "]";
    }
    return R"({"nodes": [{"name": "N", "object": {"type": "mesh", "vertices": [)" + vertices +
           R"(], "faces": [)" + faces + R"(], "smoothing": [)" + words + R"(], "materialIds": [)" +
           ids + R"(], "tverts": [[0, 0, 0], [1, 0, 0]], "tvFaces": [)" + corners +
           R"(], "cverts": [[1, 0, 0], [0, 1, 0]], "cvFaces": [)" + corners + "]}}]}";
  };
  // The same index twice, as 30001 and as 30001.0. The second is still a valid integer but not
  // plainly written, so the face list has to be read value by value while the other lists stay
  // plain.
  for (const std::string& last : {std::to_string(kFaces + 1), std::to_string(kFaces + 1) + ".0"}) {
    sim::Scene scene;
    std::string error;
    ASSERT_TRUE(Load(text(last), &scene, &error)) << error;
    const Mesh& mesh = scene.FindNode("N")->BaseObject()->GetMesh();
    ASSERT_EQ(mesh.verts.size(), static_cast<size_t>(kFaces + 2));
    ASSERT_EQ(mesh.faces.size(), static_cast<size_t>(kFaces));
    // The last vertex is (30001, 0.5, 6), as 30001 % 7 is 6. Checking the far end shows that no
    // entry was dropped or shifted on the way.
    EXPECT_EQ(mesh.verts[kFaces + 1], Point3(kFaces + 1, 0.5f, (kFaces + 1) % 7));
    // For face 29999 the formulas give smoothing 1 << 15, as 29999 % 32 is 15, material ID 4 and
    // texture corner 1. None of these is the default 0, so a list that was silently skipped would
    // show.
    const Face& face = mesh.faces[kFaces - 1];
    EXPECT_EQ(face.v[2], static_cast<uint32_t>(kFaces + 1));
    EXPECT_EQ(face.smGroup, 1u << ((kFaces - 1) % 32));
    EXPECT_EQ(face.getMatID(), (kFaces - 1) % 5);
    ASSERT_EQ(mesh.tvFace.size(), static_cast<size_t>(kFaces));
    ASSERT_EQ(mesh.vcFace.size(), static_cast<size_t>(kFaces));
    EXPECT_EQ(mesh.tvFace[kFaces - 1].t[2], static_cast<uint32_t>((kFaces - 1) % 2));
    EXPECT_EQ(mesh.vcFace[1].t[1], 1u);
  }
  sim::Scene scene;
  std::string error;
  // Index 30002 is one past the last vertex, the smallest value out of range. The whole message is
  // compared, so the face number 29999 must be counted from the start of the list, wherever a
  // split of the work may fall.
  EXPECT_FALSE(Load(text(std::to_string(kFaces + 2)), &scene, &error));
  EXPECT_EQ(error, "scene.json: /nodes/0/object/faces/" + std::to_string(kFaces - 1) +
                       "/2: index " + std::to_string(kFaces + 2) + " is outside the " +
                       std::to_string(kFaces + 2) + " vertices");
}

// A long list written with its key escaped ("\u0076ertices") is the same JSON, and is read as
// any other value is; every long list loads, or fails with the message and place, as its twin
// with the escaped key does. Each list starts on a line of its own, so that the escape moves
// no place inside it.
std::string EscapeListKeys(std::string text) {
  // Only a key followed directly by a colon and a line feed is changed, so a list meant to have a
  // twin must start with "\n". The opening quote in the pattern keeps a key from matching the tail
  // of a longer one. The text is taken by value, so the caller's copy stays as it was.
  for (const char* key : {"vertices", "faces", "tverts", "tvFaces"}) {
    const std::string plain = "\"" + std::string(key) + "\":\n";
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(key[0]));
    const std::string twin = "\"" + std::string(escaped) + (key + 1) + "\":\n";
    // Goes through every occurrence, since one case gives the same list twice. The replacement no
    // longer contains the pattern, so the search always moves on and ends.
    for (size_t at = text.find(plain); at != std::string::npos; at = text.find(plain, at + 1)) {
      text.replace(at, plain.size(), twin);
    }
  }
  return text;
}

TEST(JsonScene, LongListsLoadAndFailAsAnyOtherValue) {
  constexpr int kVerts = 6000;  // lists of some 100 KB
  // Both lists open with a line feed, which EscapeListKeys needs to find their keys and which
  // keeps columns inside the lists equal in both writings.
  std::string points = "\n[", corners = "\n[";
  for (int i = 0; i < kVerts; ++i) {
    points += (i ? ", " : "") + std::string(i % 64 == 63 ? "\n" : "") + "[" + std::to_string(i) +
              ", 0.5, 0.25]";
    // Triangle i uses vertices i, i + 1 and i + 2, so the last one starts at 5997 and there are
    // 5998 faces. A line feed before every 64th entry gives the lists many lines, so line counting
    // is exercised too.
    if (i + 2 < kVerts) {
      corners += (i ? ", " : "") + std::string(i % 64 == 63 ? "\n" : "") + "[" + std::to_string(i) +
                 ", " + std::to_string(i + 1) + ", " + std::to_string(i + 2) + "]";
    }
  }
  points += "]";
  corners += "]";
  // The number of words must equal the number of faces or the load is refused: one "1", then 5996
  // times "2" (i from 1 to 5996), then "3", which makes 5998. The distinct last word shows that
  // the end of the list arrived.
  const std::string smoothing = "[" + std::string("1, ") + [] {
    std::string s;
    for (int i = 1; i < kVerts - 3; ++i) s += "2, ";
    return s;
  }() + "3]";
  // Changes the first match only. A missing pattern is a failure and not a silent no-op; otherwise
  // a case could run on the unchanged text and test nothing.
  auto replace = [](std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos) {
      ADD_FAILURE() << "no " << from;
      return text;
    }
    return text.replace(at, from.size(), to);
  };
  // No space is put between the colon and the list, because the line feed that EscapeListKeys
  // looks for comes from the list itself.
  auto mesh = [&](const std::string& vertices, const std::string& faces) {
    return R"({"type": "mesh", "vertices":)" + vertices + R"(, "faces":)" + faces +
           R"(, "smoothing": )" + smoothing + "}";
  };
  auto scene = [](const std::string& object) {
    return R"({"materials": [{"name": "M"}], "nodes": [{"name": "N", "object": )" + object + "}]}";
  };
  const std::string plain = scene(mesh(points, corners));
  // Rewrites vertex 5 alone, which is why the expected pointers read /vertices/5. The search text
  // starts with the bracket, so vertices such as 15 or 25 cannot match.
  auto vertex = [&](const std::string& writing) {
    return scene(mesh(replace(points, "[5, 0.5, 0.25]", writing), corners));
  };
  const struct {
    const char* what;
    std::string text;
    // The start of the message after the file name: ":" for a syntax error at a line and
    // column; null: loads as plain.
    const char* error;
  } cases[] = {
      {"plain", plain, nullptr},
      {"exponents", vertex("[5e0, 5e-1, 25E-2]"), nullptr},
      {"odd spacing", vertex("[ 5 ,\t0.5\r\n, 0.25 ]"), nullptr},
      {"object before the name",
       R"({"nodes": [{"object": )" + mesh(points, corners) + R"(, "name": "N"}]})", nullptr},
      {"nodes before materials",
       R"({"nodes": [{"name": "N", "material": "M", "object": )" + mesh(points, corners) +
           R"(}], "materials": [{"name": "M"}]})",
       nullptr},
      {"texture lists, one read by value",
       scene(replace(mesh(points, corners), R"(, "smoothing")",
                     ", \"tverts\":" + points + ", \"tvFaces\":" +
                         replace(corners, "[0, 1, 2]", "[0, 1, 2.0]") + R"(, "smoothing")")),
       nullptr},
      {"missing comma", vertex("[5, 0.5 0.25]"), ":"},
      {"trailing comma", vertex("[5, 0.5, 0.25,]"), ":"},
      {"leading zero", vertex("[05, 0.5, 0.25]"), ":"},
      {"bare fraction", vertex("[5, .5, 0.25]"), ":"},
      {"plus sign", vertex("[+5, 0.5, 0.25]"), ":"},
      {"word", vertex("[5, 0.5, Infinity]"), ":"},
      {"closing brace inside", vertex("[5, 0.5, 0.25]}"), ":"},
      {"NUL byte", vertex(std::string("[5, 0.5,\0 0.25]", 15)), ":"},
      {"object inside", vertex("[5, {}, 0.25]"), ": /nodes/0/object/vertices/5/1: "},
      {"string inside", vertex("[5, \"0.5\", 0.25]"), ": /nodes/0/object/vertices/5/1: "},
      {"four numbers", vertex("[5, 0.5, 0.25, 1]"), ": /nodes/0/object/vertices/5: "},
      {"nested too deep", vertex("[[5, 0.5, 0.25]]"), ": /nodes/0/object/vertices/5: "},
      {"unclosed", scene(mesh(points, replace(corners, "]]", "]"))), ":"},
      {"index outside",
       scene(mesh(points, replace(corners, "[0, 1, 2]", "[0, 1, " + std::to_string(kVerts) + "]"))),
       ": /nodes/0/object/faces/0/2: "},
      {"given twice",
       scene(replace(mesh(points, corners), R"(, "faces")",
                     ", \"vertices\":" + points + R"(, "faces")")),
       ": /nodes/0/object/vertices: "},
      {"under a material",
       R"({"materials": [{"name": "M", "vertices":)" + points + R"(}], "nodes": []})",
       ": /materials/0/vertices: unknown field"},
      {"under the scene", R"({"nodes": [], "vertices":)" + points + "}",
       ": /vertices: unknown field"},
      {"under a camera", scene(R"({"type": "camera", "vertices":)" + points + "}"),
       ": /nodes/0/object/vertices: unknown field"},
      {"under a modifier",
       scene(replace(mesh(points, corners), R"("type": "mesh")",
                     R"("type": "mesh", "modifiers": [{"name": "B", "faces":)" + corners +
                         R"(, "classId": [1, 0]}])")),
       ": /nodes/0/object/modifiers/0/faces: unknown field"},
      {"wrong value before the name",
       R"({"nodes": [{"object": )" + mesh(replace(points, "[5, 0.5, 0.25]", "[5, 0.5]"), corners) +
           R"(, "name": "N"}]})",
       ": /nodes/0/object/vertices/5: "},
  };
  sim::Scene plainScene;
  std::string error;
  ASSERT_TRUE(Load(plain, &plainScene, &error)) << error;
  // The reference is into plainScene, which has to stay alive through the loop. The plain mesh is
  // itself checked against known numbers first, for example last corner 5999 and last word 3, so
  // that the comparison below is not between two equally wrong results.
  const Mesh& want = plainScene.FindNode("N")->BaseObject()->GetMesh();
  ASSERT_EQ(want.verts.size(), static_cast<size_t>(kVerts));
  ASSERT_EQ(want.faces.size(), static_cast<size_t>(kVerts - 2));
  EXPECT_EQ(want.verts[5], Point3(5, 0.5f, 0.25f));
  EXPECT_EQ(want.faces[kVerts - 3].v[2], static_cast<uint32_t>(kVerts - 1));
  EXPECT_EQ(want.faces[kVerts - 3].smGroup, 3u);
  for (const auto& c : cases) {
    // Each case is loaded twice, as written and with its list keys escaped. Both must agree on
    // success, so the fast way of reading a list can neither accept nor refuse anything that the
    // general way does not.
    sim::Scene scene, twinScene;
    std::string twinError;
    const bool loaded = Load(c.text, &scene, &error);
    const bool twinLoaded = Load(EscapeListKeys(c.text), &twinScene, &twinError);
    EXPECT_EQ(loaded, twinLoaded) << c.what << "\n" << error << "\n" << twinError;
    if (!c.error) {
      ASSERT_TRUE(loaded) << c.what << ": " << error;
      sim::Node* node = scene.FindNode("N");
      ASSERT_TRUE(node) << c.what;
      const Mesh& got = node->BaseObject()->GetMesh();
      EXPECT_EQ(got.verts, want.verts) << c.what;
      ASSERT_EQ(got.faces.size(), want.faces.size()) << c.what;
      for (size_t i = 0; i < got.faces.size(); ++i) {
        // ASSERT rather than EXPECT, so a shifted list stops at its first wrong corner instead of
        // printing thousands of failures.
        for (int k = 0; k < 3; ++k) ASSERT_EQ(got.faces[i].v[k], want.faces[i].v[k]) << c.what;
        ASSERT_EQ(got.faces[i].smGroup, want.faces[i].smGroup) << c.what;
      }
      // Only one case has texture lists. Where there are texture vertices there must be one
      // texture face for each face, and elsewhere none.
      EXPECT_EQ(got.tvFace.size(), got.tVerts.empty() ? 0u : got.faces.size()) << c.what;
      continue;
    }
    EXPECT_FALSE(loaded) << c.what;
    // The whole message has to be equal, place included. This works for syntax errors inside a
    // list because the longer escaped key stands on the line before it and so moves no column.
    EXPECT_EQ(error, twinError) << c.what;
    // The comparison goes through std::string because == on two char pointers would compare
    // addresses. A lone colon asks just for a line and column and the words "syntax error"; the
    // exact place is covered by the comparison with the twin.
    if (std::string(c.error) == ":") {
      EXPECT_TRUE(error.size() > 11 && std::isdigit(static_cast<unsigned char>(error[11])) &&
                  error.find(": syntax error") != std::string::npos)
          << c.what << "\n"
          << error;
      continue;
    }
    const std::string start = std::string("scene.json") + c.error;
    EXPECT_EQ(error.substr(0, start.size()), start) << c.what << "\n" << error;
  }
}

// The parser quotes what it last read: a long text is cut to its end, and its message is read
// without anything that grows with it on the stack.
TEST(JsonScene, SyntaxErrorInALongTextIsShortAndPlaced) {
  // Seven characters come before the x's, so the control character, which JSON strings may not
  // hold unescaped, stands at column 7 + 2000000 + 1 = 2000008.
  const std::string text = "{\"a\": \"" + std::string(2000000, 'x') + "\x01\"}";
  sim::Scene scene;
  std::string error;
  EXPECT_FALSE(Load(text, &scene, &error));
  EXPECT_EQ(error.substr(0, 50), "scene.json:1:2000008: syntax error while parsing v");
  // The dots show that the front of the quoted text was cut and its end kept, which is the part
  // next to the fault. The size limit below would fail if the two million characters were quoted
  // whole.
  EXPECT_NE(error.find("; last read: '...xxxxxxxx"), std::string::npos) << error;
  EXPECT_LT(error.size(), 250u);
}

// Goes through LoadJsonScene, which opens the file itself, and not through the Load helper. The
// message starts with the path as it was passed, and ends with the system's own text for a missing
// file, so it depends on the platform's wording.
TEST(JsonScene, FileThatCannotBeOpenedNamesIt) {
  sim::Scene scene;
  std::string error;
  EXPECT_FALSE(LoadJsonScene("/no/such/scene.json", &scene, &error));
  EXPECT_EQ(error, "/no/such/scene.json: cannot be opened: No such file or directory");
}

}  // namespace

// Mesh fields are read in the order they are written; a mesh with its fields in any order
// loads alike, and of two wrong values the one reported is the first in checking order
// (smoothing before material IDs), wherever each stands in the text.
TEST(JsonScene, MeshFieldsLoadInAnyOrderAndReportInCheckingOrder) {
  // The type stands last and the faces before the vertices they index, so checks that need the
  // type or the vertex count cannot be finished at the moment a list is met.
  const std::string fields[] = {R"("smoothing": [2, 4])",
                                R"("tvFaces": [[0, 1, 2], [2, 1, 0]])",
                                R"("materialIds": [1, 0])",
                                R"("faces": [[0, 1, 2], [1, 3, 2]])",
                                R"("tverts": [[0, 0, 0], [1, 0, 0], [0, 1, 0]])",
                                R"("vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0]])",
                                R"("type": "mesh")"};
  // Joins the fields in exactly the order given, with a comma before each but the first. The
  // material lists itself twice as a sub-material, so every load here also passes over a reference
  // from a material to itself.
  auto sceneWith = [](const std::vector<std::string>& list) {
    std::string object;
    for (const std::string& f : list) object += (object.empty() ? "" : ", ") + f;
    return R"({"materials": [{"name": "M", "subMaterials": ["M", "M"]}], "nodes": [{"name": "N",
        "material": "M", "object": {)" +
           object + "}}]}";
  };
  std::vector<std::string> order(std::begin(fields), std::end(fields));
  // Each turn moves the first field to the end before loading, so over seven turns every field
  // stands first once and last once; the seventh restores the order above.
  for (int rotation = 0; rotation < 7; ++rotation) {
    std::rotate(order.begin(), order.begin() + 1, order.end());
    sim::Scene scene;
    std::string error;
    ASSERT_TRUE(Load(sceneWith(order), &scene, &error)) << error;
    const Mesh& mesh = scene.FindNode("N")->BaseObject()->GetMesh();
    ASSERT_EQ(mesh.faces.size(), 2u);
    // The values read back differ between the two faces: smoothing 4 and not 2, material ID 1 and
    // not 0. Entries given to the wrong face would therefore be seen.
    EXPECT_EQ(mesh.faces[1].v[1], 3u);
    EXPECT_EQ(mesh.faces[1].smGroup, 4u);
    EXPECT_EQ(mesh.faces[0].getMatID(), 1);
    EXPECT_EQ(mesh.tvFace[1].t[0], 2u);
  }
  sim::Scene scene;
  std::string error;
  // Both lists have the right length for the one face and hold one bad value each: 70000 is over
  // 65535 and -1 is under 0. So the checking order alone decides which is reported.
  EXPECT_FALSE(Load(
      // Material IDs come before smoothing in the text: read in field order, they are met first.
      sceneWith({R"("type": "mesh")", R"("vertices": [[0, 0, 0]])", R"("faces": [[0, 0, 0]])",
                 R"("materialIds": [70000])", R"("smoothing": [-1])"}),
      &scene, &error));
  EXPECT_EQ(error.substr(0, 55), "scene.json: /nodes/0/object/smoothing/0: a smoothing wo");
}

// The scene's fields load in any order: the node tree before the materials it names, key frames
// before the ticks per frame that bound them. A frame out of range is found wherever the ticks
// per frame stand.
TEST(JsonScene, SceneFieldsLoadInAnyOrder) {
  // The frames at plus and minus 20000000 are allowed or refused depending on the ticks per frame:
  // fine at 1 tick, too far at 160. The same text thus serves both halves of the test.
  const std::string nodes = R"("nodes": [{"name": "N", "material": "M",
      "keys": [{"frame": -20000000, "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 0]]},
               {"frame": 20000000, "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 2]]}]}])";
  const std::string materials = R"("materials": [{"name": "M"}])";
  const std::string ticks = R"("ticksPerFrame": 1)";
  for (const std::string& text : {"{" + nodes + ", " + materials + ", " + ticks + "}",
                                  "{" + materials + ", " + nodes + ", " + ticks + "}",
                                  "{" + ticks + ", " + nodes + ", " + materials + "}"}) {
    sim::Scene scene;
    std::string error;
    ASSERT_TRUE(Load(text, &scene, &error)) << text << "\n" << error;
    EXPECT_EQ(scene.TicksPerFrame(), 1);
    sim::Node* node = scene.FindNode("N");
    ASSERT_TRUE(node);
    // In the first text the node names its material before any material has been read, so the name
    // has to be resolved once the materials are known.
    EXPECT_EQ(node->GetMtl(), scene.FindMaterial("M"));
    // At 1 tick per frame tick 20000000 is frame 20000000, the second key, so its translation
    // comes back exactly.
    EXPECT_EQ(node->GetNodeTM(20000000).GetTrans(), Point3(0, 0, 2)) << text;
  }
  // The limit follows from the default of 160 ticks: 13421772 * 160 is 2147483520, which still
  // fits a signed 32-bit time, and one frame more would not.
  const std::string tooFar =
      "scene.json: /nodes/0/keys/0/frame: a frame must be an integer from -13421772 to 13421772";
  // Two of the texts leave the ticks out and one writes 160 at the end. The limit is the same in
  // each, so an absent field must count as 160 in the check, and a late one must still apply to
  // keys read earlier.
  for (const std::string& text : {"{" + materials + ", " + nodes + "}",
                                  "{" + materials + ", " + nodes + R"(, "ticksPerFrame": 160})",
                                  "{" + nodes + ", " + materials + "}"}) {
    sim::Scene scene;
    std::string error;
    EXPECT_FALSE(Load(text, &scene, &error)) << text;
    // Both keys are out of range, and the pointer shows that the first is the one reported.
    EXPECT_EQ(error.substr(0, tooFar.size()), tooFar) << text;
  }
}

// A node's fields are read as they come, also before its name (then from a copy): children,
// object and material written first load as written last do.
TEST(JsonScene, NodeFieldsLoadInAnyOrder) {
  // The name comes last at both levels, and the inner object has its vertices before its type and
  // its faces after. Whatever is read before the name has to end up on the right node all the
  // same.
  const std::string text = R"({"materials": [{"name": "M"}], "nodes": [
    {"children": [{"object": {"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "type": "mesh",
                              "faces": [[0, 1, 2]]},
                   "children": [{"name": "Leaf"}], "material": "M", "name": "Inner"}],
     "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [5, 6, 7]], "object": {"type": "camera"},
     "name": "Top"}]})";
  sim::Scene scene;
  std::string error;
  ASSERT_TRUE(Load(text, &scene, &error)) << error;
  sim::Node* top = scene.FindNode("Top");
  sim::Node* inner = scene.FindNode("Inner");
  sim::Node* leaf = scene.FindNode("Leaf");
  ASSERT_TRUE(top && inner && leaf);
  // The parent links are checked from Top down to Leaf, since children read before their parent's
  // name could otherwise be attached at the wrong level.
  EXPECT_EQ(top->GetChildNode(0), inner);
  EXPECT_EQ(inner->GetChildNode(0), leaf);
  EXPECT_EQ(top->BaseObject()->SuperClassID(), CAMERA_CLASS_ID);
  EXPECT_EQ(top->GetNodeTM(0).GetTrans(), Point3(5, 6, 7));
  EXPECT_EQ(inner->GetMtl(), scene.FindMaterial("M"));
  EXPECT_EQ(inner->BaseObject()->GetMesh().faces.size(), 1u);
  EXPECT_EQ(leaf->BaseObject()->SuperClassID(), HELPER_CLASS_ID);
  // A wrong value behind the children is still found, and reported at its place.
  sim::Scene other;
  // The children are complete and valid, and the fault comes only after them, so reading must
  // return to the parent's remaining fields when a child list ends.
  EXPECT_FALSE(Load(R"({"nodes": [{"name": "A", "children": [{"name": "B"}], "material": 5}]})",
                    &other, &error));
  EXPECT_EQ(error, "scene.json: /nodes/0/material: a material name must be a string, not a number");
}

// Keys replace the transform whichever comes first in the text: before it, before the name, in
// a child, and with the nodes written before the materials.
TEST(JsonScene, KeysReplaceTheTransformWrittenAfterThem) {
  // The key moves to (1, 2, 3) and the transform to (7, 8, 9), so the translation read back tells
  // which of the two won.
  const std::string keys =
      R"("keys": [{"frame": 0, "transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [1, 2, 3]]}])";
  const std::string transform = R"("transform": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [7, 8, 9]])";
  // In all five the transform is written after the keys, the order in which simply storing each
  // field as it comes would let the transform win. The name moves around them, at the top level
  // and in a child.
  const std::string nodes[] = {
      R"([{"name": "N", )" + keys + ", " + transform + "}]",
      "[{" + keys + ", " + transform + R"(, "name": "N"}])",
      "[{" + keys + R"(, "name": "N", )" + transform + "}]",
      R"([{"name": "Top", "children": [{"name": "N", )" + keys + ", " + transform + "}]}]",
      R"([{"name": "Top", "children": [{)" + keys + ", " + transform + R"(, "name": "N"}]}])",
  };
  for (const std::string& list : nodes) {
    for (const std::string& text : {R"({"nodes": )" + list + R"(, "materials": []})",
                                    R"({"materials": [], "nodes": )" + list + "}"}) {
      sim::Scene scene;
      std::string error;
      ASSERT_TRUE(Load(text, &scene, &error)) << text << "\n" << error;
      sim::Node* node = scene.FindNode("N");
      ASSERT_TRUE(node);
      // Exactly one key: the transform written later has neither removed it nor been added as a
      // key of its own.
      EXPECT_EQ(node->KeyCount(), 1u) << text;
      EXPECT_EQ(node->LocalTM(0).GetTrans(), Point3(1, 2, 3)) << text;
    }
  }
}

// A token the parser did not expect at the end of a line is placed at its last byte, not at the
// end of the line before or at the text's first byte; a line feed inside a string at itself.
TEST(JsonScene, UnexpectedTokenAtALineEndIsPlacedAtIt) {
  const struct {
    std::string text, place;
  } cases[] = {
      {"{2\n}", "scene.json:1:2: "},
      {"{\"nodes\": [\n[0, 1\n2]]}", "scene.json:3:1: "},
      {"{\"nodes\":\n\n  [1 2\n]}", "scene.json:3:6: "},
      {"{\"nodes\": [{\"name\": \"a\nb\"}]}", "scene.json:1:23: "},
  };
  for (const auto& c : cases) {
    sim::Scene scene;
    std::string error;
    ASSERT_FALSE(Load(c.text, &scene, &error)) << c.text;
    EXPECT_EQ(error.substr(0, c.place.size()), c.place) << error;
  }
}

// A document of one scalar is refused as any scene that is not an object.
TEST(JsonScene, ScalarDocumentIsNoScene) {
  // These are valid JSON apart from not being a scene, so they get the value message with the root
  // pointer "/" and no line or column. The spaces around null show that white space at either end
  // is accepted.
  const struct {
    const char *text, *kind;
  } cases[] = {{"33", "a number"},
               {" null ", "null"},
               {"\"x\"", "a string"},
               {"true", "a boolean"},
               {"[]", "an array"}};
  for (const auto& c : cases) {
    sim::Scene scene;
    std::string error;
    ASSERT_FALSE(Load(c.text, &scene, &error)) << c.text;
    // The whole message is compared, including the article, so "a" and "an" have to suit each
    // kind, and null takes none.
    EXPECT_EQ(error, std::string("scene.json: /: a scene must be an object, not ") + c.kind);
  }
}
