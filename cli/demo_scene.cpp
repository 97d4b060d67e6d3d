/*
 * Builds a small furnished scene in memory and exports it twice, to demo.qln and then demo.vue.
 * The mesh helpers fill parallel arrays, so that one face list can index positions, texture
 * coordinates and colours alike. The scene is put together in dependency order: materials before
 * the nodes that point at them, parents before their children. Both exports share one scene and
 * one request, of which the nodes, path and frames change in between, and the first failure ends
 * the run.
 */
#include "cli/demo_scene.h"

#include <cmath>
#include <filesystem>
#include <vector>

#include "cli/plugin_driver.h"

namespace {

constexpr float kPi = 3.14159265f;

Matrix3 Translation(float x, float y, float z) {
  Matrix3 m;
  m.SetTrans(Point3(x, y, z));
  return m;
}

// The first three points are where the x, y and z axes go, the last is the position: at kPi / 2
// the x axis turns to (0, 1, 0), counter-clockwise seen from above.
Matrix3 RotationZ(float radians, const Point3& at) {
  const float c = std::cos(radians), s = std::sin(radians);
  return Matrix3(Point3(c, s, 0), Point3(-s, c, 0), Point3(0, 0, 1), at);
}

// A box centred on the origin: 8 corners, two triangles per side, each side its own smoothing
// group, texture coordinates from the corners' x and y, a colour per corner.
void MakeBox(sim::SceneObject& object, float sx, float sy, float sz,
             const std::vector<uint16_t>& sideMaterialIds) {
  std::vector<Point3> verts, tverts, colours;
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the signs of x, y and z: corner 5 (binary 101) lies at +x, -y, +z. The
    // side table below relies on this numbering.
    const float x = (i & 1) ? sx / 2 : -sx / 2, y = (i & 2) ? sy / 2 : -sy / 2,
                z = (i & 4) ? sz / 2 : -sz / 2;
    verts.emplace_back(x, y, z);
    tverts.emplace_back((i & 1) ? 1.0f : 0.0f, (i & 2) ? 1.0f : 0.0f, 0.0f);
    colours.emplace_back((i & 1) ? 1.0f : 0.4f, (i & 2) ? 0.9f : 0.5f, (i & 4) ? 0.8f : 0.3f);
  }
  // Sides: bottom, top, front, back, left, right.
  const uint32_t sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<std::vector<uint32_t>> faces;
  std::vector<uint32_t> smoothing;
  std::vector<uint16_t> ids;
  for (int s = 0; s < 6; ++s) {
    const uint32_t* q = sides[s];
    // A side's corners run counter-clockwise seen from outside, and both triangles keep that
    // order: the top {4, 5, 7, 6} gives 4-5-7 and 4-7-6. Reversing one would turn its normal
    // inward.
    faces.push_back({q[0], q[1], q[2]});
    faces.push_back({q[0], q[2], q[3]});
    for (int k = 0; k < 2; ++k) {
      // One bit per side (side 3 gets 8), so no two sides share a group and the box's edges stay
      // hard. Both triangles of a side get the same entries, and sideMaterialIds must hold at
      // least six, as the index is not checked.
      smoothing.push_back(1u << s);
      ids.push_back(sideMaterialIds[static_cast<size_t>(s)]);
    }
  }
  object.Verts(verts)
      .Faces(faces)
      .Smoothing(smoothing)
      .MaterialIds(ids)
      .TVerts(tverts, faces)
      .CVerts(colours, faces);
}

// A cylinder standing on the origin: the side in smoothing group 1, the caps in group 2.
void MakeCylinder(sim::SceneObject& object, float radius, float height, int segments) {
  std::vector<Point3> verts, tverts;
  // Bottom ring first, then top: point i of the bottom has index i and the one above it segments +
  // i.
  for (int ring = 0; ring < 2; ++ring) {
    for (int i = 0; i < segments; ++i) {
      const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
      verts.emplace_back(radius * std::cos(a), radius * std::sin(a), ring ? height : 0.0f);
      tverts.emplace_back(static_cast<float>(i) / static_cast<float>(segments),
                          static_cast<float>(ring), 0.0f);
    }
  }
  // The centres follow the two rings: with 8 segments they are 16 and 17. Each gets its texture
  // coordinate in the same step, which keeps verts and tverts parallel.
  const uint32_t bottomCentre = static_cast<uint32_t>(verts.size());
  verts.emplace_back(0.0f, 0.0f, 0.0f);
  tverts.emplace_back(0.5f, 0.5f, 0.0f);
  const uint32_t topCentre = static_cast<uint32_t>(verts.size());
  verts.emplace_back(0.0f, 0.0f, height);
  tverts.emplace_back(0.5f, 0.5f, 0.0f);
  std::vector<std::vector<uint32_t>> faces;
  std::vector<uint32_t> smoothing;
  const uint32_t n = static_cast<uint32_t>(segments);
  for (uint32_t i = 0; i < n; ++i) {
    // Wraps round to close the side: with 8 segments, the last i of 7 joins to 0.
    const uint32_t j = (i + 1) % n;
    faces.push_back({i, j, n + j});
    faces.push_back({i, n + j, n + i});
    smoothing.insert(smoothing.end(), {1u, 1u});
    // The bottom takes its rim as j, i and the top as i, j, so that one cap faces down and the
    // other up.
    faces.push_back({bottomCentre, j, i});
    faces.push_back({topCentre, n + i, n + j});
    smoothing.insert(smoothing.end(), {2u, 2u});
  }
  object.Verts(verts).Faces(faces).Smoothing(smoothing).TVerts(tverts, faces);
}

}  // namespace

