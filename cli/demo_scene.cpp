#include "cli/demo_scene.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "base/output_file.h"
#include "cli/plugin_driver.h"
#include "preview/preview.h"
#include "qln/material_table.h"

namespace {

constexpr float kPi = 3.14159265f;

// A checker of 8 by 8 squares in a material's diffuse colour and a darker one, with a large dark
// "F" on it, which reads wrong when the picture is turned or mirrored: rows top first, so the F
// stands upright where the image's top is up.
Image DemoTexturePicture(const Color& diffuse) {
  constexpr int kSide = 128, kSquare = kSide / 8;
  // The F on a 5 by 7 grid of cells, 12 pixels each, from (34, 22).
  constexpr const char* kGlyph[7] = {"#####", "#....", "#....", "####.", "#....", "#....", "#...."};
  constexpr int kCell = 12, kLeft = 34, kTop = 22;
  auto shade = [&](float f, uint8_t rgb[3]) {
    const float c[3] = {diffuse.r, diffuse.g, diffuse.b};
    for (int i = 0; i < 3; ++i)
      rgb[i] = static_cast<uint8_t>(std::lround(std::clamp(c[i] * f, 0.0f, 1.0f) * 255));
  };
  uint8_t light[3], dark[3], ink[3];
  shade(1.0f, light);
  shade(0.7f, dark);
  shade(0.2f, ink);
  Image image;
  image.width = image.height = kSide;
  image.rgba.resize(static_cast<size_t>(kSide) * kSide * 4);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const uint8_t* colour = ((x / kSquare + y / kSquare) % 2) ? dark : light;
      const int gx = (x - kLeft) / kCell, gy = (y - kTop) / kCell;
      if (x >= kLeft && y >= kTop && gx < 5 && gy < 7 && kGlyph[gy][gx] == '#') colour = ink;
      uint8_t* pixel = &image.rgba[(static_cast<size_t>(y) * kSide + x) * 4];
      pixel[0] = colour[0];
      pixel[1] = colour[1];
      pixel[2] = colour[2];
      pixel[3] = 255;
    }
  }
  return image;
}

// Writes a picture for every bitmap the scene's materials name into dir, under the file name the
// export gives the map, as BMP or TGA by that name's extension, and names them on out.
Outcome WriteDemoTextures(const sim::Scene& scene, const std::filesystem::path& dir,
                          std::FILE* out) {
  std::set<std::string> written;
  for (const auto& material : scene.Materials()) {
    for (int channel = 0; channel < 12; ++channel) {
      Texmap* map = material->GetSubTexmap(channel);
      std::string name;
      if (map == nullptr || !TextureFileName(map, name) || !written.insert(name).second) continue;
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      const ImageEncoding encoding =
          lower.ends_with(".tga") ? ImageEncoding::kTga : ImageEncoding::kBmp;
      std::vector<uint8_t> bytes;
      std::string error;
      if (!EncodeImage(DemoTexturePicture(material->GetDiffuse()), encoding, &bytes, &error))
        return {kExitUsage, name + ": " + error};
      const std::string path = (dir / name).string();
      if (!ReplaceFileSaying(path, bytes.data(), bytes.size(), &error)) return {kExitUsage, error};
      std::fprintf(out, "wrote %s\n", path.c_str());
    }
  }
  return {};
}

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
  if (!std::filesystem::is_directory(dir, ec))
    return {kExitUsage, dir + ": cannot be made a folder"};
  sim::Scene scene;
  BuildDemoScene(&scene);
  ExportRequest request;
  request.modulePath = modulePath;
  request.scene = &scene;
  request.sceneName = "the demo scene";
  request.verbose = verbose;

  request.nodeNames = {kDemoQlnNode};
  request.outPath = (std::filesystem::path(dir) / "demo.qln").string();
  Outcome qln = RunQlnExport(request);
  if (qln.status != kExitDone) return qln;
  std::fprintf(out, "wrote %s\n", qln.written.c_str());

  request.nodeNames.assign(std::begin(kDemoVueNodes), std::end(kDemoVueNodes));
  request.outPath = (std::filesystem::path(dir) / "demo.vue").string();
  request.startFrame = kDemoStartFrame;
  request.endFrame = kDemoEndFrame;
  request.nthFrames = kDemoNthFrames;
  Outcome vue = RunVueExport(request);
  if (vue.status != kExitDone) return vue;
  std::fprintf(out, "wrote %s\n", vue.written.c_str());
  return WriteDemoTextures(scene, dir, out);
}
