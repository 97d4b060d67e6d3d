#include "qln/node_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sim/scene.h"

namespace {

std::vector<std::string> Names(const std::vector<INode*>& nodes) {
  std::vector<std::string> names;
  for (INode* node : nodes) names.push_back(node->GetName());
  return names;
}

TEST(NodeList, ChildrenStandTogetherSortedAndBeforeTheirOwnChildren) {
  sim::Scene scene;
  sim::Node& r = scene.AddNode("R");
  // Added out of order, so that only the sort can give the documented order.
  sim::Node& b = scene.AddNode("B", &r);
  sim::Node& a = scene.AddNode("A", &r);
  sim::Node& a2 = scene.AddNode("A2", &a);
  sim::Node& a1 = scene.AddNode("A1", &a);
  scene.AddNode("X", &a1);
  scene.AddNode("B1", &b);
  (void)a2;
  EXPECT_EQ(Names(BuildNodeList(&r)),
            (std::vector<std::string>{"R", "A", "B", "A1", "A2", "X", "B1"}));
}

TEST(NodeList, RootWithoutChildrenIsTheWholeList) {
  sim::Scene scene;
  sim::Node& r = scene.AddNode("Lonely");
  EXPECT_EQ(Names(BuildNodeList(&r)), std::vector<std::string>{"Lonely"});
}

TEST(NodeList, RootIsFirstWhateverItsParent) {
  sim::Scene scene;
  sim::Node& top = scene.AddNode("Top");
  sim::Node& mid = scene.AddNode("Mid", &top);
  scene.AddNode("Leaf", &mid);
  EXPECT_EQ(Names(BuildNodeList(&mid)), (std::vector<std::string>{"Mid", "Leaf"}));
}

TEST(CompareNodeNames, CaseIgnoredForLettersOnlyAndBytesUnsigned) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"box", "Box", 0},
      {"A_b", "Ab", -1},  // "_" (95) sorts before every letter once letters are lower case
      {"_", "a", -1},
      {"Z", "_", 1},
      {"ab", "abc", -1},  // a prefix sorts first
      {"abc", "AB", 1},
      {"b", "A", 1},
      {"\xE9t\xE9", "zed", 1},  // bytes above 127 count as 128 to 255
      {"\xC9", "\xE9", -1},     // and are not letters: no case folding
      {"", "", 0},
      {"", "a", -1},
  };
  sim::Scene scene;
  for (const Case& c : cases) {
    sim::Node& a = scene.AddNode(c.a);
    sim::Node& b = scene.AddNode(c.b);
    int result = CompareNodeNames(&a, &b);
    int sign = (result > 0) - (result < 0);
    EXPECT_EQ(sign, c.sign) << "\"" << c.a << "\" vs \"" << c.b << "\"";
    int reverse = CompareNodeNames(&b, &a);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign) << c.a << " reversed";
  }
}

TEST(NodeList, NamesEqualButForCaseComeTogetherInSomeOrder) {
  sim::Scene scene;
  sim::Node& r = scene.AddNode("R");
  scene.AddNode("box", &r);
  scene.AddNode("C", &r);
  scene.AddNode("Box", &r);
  scene.AddNode("A_b", &r);
  scene.AddNode("Ab", &r);
  std::vector<std::string> names = Names(BuildNodeList(&r));
  ASSERT_EQ(names.size(), 6u);
  EXPECT_EQ(names[1], "A_b");
  EXPECT_EQ(names[2], "Ab");
  EXPECT_TRUE((names[3] == "box" && names[4] == "Box") || (names[3] == "Box" && names[4] == "box"));
  EXPECT_EQ(names[5], "C");
}

// The design had room for 200 nodes and 50 children of one node; there is no limit now, and a
// deep chain does not exhaust the call stack.
TEST(NodeList, ManyChildrenAndDeepChainsHaveNoLimit) {
  sim::Scene scene;
  sim::Node& r = scene.AddNode("R");
  for (int i = 299; i >= 0; --i) {
    char name[16];
    std::snprintf(name, sizeof(name), "C%03d", i);
    scene.AddNode(name, &r);
  }
  sim::Node* tail = &r;
  for (int i = 0; i < 20000; ++i) tail = &scene.AddNode("chain", tail);
  std::vector<std::string> names = Names(BuildNodeList(&r));
  ASSERT_EQ(names.size(), 1u + 300u + 20000u);
  EXPECT_EQ(names[1], "C000");
  EXPECT_EQ(names[300], "C299");
  // The chain's first node sorts after every "C..." sibling.
  EXPECT_EQ(names[301], "chain");
  EXPECT_EQ(names.back(), "chain");
}

}  // namespace