void BuildDemoScene(sim::Scene* scene) {
  scene->SetTicksPerFrame(160);
  // References to materials are used by address after more have been added, so adding one must not
  // move those before it.
  sim::Material& oak = scene->AddMaterial("Oak").Diffuse(0.55f, 0.35f, 0.2f).SpecularPower(8.0f);
  oak.Map(ID_DI, "C:\\maps\\oak.bmp");
  sim::Material& brass = scene->AddMaterial("Brass").Diffuse(0.8f, 0.6f, 0.2f).SpecularPower(40.0f);
  brass.Map(ID_SP, "C:\\maps\\brass_spec.tga").Map(ID_RL, "C:\\maps\\chrome.bmp");
  sim::Material& glass = scene->AddMaterial("Glass").Diffuse(0.7f, 0.8f, 0.9f).Transparency(0.6f);
  glass.Map(ID_DI, "glass.tga").Map(ID_OP, "glass_mask.tga");
  // Sub-material 2 is missing: faces with ID 2 take the multi-material's own varnish map.
  sim::Material& top = scene->AddMaterial("Table Top").Diffuse(1.0f, 1.0f, 1.0f).Transparency(0.1f);
  top.Map(ID_DI, "C:\\maps\\varnish.bmp").ProceduralMap(ID_RL, "Noise");
  top.SubMaterialCount(3).SubMaterial(0, &oak).SubMaterial(1, &brass);

  // DemoCommand asks the QLN export for this same constant, so renaming the node means changing
  // the constant.
  sim::Node& table =
      scene->AddNode(kDemoQlnNode).Transform(Translation(0.0f, 0.0f, 0.75f)).Material(&top);
  // Top and bottom oak, the long sides brass, the short sides varnish.
  MakeBox(table.MeshObject(), 2.0f, 1.0f, 0.1f, {0, 0, 1, 1, 2, 2});
  const float legX = 0.9f, legY = 0.4f;
  const float corners[4][2] = {{-legX, -legY}, {legX, -legY}, {legX, legY}, {-legX, legY}};
  for (int i = 0; i < 4; ++i) {
    sim::Node& leg = scene->AddNode("Leg0" + std::to_string(i + 1), &table)
                         .Transform(Translation(corners[i][0], corners[i][1], -0.75f))
                         .Material(&brass);
    // Measured from the table, a leg runs from -0.75 to -0.05, which is the underside of the 0.1
    // thick top; with the table at 0.75 its foot stands at height 0.
    MakeCylinder(leg.MeshObject(), 0.04f, 0.7f, 8);
  }
  sim::Node& lamp = scene->AddNode("Lamp", &table).Material(&glass);
  // Over the three keys the lamp crosses the table from x -0.6 to 0.6 while making half a turn,
  // with a quarter turn at the middle key.
  lamp.Key(0, Translation(-0.6f, 0.0f, 0.2f))
      .Key(15, RotationZ(kPi / 2, Point3(0.0f, 0.2f, 0.25f)))
      .Key(30, RotationZ(kPi, Point3(0.6f, 0.0f, 0.2f)));
  // The lamp's pivot stands at its base; the shade sits above it.
  lamp.ObjectOffset(Translation(0.0f, 0.0f, 0.15f));
  MakeCylinder(lamp.MeshObject(), 0.12f, 0.2f, 12);
  scene->AddNode("Lamp Light", &lamp)
      .Transform(Translation(0.0f, 0.0f, 0.25f))
      .SetObject(sim::ObjectKind::Light);
  scene->AddNode("Camera01")
      .Transform(Translation(0.0f, -4.0f, 1.5f))
      .SetObject(sim::ObjectKind::Camera);
}

Outcome DemoCommand(const std::string& dir, const std::string& modulePath, bool verbose,
                    std::FILE* out) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The folder itself is tested, not the result of create_directories, which is also false when
  // the folder was already there.
  if (!std::filesystem::is_directory(dir, ec))
    return {kExitUsage, dir + ": cannot be made a folder"};
  sim::Scene scene;
  BuildDemoScene(&scene);
  ExportRequest request;
  request.modulePath = modulePath;
  // The request only points at the scene, which therefore has to outlive both exports.
  request.scene = &scene;
  request.sceneName = "the demo scene";
  request.verbose = verbose;

  request.nodeNames = {kDemoQlnNode};
  request.outPath = (std::filesystem::path(dir) / "demo.qln").string();
  Outcome qln = RunQlnExport(request);
  // Handed on unchanged, so the caller sees the export's own status and message; the VUE export is
  // then not tried.
  if (qln.status != kExitDone) return qln;
  std::fprintf(out, "wrote %s\n", qln.written.c_str());

  // Replaces the QLN export's node list rather than adding to it. The frame range is set only from
  // here on, so the first export ran with the request's defaults.
  request.nodeNames.assign(std::begin(kDemoVueNodes), std::end(kDemoVueNodes));
  request.outPath = (std::filesystem::path(dir) / "demo.vue").string();
  request.startFrame = kDemoStartFrame;
  request.endFrame = kDemoEndFrame;
  request.nthFrames = kDemoNthFrames;
  Outcome vue = RunVueExport(request);
  if (vue.status != kExitDone) return vue;
  std::fprintf(out, "wrote %s\n", vue.written.c_str());
  return {};
}
