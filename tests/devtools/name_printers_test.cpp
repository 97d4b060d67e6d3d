// The name printers: exact texts, one debugger message per piece, every name of a shared class
// ID on a line of its own in table order.

#include "devtools/name_printers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sim/debug_output.h"

namespace {

// Reports whatever pair of IDs a test gives it, so that a row of the name tables can be tried
// without a real object of that class.
class FakeObject : public Animatable {
 public:
  FakeObject(SClass_ID superClass, Class_ID cls) : superClass_(superClass), cls_(cls) {}
  SClass_ID SuperClassID() override { return superClass_; }
  Class_ID ClassID() override { return cls_; }

 private:
  SClass_ID superClass_;
  Class_ID cls_;
};

class FakeModifier : public Modifier {
 public:
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x10, 0); }
  // The %s is there to show that the name is sent as plain text: a printer that used it as a
  // format string would not give the same message back.
  CStr GetName() override { return CStr("Bend %s"); }
};

// The message log outlives a single call, so it is cleared first; the result then holds what this
// one print sent, split into messages as they were sent.
std::vector<std::string> Sent(void (*print)(Animatable*), Animatable* object) {
  sim::ClearDebugMessages();
  print(object);
  return sim::DebugMessages();
}

using Messages = std::vector<std::string>;

TEST(PrintSuperClassId, NamesTheSuperClassOrSaysUnknown) {
  // The heading is a message of its own, before the name. An ID without a name is printed as eight
  // hex digits, padded with zeros, with a space before the line feed.
  const struct {
    SClass_ID id;
    Messages sent;
  } cases[] = {
      {0x10, {"SuperClassID : ", "GEOMOBJECT_CLASS_ID\n"}},
      {0x1, {"SuperClassID : ", "BASENODE_CLASS_ID\n"}},
      {0xAB, {"SuperClassID : ", "GENERIC_SHAPE_CLASS_ID\n"}},
      {0x1080, {"SuperClassID : ", "TEXMAP_CONTAINER_CLASS_ID\n"}},
      {0x900E, {"SuperClassID : ", "CTRL_MORPH_CLASS_ID\n"}},
      {0xFFFFFD00, {"SuperClassID : ", "SCENE_CLASS_ID\n"}},
      {0xFFFFFF03, {"SuperClassID : ", "PARTICLE_SYS_CLASS_ID\n"}},
      {0x7, {"SuperClassID : ", "Unknown : 0x00000007 \n"}},
      {0xFFFFFFFF, {"SuperClassID : ", "Unknown : 0xFFFFFFFF \n"}},
  };
  for (const auto& c : cases) {
    FakeObject object(c.id, Class_ID(0, 0));
    EXPECT_EQ(Sent(PrintSuperClassId, &object), c.sent) << c.id;
  }
}

TEST(PrintSuperClassId, ModifierIsNamedAsTheHostNamesIt) {
  FakeModifier modifier;
  // For a modifier the class name ends in a colon instead of a line feed, and the object's own
  // name and the line feed follow as two more messages.
  EXPECT_EQ(Sent(PrintSuperClassId, &modifier),
            (Messages{"SuperClassID : ", "OSM_CLASS_ID : ", "Bend %s", "\n"}));
}

TEST(PrintClassId, SharedClassIdsGiveOneLinePerNameInTableOrder) {
  // One ID can stand for classes of different kinds: 0x10 is both a box and a bend. The rows
  // therefore list each name in the order expected, and a change in the order of the table would
  // show here.
  const struct {
    Class_ID id;
    Messages names;
  } cases[] = {
      {{0x1, 0}, {"SREND_CLASS_ID\n", "DEF_SOUNDOBJ_CLASS_ID\n"}},
      {{0x10, 0}, {"BOXOBJ_CLASS_ID\n", "BENDOSM_CLASS_ID\n"}},
      {{0x20, 0}, {"TORUS_CLASS_ID\n", "TAPEROSM_CLASS_ID\n"}},
      {{0x200, 0}, {"MULTI_CLASS_ID\n", "CHECKER_CLASS_ID\n"}},
      {{0x210, 0}, {"DOUBLESIDED_CLASS_ID\n", "MARBLE_CLASS_ID\n"}},
      {{0x250, 0}, {"MIXMAT_CLASS_ID\n", "ACUBIC_CLASS_ID\n"}},
      {{0x2010, 0}, {"GRIDHELP_CLASS_ID\n", "HYBRIDINTERP_SCALE_CLASS_ID\n"}},
      {{0x2011, 0},
       {"TAPEHELP_CLASS_ID\n", "HYBRIDINTERP_COLOR_CLASS_ID\n", "PATH_CONTROL_CLASS_ID\n"}},
      {{0x2013, 0}, {"POINTHELP_CLASS_ID\n", "EXPR_POS_CONTROL_CLASS_ID\n"}},
      {{0x2014, 0}, {"PROTHELP_CLASS_ID\n", "EXPR_P3_CONTROL_CLASS_ID\n"}},
  };
  for (const auto& c : cases) {
    // The super class is 0 in each case, so it gives the printer nothing by which to choose
    // between the names.
    FakeObject object(0, c.id);
    Messages expected{"ClassID : "};
    expected.insert(expected.end(), c.names.begin(), c.names.end());
    EXPECT_EQ(Sent(PrintClassId, &object), expected) << c.id.PartA();
  }
}

