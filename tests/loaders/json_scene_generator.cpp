/*
 * Makes random scenes for the loader tests in two separate steps: a tree of JsonValue is built
 * first, and only then written as text. GenerateScene draws values within the reference reader's
 * limits, and WithOneFault changes one place in a copy of such a tree and gives its JSON pointer.
 * SpellJson writes one tree in many ways that mean the same, varying white space, field order,
 * escapes and the form of numbers. Numbers are held as a whole mantissa and a power of ten, so
 * that rewriting one never rounds it. All steps draw from the caller's random engine, so an added
 * or removed draw changes everything after it.
 */
#include "tests/loaders/json_scene_generator.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace scenetest {

namespace {

using Rng = std::mt19937_64;

// Both ends can come up, and hi must not be below lo.
int Pick(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
bool Chance(Rng& rng, double p) { return std::bernoulli_distribution(p)(rng); }

// Stands for mantissa times ten to the exponent: Num(25, -2) is 0.25.
JsonValue Num(int64_t mantissa, int exponent = 0) {
  JsonValue v;
  v.kind = JsonValue::Number;
  v.number.mantissa = mantissa;
  v.number.exponent = exponent;
  return v;
}

JsonValue Str(std::string text) {
  JsonValue v;
  v.kind = JsonValue::String;
  v.text = std::move(text);
  return v;
}

JsonValue Bool(bool b) {
  JsonValue v;
  v.kind = JsonValue::Bool;
  v.boolean = b;
  return v;
}

JsonValue Arr(std::vector<JsonValue> elements = {}) {
  JsonValue v;
  v.kind = JsonValue::Array;
  v.elements = std::move(elements);
  return v;
}

JsonValue Obj() {
  JsonValue v;
  v.kind = JsonValue::Object;
  return v;
}

// Appends without looking for the key, so a caller must put each key once or the object holds it
// twice. The order of the calls is the field order in an unshuffled spelling.
void Put(JsonValue& object, const std::string& key, JsonValue value) {
  object.fields.emplace_back(key, std::move(value));
}

// A coordinate: a decimal of up to nine digits, from about 1e-12 to 1e12, sometimes 0 or -0.0.
JsonValue Coordinate(Rng& rng) {
  const int form = Pick(rng, 0, 19);
  if (form == 0) return Num(0);
  if (form == 1) {
    // A whole mantissa cannot carry the sign of a zero, so a flag does.
    JsonValue v = Num(0, -1);
    v.number.negativeZero = true;
    return v;
  }
  // Of the 20 forms, 6 give a small whole number and the last 12 a decimal.
  if (form < 8) return Num(Pick(rng, -20, 20));
  static const int64_t kTens[] = {1,      10,      100,      1000,      10000,
                                  100000, 1000000, 10000000, 100000000, 1000000000};
  // The size is drawn before the digits. One uniform draw up to 1e9 would almost always give nine
  // digits and hardly ever a short number.
  const int64_t top = kTens[Pick(rng, 1, 9)];
  const int64_t m = std::uniform_int_distribution<int64_t>(-top, top)(rng);
  return Num(m, Pick(rng, -12, 3));
}

// The elements of a braced list are evaluated from left to right, so the draws happen in a fixed
// order; plain function arguments would not promise that.
JsonValue Point(Rng& rng) { return Arr({Coordinate(rng), Coordinate(rng), Coordinate(rng)}); }

JsonValue Matrix(Rng& rng) { return Arr({Point(rng), Point(rng), Point(rng), Point(rng)}); }

// limit must be at least 1. Nothing keeps the three corners apart, so faces that use one vertex
// twice do occur.
JsonValue Corners(Rng& rng, int limit) {
  return Arr(
      {Num(Pick(rng, 0, limit - 1)), Num(Pick(rng, 0, limit - 1)), Num(Pick(rng, 0, limit - 1))});
}

const char* const kNames[] = {
    "Box01",      "Lid",         "a b",       "comma,name",        "quote\"d",
    "per%cent%s", "slash/name",  "tilde~0",   "\xc3\xbcn\xc3\xaf", "\xe6\x97\xa5\xe6\x9c\xac",
    "",           "back\\slash", "tab\tname", "\xf0\x9f\x99\x82"};

// Nodes may share a name, which the format allows. Materials must not, and add a number of their
// own.
std::string Name(Rng& rng) { return kNames[Pick(rng, 0, static_cast<int>(std::size(kNames)) - 1)]; }

JsonValue Word(Rng& rng) {
  // A quarter of the words are 0 and a quarter 4294967295, the ends of the 32-bit range, which a
  // uniform draw would practically never hit.
  switch (Pick(rng, 0, 3)) {
    case 0:
      return Num(0);
    case 1:
      return Num(4294967295);
    default:
      return Num(std::uniform_int_distribution<int64_t>(0, 4294967295)(rng));
  }
}

// vertices, faces and every optional list of a mesh.
void AddMesh(Rng& rng, JsonValue& object, bool longLists) {
  const int verts = longLists ? Pick(rng, 4000, 6000) : Pick(rng, 3, 24);
  const int faces = longLists ? Pick(rng, 6000, 9000) : Pick(rng, 1, 30);
  JsonValue vs = Arr(), fs = Arr();
  for (int i = 0; i < verts; ++i) vs.elements.push_back(Point(rng));
  for (int i = 0; i < faces; ++i) fs.elements.push_back(Corners(rng, verts));
  Put(object, "vertices", std::move(vs));
  Put(object, "faces", std::move(fs));
  if (Chance(rng, 0.7)) {
    JsonValue words = Arr();
    for (int i = 0; i < faces; ++i) words.elements.push_back(Word(rng));
    Put(object, "smoothing", std::move(words));
  }
  if (Chance(rng, 0.6)) {
    JsonValue ids = Arr();
    // Half of the meshes use the IDs 0 to 3, so that faces share them; the other half use the
    // whole range the reader allows.
    const int most = Pick(rng, 0, 1) ? 3 : 65535;
    for (int i = 0; i < faces; ++i) ids.elements.push_back(Num(Pick(rng, 0, most)));
    Put(object, "materialIds", std::move(ids));
  }
  // The letter begins both field names: "t" gives tverts and tvFaces.
  for (const char* channel : {"t", "c"}) {
    if (!Chance(rng, 0.5)) continue;
    // The channel has its own number of vertices, and its corners are drawn against that count,
    // while the faces stay one for each face of the mesh.
    const int count = longLists ? Pick(rng, 3000, 5000) : Pick(rng, 1, 20);
    JsonValue cv = Arr(), cf = Arr();
    for (int i = 0; i < count; ++i) cv.elements.push_back(Point(rng));
    for (int i = 0; i < faces; ++i) cf.elements.push_back(Corners(rng, count));
    Put(object, std::string(channel) + "verts", std::move(cv));
    Put(object, std::string(channel) + "vFaces", std::move(cf));
  }
}

JsonValue ClassId(Rng& rng) {
  return Arr(
      {Num(std::uniform_int_distribution<int64_t>(0, 4294967295)(rng)), Num(Pick(rng, 0, 9))});
}

// A pickable object is always a mesh, is never marked as not renderable and keeps its own class
// ID, so that the export can choose it. Other objects vary in all three.
JsonValue Object(Rng& rng, bool pickable, bool longLists) {
  static const char* const kTypes[] = {"mesh", "geometry", "camera", "light", "helper", "shape"};
  const char* type = pickable ? "mesh" : kTypes[Pick(rng, 0, 5)];
  JsonValue object = Obj();
  Put(object, "type", Str(type));
  if (std::string(type) == "mesh") AddMesh(rng, object, longLists);
  if (!pickable && Chance(rng, 0.2)) Put(object, "renderable", Bool(Chance(rng, 0.5)));
  if (pickable && Chance(rng, 0.2)) Put(object, "renderable", Bool(true));
  if (!pickable && Chance(rng, 0.1)) Put(object, "classId", ClassId(rng));
  if (Chance(rng, 0.2)) {
    JsonValue mods = Arr();
    // May draw 0, which gives an empty list of modifiers.
    for (int i = Pick(rng, 0, 2); i > 0; --i) {
      JsonValue mod = Obj();
      Put(mod, "name", Str(Name(rng)));
      Put(mod, "classId", ClassId(rng));
      mods.elements.push_back(std::move(mod));
    }
    Put(object, "modifiers", std::move(mods));
  }
  return object;
}

JsonValue Keys(Rng& rng, int ticks) {
  // The same limit as in ReadKeys, so that every frame made here is accepted.
  const int64_t limit = INT32_MAX / ticks;
  JsonValue keys = Arr();
  // A fifth of the lists start at the lowest frame allowed. Each start is within the limit, so
  // there is always at least one key, as the reader demands.
  int64_t frame = Chance(rng, 0.2) ? -limit : Pick(rng, -5, 5);
  for (int i = Pick(rng, 1, 4); i > 0 && frame <= limit; --i) {
    JsonValue key = Obj();
    Put(key, "frame", Num(frame));
    Put(key, "transform", Matrix(rng));
    keys.elements.push_back(std::move(key));
    // Each step is at least 1, which keeps the frames rising. A jump by the limit can go from
    // -limit to 0 and on to limit itself; a frame beyond that ends the list, and 64 bits hold the
    // sum.
    frame += Chance(rng, 0.1) ? limit : Pick(rng, 1, 40);
  }
  return keys;
}

// Carries what all nodes of one scene share. nodes counts those made so far at every level, so
// maxNodes bounds the whole tree and not one list. rng and shape are references and must outlive
// the builder.
struct Builder {
  Rng& rng;
  const SceneShape& shape;
  int ticks;
  std::vector<std::string> materials;
  int nodes = 0;

  JsonValue Node(bool pickable, int depth, bool longLists) {
    // Counted on entry, so that the checks further down already include this node.
    ++nodes;
    JsonValue node = Obj();
    Put(node, "name", Str(Name(rng)));
    if (!materials.empty() && Chance(rng, 0.7)) {
      Put(node, "material", Str(materials[Pick(rng, 0, static_cast<int>(materials.size()) - 1)]));
    } else if (Chance(rng, 0.2)) {
      Put(node, "material", JsonValue());
    }
    const bool keyed = Chance(rng, 0.35);
    // Keys replace the transform; both are given now and then, in either order.
    if (!keyed || Chance(rng, 0.5)) {
      if (Chance(rng, 0.7)) Put(node, "transform", Matrix(rng));
    }
    if (keyed) Put(node, "keys", Keys(rng, ticks));
    if (Chance(rng, 0.3)) Put(node, "objectOffset", Matrix(rng));
    // Forms 0 to 2 write an object, with form 0 always a pickable one, and form 4 leaves the field
    // out.
    const int objectForm = pickable ? 0 : Pick(rng, 0, 4);
    if (objectForm <= 2) {
      Put(node, "object", Object(rng, pickable || objectForm == 0, longLists));
    } else if (objectForm == 3) {
      Put(node, "object", JsonValue());
    }
    if (depth < 4 && nodes < shape.maxNodes && Chance(rng, 0.5)) {
      JsonValue children = Arr();
      // The count is checked again for each child, since the one before may have used up the rest
      // with its own descendants.
      for (int i = Pick(rng, 1, 3); i > 0 && nodes < shape.maxNodes; --i) {
        // Only a top-level node can be asked for long lists.
        children.elements.push_back(Node(false, depth + 1, false));
      }
      Put(node, "children", std::move(children));
    }
    return node;
  }
};

JsonValue Materials(Rng& rng, std::vector<std::string>& names) {
  JsonValue list = Arr();
  const int count = Pick(rng, 0, 4);
  // All names are drawn before any material is built, so that a sub-material can name one further
  // down or its own parent. The index after # keeps them distinct when the same base name is drawn
  // twice.
  for (int i = 0; i < count; ++i) names.push_back(Name(rng) + "#" + std::to_string(i));
  for (int i = 0; i < count; ++i) {
    JsonValue m = Obj();
    Put(m, "name", Str(names[static_cast<size_t>(i)]));
    // Hundredths from 0 to 1: Num(37, -2) is 0.37.
    if (Chance(rng, 0.7))
      Put(m, "diffuse",
          Arr({Num(Pick(rng, 0, 100), -2), Num(Pick(rng, 0, 100), -2),
               Num(Pick(rng, 0, 100), -2)}));
    if (Chance(rng, 0.4)) Put(m, "transparency", Num(Pick(rng, 0, 100), -2));
    if (Chance(rng, 0.4)) Put(m, "specularPower", Num(Pick(rng, 0, 1000), -1));
    if (Chance(rng, 0.6)) {
      JsonValue maps = Obj();
      // The keys are written without leading zeros, the only form the reader takes for a channel.
      for (int channel = 0; channel < 12; ++channel) {
        if (!Chance(rng, 0.2)) continue;
        if (Chance(rng, 0.8)) {
          Put(maps, std::to_string(channel),
              Str(Pick(rng, 0, 1) ? "C:\\maps\\" + Name(rng) + ".bmp" : "wood.tga"));
        } else {
          JsonValue proc = Obj();
          Put(proc, "procedural", Str("Noise"));
          Put(maps, std::to_string(channel), std::move(proc));
        }
      }
      Put(m, "maps", std::move(maps));
    }
    if (Chance(rng, 0.25)) {
      JsonValue subs = Arr();
      // Runs only inside the loop over the materials, so count is at least 1 and the range of the
      // pick is never empty.
      for (int k = Pick(rng, 0, 4); k > 0; --k) {
        subs.elements.push_back(Chance(rng, 0.25)
                                    ? JsonValue()
                                    : Str(names[static_cast<size_t>(Pick(rng, 0, count - 1))]));
      }
      Put(m, "subMaterials", std::move(subs));
    }
    list.elements.push_back(std::move(m));
  }
  return list;
}

// ---- Spelling ----

std::string Digits(uint64_t u) { return std::to_string(u); }

// Every form stands for exactly the same value. Without vary nothing is drawn and the plain
// decimal is used.
std::string SpellDecimal(const Decimal& d, bool vary, Rng& rng) {
  if (d.negativeZero) {
    // Each form has a fraction or an exponent, because the reference's parser reads a bare -0 as
    // an integer and loses the sign.
    static const char* const kForms[] = {"-0.0", "-0e0", "-0.000E5", "-0.0e-3"};
    return vary ? kForms[Pick(rng, 0, 3)] : "-0.0";
  }
  const bool negative = d.mantissa < 0;
  const std::string digits = Digits(static_cast<uint64_t>(negative ? -d.mantissa : d.mantissa));
  const std::string sign = negative ? "-" : "";
  auto plain = [&] {
    // A zero with a positive exponent would otherwise come out as "000", which JSON does not
    // allow.
    if (d.exponent >= 0 && digits == "0") return std::string("0");
    if (d.exponent >= 0) return sign + digits + std::string(static_cast<size_t>(d.exponent), '0');
    const size_t point = static_cast<size_t>(-d.exponent);
    // Zeros go in front until one digit is left before the point: 25 with exponent -4 becomes
    // 00025 and then 0.0025. 1234 with exponent -2 is long enough and gives 12.34.
    std::string padded =
        digits.size() <= point ? std::string(point - digits.size() + 1, '0') + digits : digits;
    return sign + padded.substr(0, padded.size() - point) + "." +
           padded.substr(padded.size() - point);
  };
  if (!vary) return plain();
  switch (Pick(rng, 0, 5)) {
    case 0:
    case 1:
      return plain();
    case 2: {  // a tail of zeros after the last digit
      std::string p = plain();
      // JSON wants a digit after the point, and at least one zero follows. Whole-number fields get
      // this form too, so a frame may read 25.000.
      if (p.find('.') == std::string::npos) p += ".";
      return p + std::string(static_cast<size_t>(Pick(rng, 1, 25)), '0');
    }
    case 3:  // mantissa and exponent as they stand
      if (digits == "0") return plain();
      return sign + digits + (Pick(rng, 0, 1) ? "e" : "E") + std::to_string(d.exponent);
    case 4: {  // one digit before the point
      if (digits == "0") return sign + "0e" + std::to_string(Pick(rng, -5, 5));
      // Moving the point behind the first digit raises the exponent by the digits passed: 1234
      // with exponent -2 has e = -2 + 4 - 1 = 1 and gives 1.234e1.
      const int e = d.exponent + static_cast<int>(digits.size()) - 1;
      std::string s = sign + digits.substr(0, 1);
      if (digits.size() > 1) s += "." + digits.substr(1);
      return s + (Pick(rng, 0, 1) ? "e" : "E") + (e >= 0 && Pick(rng, 0, 1) ? "+" : "") +
             std::to_string(e);
    }
    default: {  // the digits shifted by a power of ten, made up by the exponent
      if (digits == "0") return plain();
      // The added zeros are taken back from the exponent: 25 with exponent -2 and a shift of 3
      // gives 25000e-5, still 0.25.
      const int shift = Pick(rng, 1, 6);
      return sign + digits + std::string(static_cast<size_t>(shift), '0') + "e" +
             std::to_string(d.exponent - shift);
    }
  }
}

std::string SpellString(const std::string& s, bool escape, Rng& rng) {
  std::string out = "\"";
  // Read as unsigned, or bytes from 0x80 up could be negative and would pass for control
  // characters below.
  for (unsigned char c : s) {
    char buffer[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else if (escape && c < 0x80 && Chance(rng, 0.3)) {
      if (c == '/' && Chance(rng, 0.5)) {
        out += "\\/";
      } else {
        std::snprintf(buffer, sizeof buffer, Chance(rng, 0.5) ? "\\u%04x" : "\\u%04X", c);
        out += buffer;
      }
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Writes one tree into out_ and then hands the text over with Take. It refers to the spelling and
// the engine without copying them, so both must outlive it.
class Speller {
 public:
  Speller(const Spelling& spelling, Rng& rng) : s_(spelling), rng_(rng) {}

  void Value(const JsonValue& v, int depth) {
    switch (v.kind) {
      case JsonValue::Null:
        out_ += "null";
        break;
      case JsonValue::Bool:
        out_ += v.boolean ? "true" : "false";
        break;
      case JsonValue::Number:
        out_ += SpellDecimal(v.number, s_.varyNumbers, rng_);
        break;
      case JsonValue::String:
        out_ += SpellString(v.text, s_.escapeStrings, rng_);
        break;
      case JsonValue::Array: {
        out_ += '[';
        // Lists of numbers stay on one line, so that indenting does not swell long lists.
        const bool flat = !v.elements.empty() && v.elements[0].kind != JsonValue::Object;
        for (size_t i = 0; i < v.elements.size(); ++i) {
          if (i) out_ += ',';
          // -1 forbids a line break for indenting; random white space may still be put in.
          Space(flat ? -1 : depth + 1);
          Value(v.elements[i], depth + 1);
        }
        Space(flat || v.elements.empty() ? -1 : depth);
        out_ += ']';
        break;
      }
      case JsonValue::Object: {
        std::vector<size_t> order(v.fields.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Shuffles indices because the tree is const and is spelled again by other calls. It can
        // put faces before vertices or nodes before materials, which a reader must cope with.
        if (s_.shuffleFields) std::shuffle(order.begin(), order.end(), rng_);
        out_ += '{';
        for (size_t i = 0; i < order.size(); ++i) {
          if (i) out_ += ',';
          Space(depth + 1);
          const auto& [key, value] = v.fields[order[i]];
          out_ += SpellString(key, s_.escapeKeys, rng_);
          Space(-1);
          out_ += ':';
          Space(-1);
          Value(value, depth + 1);
        }
        Space(v.fields.empty() ? -1 : depth);
        out_ += '}';
        break;
      }
    }
  }
  std::string Take() { return std::move(out_); }

 private:
  // White space between tokens; depth >= 0 is a place where an indented text breaks its line.
  void Space(int depth) {
    if (s_.indent && depth >= 0) {
      out_ += '\n';
      out_ += std::string(static_cast<size_t>(depth) * 2, ' ');
    }
    if (s_.spaces > 0 && Chance(rng_, 0.3)) {
      static const char kSpace[] = {' ', '\t', '\n', '\r'};
      // The four characters JSON allows as white space. \n and \r move later tokens to other
      // lines, so the positions in errors are tested as well.
      for (int i = Pick(rng_, 1, s_.spaces); i > 0; --i) out_ += kSpace[Pick(rng_, 0, 3)];
    }
  }

  const Spelling& s_;
  Rng& rng_;
  std::string out_;
};

// value and parent point into the tree Collect walked, and hold only until one of its lists or
// objects is changed.
struct Place {
  JsonValue* value;
  JsonValue* parent;  // null for the root
  std::string path;
};

void Collect(JsonValue& v, JsonValue* parent, const std::string& path, std::vector<Place>& out) {
  out.push_back({&v, parent, path});
  if (v.kind == JsonValue::Array) {
    // Long lists: a few of their elements are enough.
    const size_t step = v.elements.size() > 64 ? v.elements.size() / 16 : 1;
    // From 65 elements on only some are visited: a list of 6000 goes in steps of 375, which gives
    // 16 places. Otherwise nearly every fault would fall inside a long list.
    for (size_t i = 0; i < v.elements.size(); i += step) {
      Collect(v.elements[i], &v, path + "/" + std::to_string(i), out);
    }
  } else if (v.kind == JsonValue::Object) {
    for (auto& [key, value] : v.fields) {
      std::string escaped;
      for (char c : key) escaped += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
      Collect(value, &v, path + "/" + escaped, out);
    }
  }
}

}  // namespace

JsonValue GenerateScene(std::mt19937_64& rng, const SceneShape& shape) {
  JsonValue scene = Obj();
  // Used for the key frames when the field is left out. The reader then takes the scene's own
  // ticks, and if those were higher it would refuse frames near the limit.
  int ticks = 160;
  if (Chance(rng, 0.5)) {
    ticks = Chance(rng, 0.2) ? INT32_MAX / 25000 : Pick(rng, 1, 1000);
    Put(scene, "ticksPerFrame", Num(ticks));
  }
  std::vector<std::string> materials;
  JsonValue list = Materials(rng, materials);
  if (!list.elements.empty() || Chance(rng, 0.5)) Put(scene, "materials", std::move(list));
  Builder builder{rng, shape, ticks, materials};
  JsonValue nodes = Arr();
  // Must come first, because the tests export the first top-level node, and it alone gets the long
  // lists.
  nodes.elements.push_back(builder.Node(true, 0, shape.longLists));
  while (builder.nodes < shape.maxNodes && Chance(rng, 0.5)) {
    nodes.elements.push_back(builder.Node(false, 0, false));
  }
  Put(scene, "nodes", std::move(nodes));
  return scene;
}

Spelling RandomSpelling(std::mt19937_64& rng) {
  Spelling s;
  s.shuffleFields = Chance(rng, 0.8);
  s.indent = Chance(rng, 0.4);
  s.spaces = Chance(rng, 0.3) ? Pick(rng, 1, 3) : 0;
  s.varyNumbers = Chance(rng, 0.6);
  s.escapeKeys = Chance(rng, 0.3);
  s.escapeStrings = Chance(rng, 0.3);
  return s;
}

std::string SpellJson(const JsonValue& value, const Spelling& spelling, std::mt19937_64& rng) {
  Speller speller(spelling, rng);
  speller.Value(value, 0);
  return speller.Take();
}

JsonValue WithOneFault(const JsonValue& value, std::mt19937_64& rng, std::string* path) {
  JsonValue copy = value;
  std::vector<Place> places;
  Collect(copy, nullptr, "", places);
  // Drawn evenly over the places and not over the bytes, so a short field is hit as often as a
  // large list.
  Place& at = places[static_cast<size_t>(Pick(rng, 0, static_cast<int>(places.size()) - 1))];
  JsonValue& v = *at.value;
  *path = at.path;
  switch (v.kind) {
    case JsonValue::Number:
      if (Chance(rng, 0.5)) {
        v = Num(1, 39);  // beyond a float, and beyond every integer field
      } else {
        v = Str("1");
      }
      break;
    case JsonValue::String:
    case JsonValue::Bool:
    case JsonValue::Null:
      // No field that takes a string, a boolean or null also takes a number.
      v = Num(Pick(rng, 0, 2));
      break;
    case JsonValue::Array:
      // An empty object is refused wherever a list is expected.
      v = Obj();
      break;
    case JsonValue::Object: {
      static const char* const kRequired[] = {"name",      "type",       "frame",
                                              "transform", "procedural", "classId"};
      // Only an element of a list with a frame field is a key.
      const bool isKey = at.parent && at.parent->kind == JsonValue::Array &&
                         std::any_of(v.fields.begin(), v.fields.end(),
                                     [](const auto& f) { return f.first == "frame"; });
      for (const char* required : kRequired) {
        // A key's transform is required; a node's is not.
        if (std::string(required) == "transform" && !isKey) continue;
        auto found = std::find_if(v.fields.begin(), v.fields.end(),
                                  [&](const auto& f) { return f.first == required; });
        if (found != v.fields.end() && Chance(rng, 0.5)) {
          // The path stays that of the object, since the reader reports a missing field at the
          // object that lacks it.
          v.fields.erase(found);
          return copy;
        }
      }
      // Reached when no field was taken out. No object of the format knows this name, and in maps
      // it is not a channel number, so the reader names the new field itself.
      Put(v, "bogus", Num(1));
      *path = at.path + "/bogus";
      break;
    }
  }
  return copy;
}

}  // namespace scenetest
