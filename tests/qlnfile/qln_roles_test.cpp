// The roles the lines of a QLN file take by name and position: parents, and surface layers.

#include "qlnfile/qln_roles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sets just the two names and leaves the rest of each node value-initialized, so the cases turn on
// names and positions alone.
std::vector<QlnNode> Hierarchy(const std::vector<std::pair<std::string, std::string>>& lines) {
  std::vector<QlnNode> nodes;
  for (const auto& [name, parent] : lines) {
    QlnNode node{};
    node.name = name;
    node.parent = parent;
    nodes.push_back(node);
  }
  return nodes;
}

TEST(QlnRoles, AParentIsTheNearestLineAboveWithItsName) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> lines;
    std::vector<int> parents;
  } cases[] = {
      {"a chain", {{"a", "NONE"}, {"b", "a"}, {"c", "b"}}, {-1, 0, 1}},
      {"a repeated name takes the latest line above",
       {{"box", "NONE"}, {"lid", "box"}, {"box", "NONE"}, {"lid", "box"}},
       {-1, 0, -1, 2}},
      {"a name only below is no parent", {{"child", "later"}, {"later", "NONE"}}, {-1, -1}},
      {"a name no line has makes a root", {{"a", "NONE"}, {"b", "missing"}}, {-1, -1}},
      {"a node called NONE is never a parent", {{"NONE", "NONE"}, {"b", "NONE"}}, {-1, -1}},
      {"a line naming itself hangs under the line above of that name",
       {{"x", "NONE"}, {"x", "x"}},
       {-1, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParentIndices(Hierarchy(c.lines)), c.parents) << c.what;
}

// In {0, 2, 3} entry 2 takes the specular place, so 3 becomes the reflection although it is
// specular too. In {0, 7, 2} the 7 lies outside the four-entry table, so the walk stops there and
// specular stays -1 although 2 would fit.
TEST(QlnRoles, LayersFollowChannelOrderAroundTheSpecularEntry) {
  // 0 and 1 plain entries, 2 and 3 specular ones ("SpecularPower").
  std::vector<QlnMaterial> table(4);
  table[2].specularPower = 20.0f;
  // Zero is still a set power, so this entry counts as specular.
  table[3].specularPower = 0.0f;
  const struct {
    const char* what;
    std::vector<int32_t> list;
    int diffuse, specular, reflection;
  } cases[] = {
      {"empty", {}, -1, -1, -1},
      {"diffuse alone", {1}, 1, -1, -1},
      {"diffuse, specular, reflection", {0, 2, 1}, 0, 2, 1},
      {"no specular: the second is reflection", {1, 0}, 1, -1, 0},
      {"specular first: no diffuse", {2, 0}, -1, 2, 0},
      {"a second specular entry is reflection", {0, 2, 3}, 0, 2, 3},
      {"an index outside the table ends the list", {0, 7, 2}, 0, -1, -1},
      {"a negative index ends the list", {-1, 0}, -1, -1, -1},
  };
  for (const auto& c : cases) {
    const SurfaceLayers layers = LayersOfSurface(c.list, table);
    EXPECT_EQ(layers.diffuse, c.diffuse) << c.what;
    EXPECT_EQ(layers.specular, c.specular) << c.what;
    EXPECT_EQ(layers.reflection, c.reflection) << c.what;
  }
}

}  // namespace
