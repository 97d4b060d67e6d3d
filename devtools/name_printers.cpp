// The three name tables, each in the order in which it is searched, and the printers over them.

#include "devtools/name_printers.h"

#include <cstdio>
#include <string>

#include "host/windows_api.h"

namespace {

// Row of the tables that are keyed by a single number: super classes, reference messages and
// change parts. The names are string literals, so a pointer to one stays valid after a lookup
// returns it and nobody has to free it.
struct NamedValue {
  uint32_t value;
  const char* name;
};

// Row for a class ID, which is a pair of numbers and matches only as a pair. Many rows have 0 as
// partB, but GRID_OSNAP_CLASS_ID, for one, needs its second half as well, so both halves are
// stored even where the first looks sufficient.
struct NamedClassId {
  const char* name;
  uint32_t partA;
  uint32_t partB;
};

// Same value as the REFMSG_CHANGE row of kRefMessageNames. PrintRefMessage tests for it before it
// searches that table, so the two have to stay equal if either is edited.
constexpr uint32_t kRefMsgChange = 0x50;

// Super class IDs, 63 rows, no two with the same value.
constexpr NamedValue kSuperClassNames[] = {
    {0x1, "BASENODE_CLASS_ID"},
    {0x2, "GEN_DERIVOB_CLASS_ID"},
    {0x3, "DERIVOB_CLASS_ID"},
    {0x4, "WSM_DERIVOB_CLASS_ID"},
    {0x5, "DEFORM_OBJ_CLASS_ID"},
    {0x6, "MAPPABLE_OBJ_CLASS_ID"},
    {0x8, "PARAMETER_BLOCK_CLASS_ID"},
    {0x9, "EASE_LIST_CLASS_ID"},
    {0xB, "GEN_MODAPP_CLASS_ID"},
    {0xC, "MODAPP_CLASS_ID"},
    {0xD, "OBREF_MODAPP_CLASS_ID"},
    {0xE, "AXIS_DISPLAY_CLASS_ID"},
    {0xF, "MULT_LIST_CLASS_ID"},
    {0x10, "GEOMOBJECT_CLASS_ID"},
    {0x20, "CAMERA_CLASS_ID"},
    {0x30, "LIGHT_CLASS_ID"},
    {0x40, "SHAPE_CLASS_ID"},
    {0x50, "HELPER_CLASS_ID"},
    {0x60, "SYSTEM_CLASS_ID"},
    {0xAB, "GENERIC_SHAPE_CLASS_ID"},
    {0xFF, "NOTETRACK_CLASS_ID"},
    {0x100, "REF_MAKER_CLASS_ID"},
    {0x810, "OSM_CLASS_ID"},
    {0x820, "WSM_CLASS_ID"},
    {0x830, "WSM_OBJECT_CLASS_ID"},
    {0xA10, "SCENE_IMPORT_CLASS_ID"},
    {0xA20, "SCENE_EXPORT_CLASS_ID"},
    {0xB10, "BMM_STORAGE_CLASS_ID"},
    {0xB20, "BMM_FILTER_CLASS_ID"},
    {0xB30, "BMM_IO_CLASS_ID"},
    {0xB40, "BMM_DITHER_CLASS_ID"},
    {0xB50, "BMM_COLORCUT_CLASS_ID"},
    {0xB60, "USERDATATYPE_CLASS_ID"},
    {0xC00, "MATERIAL_CLASS_ID"},
    {0xC10, "TEXMAP_CLASS_ID"},
    {0xC20, "UVGEN_CLASS_ID"},
    {0xC30, "XYZGEN_CLASS_ID"},
    {0xC40, "TEXOUTPUT_CLASS_ID"},
    {0xD00, "SOUNDOBJ_CLASS_ID"},
    {0xE00, "FLT_CLASS_ID"},
    {0xF00, "RENDERER_CLASS_ID"},
    {0x1000, "BEZFONT_LOADER_CLASS_ID"},
    {0x1010, "ATMOSPHERIC_CLASS_ID"},
    {0x1020, "UTILITY_CLASS_ID"},
    {0x1030, "TRACKVIEW_UTILITY_CLASS_ID"},
    {0x1040, "FRONTEND_CONTROL_CLASS_ID"},
    {0x1050, "MOT_CAP_DEVBINDING_CLASS_ID"},
    {0x1060, "MOT_CAP_DEV_CLASS_ID"},
    {0x1070, "OSNAP_CLASS_ID"},
    {0x1080, "TEXMAP_CONTAINER_CLASS_ID"},
    {0x9003, "CTRL_FLOAT_CLASS_ID"},
    {0x9005, "CTRL_POINT3_CLASS_ID"},
    {0x9008, "CTRL_MATRIX3_CLASS_ID"},
    {0x900B, "CTRL_POSITION_CLASS_ID"},
    {0x900C, "CTRL_ROTATION_CLASS_ID"},
    {0x900D, "CTRL_SCALE_CLASS_ID"},
    {0x900E, "CTRL_MORPH_CLASS_ID"},
    {0xFFFFFD00, "SCENE_CLASS_ID"},
    {0xFFFFFE00, "THE_GRIDREF_CLASS_ID"},
    {0xFFFFFF00, "TREE_VIEW_CLASS_ID"},
    {0xFFFFFF01, "VIEWREF_CLASS_ID"},
    {0xFFFFFF02, "BITMAPDAD_CLASS_ID"},
    {0xFFFFFF03, "PARTICLE_SYS_CLASS_ID"},
};

// Class IDs, 135 rows in the order in which they are tested; some IDs have several names.
constexpr NamedClassId kClassNames[] = {
    {"STANDIN_CLASS_ID", 0xFFFFFFFF, 0},
    {"MTL_LIB_CLASS_ID", 0x1111, 0},
    {"MTLBASE_LIB_CLASS_ID", 0x3333, 0},
    {"THE_SCENE_CLASS_ID", 0x2222, 0},
    {"MEDIT_CLASS_ID", 0xC80, 0},
    {"TRIOBJ_CLASS_ID", 0x9, 0},
    {"PATCHOBJ_CLASS_ID", 0x1030, 0},
    {"BOXOBJ_CLASS_ID", 0x10, 0},
    {"SPHERE_CLASS_ID", 0x11, 0},
    {"CYLINDER_CLASS_ID", 0x12, 0},
    {"CONE_CLASS_ID", 0xA86C23DD, 0},
    {"TORUS_CLASS_ID", 0x20, 0},
    {"TUBE_CLASS_ID", 0x7B21, 0},
    {"HEDRA_CLASS_ID", 0xF21C5E23, 0},
    {"TEAPOT_CLASS_ID1", 0xACAD13D3, 0},
    {"TEAPOT_CLASS_ID2", 0xACAD26D9, 0},
    {"PATCHGRID_CLASS_ID", 0x1070, 0},
    {"RAIN_CLASS_ID", 0x9BD61AA0, 0},
    {"SNOW_CLASS_ID", 0x9BD61AA1, 0},
    {"GRID_OSNAP_CLASS_ID", 0x62F565D6, 0x110A1F97},
    {"WAVEOBJ_CLASS_ID", 0x13, 0},
    {"SPLINE3D_CLASS_ID", 0x1040, 0},
    {"NGON_CLASS_ID", 0x1050, 0},
    {"DONUT_CLASS_ID", 0x1060, 0},
    {"STAR_CLASS_ID", 0x1995, 0},
    {"RECTANGLE_CLASS_ID", 0x1065, 0},
    {"HELIX_CLASS_ID", 0x1994, 0},
    {"ELLIPSE_CLASS_ID", 0x1097, 0},
    {"CIRCLE_CLASS_ID", 0x1999, 0},
    {"LOFTOBJ_CLASS_ID", 0x1035, 0},
    {"LOFT_DEFCURVE_CLASS_ID", 0x1036, 0},
    {"LOFT_GENERIC_CLASS_I", 0x10B0, 0},
    {"TARGET_CLASS_ID", 0x1020, 0},
    {"MORPHOBJ_CLASS_ID", 0x1021, 0},
    {"SIMPLE_CAM_CLASS_ID", 0x1001, 0},
    {"LOOKAT_CAM_CLASS_ID", 0x1002, 0},
    {"OMNI_LIGHT_CLASS_ID", 0x1011, 0},
    {"SPOT_LIGHT_CLASS_ID", 0x1012, 0},
    {"DIR_LIGHT_CLASS_ID", 0x1013, 0},
    {"FSPOT_LIGHT_CLASS_ID", 0x1014, 0},
    {"TDIR_LIGHT_CLASS_ID", 0x1015, 0},
    {"DUMMY_CLASS_ID", 0x876234, 0},
    {"BONE_CLASS_ID", 0x8A63C0, 0},
    {"TAPEHELP_CLASS_ID", 0x2011, 0},
    {"GRIDHELP_CLASS_ID", 0x2010, 0},
    {"POINTHELP_CLASS_ID", 0x2013, 0},
    {"PROTHELP_CLASS_ID", 0x2014, 0},
    {"CMTL_CLASS_ID", 0x100, 0},
    {"MULTI_CLASS_ID", 0x200, 0},
    {"DOUBLESIDED_CLASS_ID", 0x210, 0},
    {"MIXMAT_CLASS_ID", 0x250, 0},
    {"CHECKER_CLASS_ID", 0x200, 0},
    {"MARBLE_CLASS_ID", 0x210, 0},
    {"MASK_CLASS_ID", 0x220, 0},
    {"MIX_CLASS_ID", 0x230, 0},
    {"NOISE_CLASS_ID", 0x234, 0},
    {"GRADIENT_CLASS_ID", 0x270, 0},
    {"TINT_CLASS_ID", 0x224, 0},
    {"BMTEX_CLASS_ID", 0x240, 0},
    {"ACUBIC_CLASS_ID", 0x250, 0},
    {"MIRROR_CLASS_ID", 0x260, 0},
    {"COMPOSITE_CLASS_ID", 0x280, 0},
    {"RGBMULT_CLASS_ID", 0x290, 0},
    {"FALLOFF_CLASS_ID", 0x2A0, 0},
    {"OUTPUT_CLASS_ID", 0x2B0, 0},
    {"PLATET_CLASS_ID", 0x2C0, 0},
    {"SREND_CLASS_ID", 0x1, 0},
    {"DMTL_CLASS_ID", 0x2, 0},
    {"DEF_SOUNDOBJ_CLASS_ID", 0x1, 0},
    {"SKEWOSM_CLASS_ID", 0x6F3CC2AA, 0},
    {"BENDOSM_CLASS_ID", 0x10, 0},
    {"TAPEROSM_CLASS_ID", 0x20, 0},
    {"TWISTOSM_CLASS_ID", 0x90, 0},
    {"UVWMAPOSM_CLASS_ID", 0xF72B1, 0},
    {"SELECTOSM_CLASS_ID", 0xF8611, 0},
    {"MATERIALOSM_CLASS_ID", 0xF8612, 0},
    {"SMOOTHOSM_CLASS_ID", 0xF8613, 0},
    {"NORMALOSM_CLASS_ID", 0xF8614, 0},
    {"OPTIMIZEOSM_CLASS_ID", 0xC4D31, 0},
    {"EXTRUDEOSM_CLASS_ID", 0xA0, 0},
    {"AFFECTREGION_CLASS_ID", 0xC4E32, 0},
    {"SUB_EXTRUDE_CLASS_ID", 0xC3A32, 0},
    {"TESSELLATE_CLASS_ID", 0xA3B26FF2, 0},
    {"DELETE_CLASS_ID", 0xF826EE01, 0},
    {"MESHSELECT_CLASS_ID", 0x73D8FF93, 0},
    {"UVW_XFORM_CLASS_ID", 0x5F32DE12, 0},
    {"SURFREVOSM_CLASS_ID", 0xB0, 0},
    {"DISPLACEOSM_CLASS_ID", 0xC4D32, 0},
    {"DISPLACE_OBJECT_CLASS_ID", 0xE5240, 0},
    {"DISPLACE_WSM_CLASS_ID", 0xE5241, 0},
    {"SINEWAVE_OBJECT_CLASS_ID", 0x30, 0},
    {"SINEWAVE_CLASS_ID", 0x40, 0},
    {"SINEWAVE_OMOD_CLASS_ID", 0x45, 0},
    {"LINWAVE_OBJECT_CLASS_ID", 0x35, 0},
    {"LINWAVE_CLASS_ID", 0x42, 0},
    {"LINWAVE_OMOD_CLASS_ID", 0x47, 0},
    {"GRAVITYOBJECT_CLASS_ID", 0xE523C, 0},
    {"GRAVITYMOD_CLASS_ID", 0xE523D, 0},
    {"WINDOBJECT_CLASS_ID", 0xE523E, 0},
    {"WINDMOD_CLASS_ID", 0xE523F, 0},
    {"DEFLECTOBJECT_CLASS_ID", 0xE5242, 0},
    {"DEFLECTMOD_CLASS_ID", 0xE5243, 0},
    {"BOMB_OBJECT_CLASS_ID", 0xF2E32, 0},
    {"BOMB_CLASS_ID", 0xF2E42, 0},
    {"LININTERP_FLOAT_CLASS_ID", 0x2001, 0},
    {"LININTERP_POSITION_CLASS_ID", 0x2002, 0},
    {"LININTERP_ROTATION_CLASS_ID", 0x2003, 0},
    {"LININTERP_SCALE_CLASS_ID", 0x2004, 0},
    {"PRS_CONTROL_CLASS_ID", 0x2005, 0},
    {"LOOKAT_CONTROL_CLASS_ID", 0x2006, 0},
    {"HYBRIDINTERP_FLOAT_CLASS_ID", 0x2007, 0},
    {"HYBRIDINTERP_POSITION_CLASS_ID", 0x2008, 0},
    {"HYBRIDINTERP_ROTATION_CLASS_ID", 0x2009, 0},
    {"HYBRIDINTERP_POINT3_CLASS_ID", 0x200A, 0},
    {"HYBRIDINTERP_SCALE_CLASS_ID", 0x2010, 0},
    {"HYBRIDINTERP_COLOR_CLASS_ID", 0x2011, 0},
    {"TCBINTERP_FLOAT_CLASS_ID", 0x442311, 0},
    {"TCBINTERP_POSITION_CLASS_ID", 0x442312, 0},
    {"TCBINTERP_ROTATION_CLASS_ID", 0x442313, 0},
    {"TCBINTERP_POINT3_CLASS_ID", 0x442314, 0},
    {"TCBINTERP_SCALE_CLASS_ID", 0x442315, 0},
    {"PATH_CONTROL_CLASS_ID", 0x2011, 0},
    {"EULER_CONTROL_CLASS_ID", 0x2012, 0},
    {"EXPR_POS_CONTROL_CLASS_ID", 0x2013, 0},
    {"EXPR_P3_CONTROL_CLASS_ID", 0x2014, 0},
    {"EXPR_FLOAT_CONTROL_CLASS_ID", 0x2015, 0},
    {"EXPR_SCALE_CONTROL_CLASS_ID", 0x2016, 0},
    {"EXPR_ROT_CONTROL_CLASS_ID", 0x2017, 0},
    {"FLOATNOISE_CONTROL_CLASS_ID", 0x87A6DF24, 0},
    {"POSITIONNOISE_CONTROL_CLASS_ID", 0x87A6DF25, 0},
    {"POINT3NOISE_CONTROL_CLASS_ID", 0x87A6DF26, 0},
    {"ROTATIONNOISE_CONTROL_CLASS_ID", 0x87A6DF27, 0},
    {"SCALENOISE_CONTROL_CLASS_ID", 0x87A6DF28, 0},
    {"SURF_CONTROL_CLASSID", 0xE8334011, 0xAEB330C8},
    {"LINKCTRL_CLASSID", 0x873FE764, 0xAABE8601},
};

// Reference messages, 54 rows.
constexpr NamedValue kRefMessageNames[] = {
    {0x10, "REFMSG_LOOPTEST"},
    {0x20, "REFMSG_TARGET_DELETED"},
    {0x21, "REFMSG_MODAPP_DELETING"},
    {0x30, "REFMSG_EVAL"},
    {0x40, "REFMSG_RESET_ORIGIN"},
    {0x50, "REFMSG_CHANGE"},
    {0x70, "REFMSG_FLAGDEPENDENTS"},
    {0x80, "REFMSG_TARGET_SELECTIONCHANGE"},
    {0x90, "REFMSG_BEGIN_EDIT"},
    {0xA0, "REFMSG_END_EDIT"},
    {0xB0, "REFMSG_DISABLE"},
    {0xC0, "REFMSG_ENABLE"},
    {0xD0, "REFMSG_TURNON"},
    {0xE0, "REFMSG_TURNOFF"},
    {0xF0, "REFMSG_LOOKAT_TARGET_DELETED"},
    {0xF1, "REFMSG_INVALIDATE_IF_BG"},
    {0xF2, "REFMSG_MOD_DISPLAY_ON"},
    {0xF3, "REFMSG_MOD_DISPLAY_OFF"},
    {0xF4, "REFMSG_MOD_EVAL"},
    {0xF5, "REFMSG_IS_OK_TO_CHANGE_TOPOLOGY"},
    {0xF6, "REFMSG_NODE_LINK"},
    {0xF7, "REFMSG_NODE_NAMECHANGE"},
    {0xF8, "REFMSG_OBREF_CHANGE"},
    {0xF9, "REFMSG_MODIFIER_ADDED"},
    {0xFA, "REFMSG_CONTROLREF_CHANGE"},
    {0xFB, "REFMSG_GET_PARAM_NAME"},
    {0xFC, "REFMSG_GET_PARAM_DIM"},
    {0xFD, "REFMSG_GET_CONTROL_DIM"},
    {0xFE, "REFMSG_TM_CHANGE"},
    {0xFF, "REFMSG_RANGE_CHANGE"},
    {0x100, "REFMSG_LINEHEIGHT_CHANGE"},
    {0x101, "REFMSG_BECOMING_ANIMATED"},
    {0x102, "REFMSG_SUBANIM_STRUCTURE_CHANGED"},
    {0x103, "REFMSG_REF_DELETED"},
    {0x104, "REFMSG_REF_ADDED"},
    {0x105, "REFMSG_BRANCHED_HISTORY_CHANGED"},
    {0x106, "REFMSG_NODEINSELSET_CHANGED"},
    {0x108, "REFMSG_WANT_SHOWPARAMLEVEL"},
    {0x109, "REFMSG_BEFORE_PASTE"},
    {0x10A, "REFMSG_NOTIFY_PASTE"},
    {0x10B, "REFMSG_UV_SYM_CHANGE"},
    {0x10C, "REFMSG_GET_NODE_NAME"},
    {0x10D, "REFMSG_SEL_NODES_DELETED"},
    {0x10E, "REFMSG_PRENOTIFY_PASTE"},
    {0x10F, "REFMSG_SHAPE_START_CHANGE"},
    {0x110, "REFMSG_SHAPE_END_CHANGE"},
    {0x111, "REFMSG_TEXMAP_REMOVED"},
    {0x112, "REFMSG_FLAG_NODES_WITH_SEL_DEPENDENTS"},
    {0x120, "REFMSG_CONTAINED_SHAPE_POS_CHANGE"},
    {0x121, "REFMSG_CONTAINED_SHAPE_SEL_CHANGE"},
    {0x122, "REFMSG_CONTAINED_SHAPE_GENERAL_CHANGE"},
    {0x130, "REFMSG_SELECT_BRANCH"},
    {0x140, "REFMSG_MOUSE_CYCLE_STARTED"},
    {0x150, "REFMSG_MOUSE_CYCLE_COMPLETED"},
};

// Parts of REFMSG_CHANGE, 8 rows.
constexpr NamedValue kPartNames[] = {
    {0x1, "PART_TOPO"},     {0x2, "PART_GEOM"},       {0x4, "PART_TEXMAP"},
    {0x8, "PART_MTL"},      {0x10, "PART_SELECT"},    {0x20, "PART_SUBSEL_TYPE"},
    {0x40, "PART_DISPLAY"}, {0x80, "PART_VERTCOLOR"},
};

// Linear search that returns the name of the first row with this value. N is deduced from the
// array passed in, so a table can gain or lose rows without a count to update; a plain pointer to
// rows would not compile here.
template <size_t N>
const char* NameOf(const NamedValue (&table)[N], uint32_t value) {
  for (const NamedValue& row : table) {
    // The whole value is compared, not single bits. With kPartNames, 0x2 finds PART_GEOM, while
    // the combination 0x3 finds nothing although 0x1 and 0x2 both have rows.
    if (row.value == value) return row.name;
  }
  // Null is the only sign of a missing name. Callers have to test for it before they call
  // SendLine, which builds a std::string from the pointer and so needs a real one.
  return nullptr;
}

// Joins the name and its line feed first, so that both reach the debugger output in a single call.
// The temporary string lives until the end of the full expression, which keeps the c_str() pointer
// valid for the duration of that call. name must not be null.
void SendLine(const char* name) { OutputDebugStringA((std::string(name) + "\n").c_str()); }

}  // namespace

