// The renderer kept for many pictures (PreviewRenderer, a batch's) against RenderPreview, which
// starts one for each: over generated scenes drawn one after the other by the same kept
// renderer, every picture and every refusal is the same, so that nothing of one picture stays
// for the next.

#include <gtest/gtest.h>

#include <random>

#include "preview/preview.h"

namespace {

std::array<float, 3> Triple(std::mt19937& random, float low, float high) {
  std::uniform_real_distribution<float> d(low, high);
  return {d(random), d(random), d(random)};
}

// Some nodes, each with a mesh of random triangles; a texture on some meshes, vertex colours on
// others; frames that place the nodes anywhere; seams between random points.
void GenerateDrawing(std::mt19937& random, DrawScene* scene, std::vector<SeamEdge>* seams,
                     std::vector<DrawFrame>* frames, RenderOptions* options) {
  std::uniform_int_distribution<int> small(1, 4);
  const int nodes = small(random);
  for (int n = 0; n < nodes; ++n) scene->nodes.push_back({"n" + std::to_string(n), n - 1});
  if (random() % 2) {
    Image texture{2 + static_cast<int>(random() % 7), 2 + static_cast<int>(random() % 5), {}};
    for (int i = 0; i < texture.width * texture.height * 4; ++i)
      texture.rgba.push_back(static_cast<uint8_t>(random()));
    scene->textures.push_back(texture);
  }
  for (int n = 0; n < nodes; ++n) {
    DrawMesh mesh;
    mesh.node = n;
    mesh.surface = n;
    mesh.texture = !scene->textures.empty() && random() % 2 ? 0 : -1;
    mesh.vertexColours = random() % 3 == 0;
    const int vertices = 3 + static_cast<int>(random() % 20);
    for (int v = 0; v < vertices; ++v) {
      DrawVertex vertex;
      vertex.position = Triple(random, -2, 2);
      vertex.normal = Triple(random, -1, 1);
      const auto uv = Triple(random, 0, 1);
      vertex.uv = {uv[0], uv[1]};
      vertex.vertexColor = Triple(random, 0, 1);
      vertex.materialColor = Triple(random, 0, 1);
      mesh.vertices.push_back(vertex);
    }
    for (int t = small(random) * 3; t > 0; --t) {
      for (int k = 0; k < 3; ++k) mesh.triangles.push_back(random() % vertices);
    }
    scene->meshes.push_back(mesh);
    for (int s = small(random) - 1; s > 0; --s)
      seams->push_back(
          {n, Triple(random, -2, 2), Triple(random, -2, 2), static_cast<SeamCause>(random() % 4)});
  }
  for (int f = small(random); f > 0; --f) {
    DrawFrame frame;
    for (int n = 0; n < nodes; ++n) {
      Placement world = IDENTITY_PLACEMENT;
      const auto move = Triple(random, -3, 3);
      world[9] = move[0], world[10] = move[1], world[11] = move[2];
      world[0] = 0.5f + static_cast<float>(random() % 3);
      frame.world.push_back(world);
    }
    frame.label = f % 2 ? std::to_string(f) : "";
    frames->push_back(frame);
  }
  options->view = static_cast<View>(random() % 8);
  // Now and then a picture too small for its frames: refused the same way.
  options->width = random() % 9 == 0 ? 9 : 48 + static_cast<int>(random() % 60);
  options->height = 32 + static_cast<int>(random() % 50);
  options->background = {static_cast<uint8_t>(random()), 40, static_cast<uint8_t>(random())};
  options->edges = random() % 2;
  options->seams = random() % 2;
}

TEST(PreviewRenderer, DrawsWhatRenderPreviewDrawsPictureAfterPicture) {
  PreviewRenderer kept;
  std::mt19937 random(20270102);
  int drawn = 0;
  for (int round = 0; round < 8; ++round) {
    DrawScene scene;
    std::vector<SeamEdge> seams;
    std::vector<DrawFrame> frames;
    RenderOptions options;
    GenerateDrawing(random, &scene, &seams, &frames, &options);
    Image fresh, served;
    std::string freshError, servedError;
    const bool freshDrawn = RenderPreview(scene, seams, frames, options, &fresh, &freshError);
    const bool servedDrawn = kept.Render(scene, seams, frames, options, &served, &servedError);
    ASSERT_EQ(servedDrawn, freshDrawn) << round << ": " << freshError << " / " << servedError;
    EXPECT_EQ(servedError, freshError) << round;
    EXPECT_EQ(served.width, fresh.width) << round;
    EXPECT_EQ(served.height, fresh.height) << round;
    EXPECT_TRUE(served.rgba == fresh.rgba) << round;
    drawn += freshDrawn ? 1 : 0;
  }
  // Pictures and refusals both.
  EXPECT_GT(drawn, 0);
  EXPECT_LT(drawn, 8);
}

}  // namespace