TEST(PrintClassId, BothPartsMustMatch) {
  // The pair (0x10, 0) has two names in the test above, yet (0x10, 1) has none here, so the first
  // part alone is not enough. An unknown ID sends its own line and then a further line feed as a
  // separate message.
  const struct {
    Class_ID id;
    Messages sent;
  } cases[] = {
      {{0x9, 0}, {"ClassID : ", "TRIOBJ_CLASS_ID\n"}},
      {{0xFFFFFFFF, 0}, {"ClassID : ", "STANDIN_CLASS_ID\n"}},
      {{0x62F565D6, 0x110A1F97}, {"ClassID : ", "GRID_OSNAP_CLASS_ID\n"}},
      {{0x10B0, 0}, {"ClassID : ", "LOFT_GENERIC_CLASS_I\n"}},
      {{0xE8334011, 0xAEB330C8}, {"ClassID : ", "SURF_CONTROL_CLASSID\n"}},
      {{0x873FE764, 0xAABE8601}, {"ClassID : ", "LINKCTRL_CLASSID\n"}},
      {{0x10, 0x1}, {"ClassID : ", "Unknown : (0x00000010,0x00000001) \n", "\n"}},
      {{0xE8334011, 0}, {"ClassID : ", "Unknown : (0xE8334011,0x00000000) \n", "\n"}},
  };
  for (const auto& c : cases) {
    FakeObject object(0, c.id);
    EXPECT_EQ(Sent(PrintClassId, &object), c.sent) << c.id.PartA();
  }
}

TEST(PrintRefMessage, NamesTheMessageAndTheOnePartOfAChange) {
  // The part is named only for message 0x50. With 0x30 a part of 0xFFFF leaves no trace, and with
  // 0x50 a part of 0x3 (two bits) or 0 gets no name, so the output stops after the colon.
  const struct {
    uint32_t part;
    uint32_t message;
    Messages sent;
  } cases[] = {
      {0, 0x10, {"Reference Message : ", "REFMSG_LOOPTEST\n"}},
      {0, 0x21, {"Reference Message : ", "REFMSG_MODAPP_DELETING\n"}},
      {0, 0xE0, {"Reference Message : ", "REFMSG_TURNOFF\n"}},
      {0, 0x106, {"Reference Message : ", "REFMSG_NODEINSELSET_CHANGED\n"}},
      {0, 0x108, {"Reference Message : ", "REFMSG_WANT_SHOWPARAMLEVEL\n"}},
      {0, 0x150, {"Reference Message : ", "REFMSG_MOUSE_CYCLE_COMPLETED\n"}},
      {0xFFFF, 0x30, {"Reference Message : ", "REFMSG_EVAL\n"}},
      // No name: the printout ends without a line feed.
      {0, 0x107, {"Reference Message : "}},
      {0, 0x60, {"Reference Message : "}},
      {0x1, 0x50, {"Reference Message : ", "REFMSG_CHANGE : ", "PART_TOPO\n"}},
      {0x2, 0x50, {"Reference Message : ", "REFMSG_CHANGE : ", "PART_GEOM\n"}},
      {0x4, 0x50, {"Reference Message : ", "REFMSG_CHANGE : ", "PART_TEXMAP\n"}},
      {0x8, 0x50, {"Reference Message : ", "REFMSG_CHANGE : ", "PART_MTL\n"}},
      {0x10, 0x50, {"Reference Message : ", "REFMSG_CHANGE : ", "PART_SELECT\n"}},
      {0x20, 0x50, {"Reference Message : ", "REFMSG_CHANGE : ", "PART_SUBSEL_TYPE\n"}},
      {0x40, 0x50, {"Reference Message : ", "REFMSG_CHANGE : ", "PART_DISPLAY\n"}},
      {0x80, 0x50, {"Reference Message : ", "REFMSG_CHANGE : ", "PART_VERTCOLOR\n"}},
      {0x3, 0x50, {"Reference Message : ", "REFMSG_CHANGE : "}},
      {0x0, 0x50, {"Reference Message : ", "REFMSG_CHANGE : "}},
  };
  for (const auto& c : cases) {
    // PrintRefMessage takes two numbers and no object, so Sent cannot run it and the log is
    // cleared by hand for each case.
    sim::ClearDebugMessages();
    PrintRefMessage(c.part, c.message);
    EXPECT_EQ(sim::DebugMessages(), c.sent) << c.part << " " << c.message;
  }
}

}  // namespace