// The label goes out first, then exactly one of three endings: a modifier with its own name, a
// name from the table, or the ID in hexadecimal.
void PrintSuperClassId(Animatable* object) {
  const SClass_ID id = object->SuperClassID();
  OutputDebugStringA("SuperClassID : ");
  // This test has to come before the table search, because the table has a row for OSM_CLASS_ID
  // too and would print that name without the modifier's own. It is also what the static_cast
  // below rests on: the cast itself checks nothing at run time, so it must stay inside this
  // branch.
  if (id == OSM_CLASS_ID) {
    OutputDebugStringA("OSM_CLASS_ID : ");
    {
      // The host's string lives for this step only.
      const CStr name = static_cast<Modifier*>(object)->GetName();
      OutputDebugStringA(name.data());
    }
    // The modifier's name was sent just as the host gave it, so the line is ended by a separate
    // call.
    OutputDebugStringA("\n");
    return;
  }
  // A geometry object, super class 0x10, ends here with GEOMOBJECT_CLASS_ID. Since no two rows of
  // this table share a value, stopping at the first match loses no name.
  if (const char* name = NameOf(kSuperClassNames, id)) {
    SendLine(name);
    return;
  }
  char buffer[256];
  // The digits are padded to eight: an ID of 0x7, which has no row, prints as 0x00000007. That
  // makes the text 22 characters at any ID, far below the buffer's size. The cast gives %X the
  // unsigned int it expects, whatever integer type SClass_ID is.
  std::snprintf(buffer, sizeof buffer, "Unknown : 0x%08X \n", static_cast<unsigned>(id));
  OutputDebugStringA(buffer);
}

// A class ID alone can be ambiguous, so this function lists every candidate instead of choosing
// one. That is why it walks the table itself and does not use NameOf, which would stop at the
// first row.
void PrintClassId(Animatable* object) {
  const Class_ID id = object->ClassID();
  OutputDebugStringA("ClassID : ");
  // Remembers across the whole walk whether a name was printed, since the loop has no early exit
  // that could tell.
  bool matched = false;
  for (const NamedClassId& row : kClassNames) {
    // Both halves must agree. The ID (0x200, 0) matches two rows and prints MULTI_CLASS_ID and
    // then CHECKER_CLASS_ID; (0x2011, 0) prints three names. The ID (0x62F565D6, 0) matches none,
    // because GRID_OSNAP_CLASS_ID has another second half.
    if (row.partA == id.PartA() && row.partB == id.PartB()) {
      SendLine(row.name);
      // No break may follow here, or the later names of a shared ID would be lost. The label was
      // sent once before the loop, so the second and later names stand alone on their lines.
      matched = true;
    }
  }
  if (matched) return;
  char buffer[256];
  // Both halves are padded to eight digits, so (0x7, 0x1) prints as (0x00000007,0x00000001). The
  // text is 35 characters long at any ID and fits the buffer easily.
  std::snprintf(buffer, sizeof buffer, "Unknown : (0x%08X,0x%08X) \n",
                static_cast<unsigned>(id.PartA()), static_cast<unsigned>(id.PartB()));
  OutputDebugStringA(buffer);
  // The formatted text already ends its line, so this second line feed leaves an empty line after
  // an unknown class ID. PrintSuperClassId adds none.
  OutputDebugStringA("\n");
}

// partId matters only when the message is REFMSG_CHANGE; for other messages it is ignored,
// whatever it holds.
void PrintRefMessage(uint32_t partId, uint32_t message) {
  OutputDebugStringA("Reference Message : ");
  if (message == kRefMsgChange) {
    OutputDebugStringA("REFMSG_CHANGE : ");
    // Part 0x4 completes the line with PART_TEXMAP. A partId of 0, or one that combines several
    // parts, finds no row, and the text then stops after "REFMSG_CHANGE : ", so whatever is sent
    // next continues on the same line.
    if (const char* part = NameOf(kPartNames, partId)) SendLine(part);
    // Returns whether or not the part had a name. Falling through would find the 0x50 row below
    // and print REFMSG_CHANGE a second time.
    return;
  }
  // A value in a gap of the table, such as 0x60, sends nothing more: only the label appears, with
  // neither the number nor a line feed.
  if (const char* name = NameOf(kRefMessageNames, message)) SendLine(name);
}
