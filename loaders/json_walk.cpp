#include "loaders/json_walk.h"

#include <simdjson.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "loaders/json_long_list.h"
#include "loaders/json_number_list.h"
#include "loaders/json_pointer.h"
#include "loaders/plain_number.h"

namespace {

namespace od = simdjson::ondemand;

// The largest ticks per frame for which frame 25000 (the highest frame the panel offers) is
// still a tick count the host can hold.
constexpr int64_t kMaxTicksPerFrame = INT32_MAX / 25000;

[[noreturn]] void Fail(const std::string& path, std::string message) {
  throw ValueError{path, std::move(message)};
}

// Where a value is: a pointer, or element index of the array at a pointer. The pointer text of
// an element is made only for an error, so that a long list costs no text per element.
struct Place {
  Place(const std::string& at) : base(at) {}  // NOLINT: a pointer is a place
  Place(const std::string& array, size_t element) : base(array), index(element), isElement(true) {}
  std::string Path() const { return isElement ? ElementPointer(base, index) : base; }
  const std::string& base;
  size_t index = 0;
  bool isElement = false;
};

const char* KindOf(od::json_type type) {
  switch (type) {
    case od::json_type::null:
      return "null";
    case od::json_type::object:
      return "an object";
    case od::json_type::array:
      return "an array";
    case od::json_type::string:
      return "a string";
    case od::json_type::boolean:
      return "a boolean";
    case od::json_type::number:
      return "a number";
  }
  return "a value of another kind";
}

const char* KindOf(od::value& v) { return KindOf(v.type().value()); }

// The field of an object's iteration step (its value() is the field's value, not the field).
od::field TakeField(simdjson::simdjson_result<od::field>& item) {
  if (item.error()) throw simdjson::simdjson_error(item.error());
  return std::move(item).value_unsafe();
}

bool IsType(od::value& v, od::json_type type) { return v.type().value() == type; }

// A number as nlohmann-json reads one: an integer literal is unsigned when it has no sign and
// fits 64 bits, signed when it fits 64 bits with its sign, a floating value otherwise (so -0 is
// the integer 0).
struct Number {
  enum Kind { Unsigned, Signed, Float } kind = Unsigned;
  uint64_t u = 0;
  int64_t i = 0;
  double d = 0;
  double AsDouble() const {
    return kind == Unsigned ? static_cast<double>(u) : kind == Signed ? static_cast<double>(i) : d;
  }
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char* SkipDigits(const char* p, const char* e) {
  while (p < e && IsDigit(*p)) ++p;
  return p;
}

// Past the digits of a fraction or exponent that must have at least one.
const char* SkipRequiredDigits(const char* p, const char* e) {
  if (p == e || !IsDigit(*p)) throw NotForFastPass{};
  return SkipDigits(p, e);
}

// How a number token is written: its sign, its integer digits, and the end of its number.
struct NumberSyntax {
  const char* first;   // the token's start
  const char* digits;  // its integer digits
  const char* last;    // the end of the number (white space may follow)
  size_t integerDigits = 0;
  bool negative = false;
  bool integral = true;  // no fraction, no exponent
};

// The syntax of a number token; text that is no JSON number goes to the error pass.
NumberSyntax ScanNumberSyntax(std::string_view token) {
  const char* p = token.data();
  const char* const e = token.data() + token.size();
  NumberSyntax s;
  s.first = p;
  s.negative = p < e && *p == '-';
  if (s.negative) ++p;
  s.digits = p;
  if (p == e || !IsDigit(*p)) throw NotForFastPass{};
  p = *p == '0' ? p + 1 : SkipDigits(p, e);
  s.integerDigits = static_cast<size_t>(p - s.digits);
  if (p < e && *p == '.') {
    s.integral = false;
    p = SkipRequiredDigits(p + 1, e);
  }
  if (p < e && (*p == 'e' || *p == 'E')) {
    s.integral = false;
    ++p;
    if (p < e && (*p == '+' || *p == '-')) ++p;
    p = SkipRequiredDigits(p, e);
  }
  s.last = p;
  for (; p < e; ++p) {
    if (!IsSpace(*p)) throw NotForFastPass{};
  }
  return s;
}

// The integer of s when it fits 64 bits with its sign; false otherwise.
bool ConvertInteger(const NumberSyntax& s, Number* number) {
  if (s.integerDigits > 19) {
    return !s.negative && std::from_chars(s.first, s.last, number->u).ec == std::errc();
  }
  // Nineteen digits always fit 64 bits unsigned.
  uint64_t u = 0;
  for (const char* d = s.digits; d < s.last; ++d) u = u * 10 + static_cast<uint64_t>(*d - '0');
  if (!s.negative) {
    number->u = u;
    return true;
  }
  if (u > static_cast<uint64_t>(INT64_MAX) + 1) return false;
  number->kind = Number::Signed;
  number->i = u == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(u);
  return true;
}

// The number token of v (known to be a number); text that is no JSON number, or a value
// outside the range of a double, goes to the error pass.
Number ReadNumberToken(od::value& v) {
  const NumberSyntax s = ScanNumberSyntax(v.raw_json_token());
  Number number;
  if (s.integral && ConvertInteger(s, &number)) return number;
  number = Number{};
  number.kind = Number::Float;
  const auto [end, ec] = std::from_chars(s.first, s.last, number.d);
  if (end != s.last || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    throw NotForFastPass{};
  }
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as the nearest value, as strtod gives it; overflow is a syntax error.
    number.d = std::strtod(std::string(s.first, s.last).c_str(), nullptr);
  }
  if (!std::isfinite(number.d)) throw NotForFastPass{};
  return number;
}

// Leaves v unread without losing step with the text. The parser passes over an unread value by
// its brackets, and takes an unread string that a colon follows for a key: it would then go on
// one level off and take text for JSON that is none. A string is taken whole instead, so that
// what follows it is checked as the separator it must be.
void PassOver(od::value& v) {
  if (IsType(v, od::json_type::string)) (void)v.get_raw_json_string().value();
}

// ---- Reading values ----

// Reads array by SweepPlainList, first calling reserve(groups) with the number of groups when it
// has arrays inside. false, with array back at its start, when the list is not plain (or take
// stopped): it is then read value by value.
template <size_t Arity, class Reserve, class Take>
bool ReadPlainList(od::array& array, Reserve reserve, Take take) {
  const std::string_view text = array.raw_json().value();
  if constexpr (Arity > 1) {
    reserve(CountTriples(text));
  } else {
    (void)reserve;
  }
  if (SweepPlainList<Arity>(text, take)) return true;
  array.reset().value();
  return false;
}

// The fields of an object: which known ones it has (by index into the list it was checked
// against) and how each is spelt in the text, for looking it up again.
struct Fields {
  od::object object;
  std::vector<std::string_view> spelling;  // per known field; null data when absent
  std::optional<std::string> unknown;      // the first other name in byte order
  bool Has(size_t k) const { return spelling[k].data() != nullptr; }
};

// The key as written between its quotes (escapes as they stand).
std::string_view RawKey(od::field& field) {
  const char* start = field.key().raw();
  const char* p = start;
  while (*p != '"') p += *p == '\\' ? 2 : 1;
  return std::string_view(start, static_cast<size_t>(p - start));
}

std::string KnownList(std::initializer_list<const char*> known) {
  std::string list;
  for (const char* k : known) {
    if (!list.empty()) list += ", ";
    list += k;
  }
  return list;
}

// The members of object: where each of known is, and the first unknown name in byte order
// (as a sorted reading of the object meets them). A field given twice goes to the error pass.
Fields ScanFields(od::object object, std::initializer_list<const char*> known) {
  Fields fields{object, std::vector<std::string_view>(known.size()), {}};
  for (auto item : fields.object) {
    od::field field = TakeField(item);
    const std::string_view raw = RawKey(field);
    const std::string_view key = field.unescaped_key().value();
    PassOver(field.value());
    size_t k = 0;
    for (const char* name : known) {
      if (key == name) break;
      ++k;
    }
    if (k == known.size()) {
      if (!fields.unknown || key < *fields.unknown) fields.unknown = std::string(key);
      continue;
    }
    if (fields.Has(k)) throw NotForFastPass{};  // given twice
    fields.spelling[k] = raw;
  }
  fields.object.reset().value();
  return fields;
}

// Refuses an unknown member of fields (scanned against names): one not in names, or one of
// names whose bit in allowed is clear. known lists the fields for the message.
void RefuseUnknown(const Fields& fields, const std::string& path, const char* what,
                   std::initializer_list<const char*> names, uint32_t allowed,
                   std::initializer_list<const char*> known) {
  std::optional<std::string> unknown = fields.unknown;
  size_t k = 0;
  for (const char* name : names) {
    if (fields.Has(k) && !(allowed & (1u << k)) && (!unknown || name < *unknown)) unknown = name;
    ++k;
  }
  if (unknown) {
    Fail(MemberPointer(path, *unknown), "unknown field \"" + *unknown + "\" in " + what +
                                            " (known fields: " + KnownList(known) + ")");
  }
}

// Refuses the members of object that are not in known, and notes where the known ones are.
Fields CheckFields(od::object object, const std::string& path, const char* what,
                   std::initializer_list<const char*> known) {
  Fields fields = ScanFields(object, known);
  RefuseUnknown(fields, path, what, known, ~0u, known);
  return fields;
}

// The value of known field k, which the object has; valid until the next lookup in it.
od::value Get(Fields& fields, size_t k) {
  return fields.object.find_field_unordered(fields.spelling[k]).value();
}

std::string ReadText(od::value& v, const std::string& path, const char* what) {
  if (!IsType(v, od::json_type::string)) {
    Fail(path, std::string(what) + " must be a string, not " + KindOf(v));
  }
  const std::string_view text = v.get_string().value();
  // The host's texts end at their first NUL: a name with one inside would not be the same name
  // to the plug-in as to this loader.
  if (text.find('\0') != std::string::npos) {
    Fail(path, std::string(what) + " must not hold a NUL character");
  }
  return std::string(text);
}

// The integer at v from lo to hi, or the message that says why v is not one.
std::optional<std::string> TryInteger(od::value& v, const char* what, int64_t lo, uint64_t hi,
                                      int64_t* result) {
  double plain = 0;
  bool integral = false;
  if (ReadPlainNumber(v.raw_json_token(), &plain, &integral) && integral && plain >= 0 &&
      plain >= static_cast<double>(lo) && plain <= static_cast<double>(hi)) {
    // Below 2^53: exact, and so are the bounds it is compared with where it matters.
    *result = static_cast<int64_t>(plain);
    return std::nullopt;
  }
  auto range = [&] { return " from " + std::to_string(lo) + " to " + std::to_string(hi); };
  if (!IsType(v, od::json_type::number)) {
    return std::string(what) + " must be an integer" + range() + ", not " + KindOf(v);
  }
  const Number number = ReadNumberToken(v);
  switch (number.kind) {
    case Number::Unsigned:
      if (number.u > hi || (lo > 0 && number.u < static_cast<uint64_t>(lo))) break;
      *result = static_cast<int64_t>(number.u);
      return std::nullopt;
    case Number::Signed:
      if (number.i < lo || (number.i >= 0 && static_cast<uint64_t>(number.i) > hi)) break;
      *result = number.i;
      return std::nullopt;
    case Number::Float: {
      // An integral value written with a fraction or exponent (3.0, 1e2) is still that integer.
      const double d = number.d;
      if (d == std::floor(d) && d >= static_cast<double>(lo) && d <= static_cast<double>(hi)) {
        *result = static_cast<int64_t>(d);
        return std::nullopt;
      }
      break;
    }
  }
  return std::string(what) + " must be an integer" + range();
}

int64_t ReadInteger(od::value& v, const Place& place, const char* what, int64_t lo, uint64_t hi) {
  int64_t result = 0;
  if (auto message = TryInteger(v, what, lo, hi, &result)) Fail(place.Path(), std::move(*message));
  return result;
}

std::optional<std::string> TryFloat(od::value& v, const char* what, float* result) {
  double plain = 0;
  bool integral = false;
  if (ReadPlainNumber(v.raw_json_token(), &plain, &integral)) {
    // Fifteen digits are always inside a float's range.
    *result = static_cast<float>(plain);
    return std::nullopt;
  }
  if (!IsType(v, od::json_type::number)) {
    return std::string(what) + " must be a number, not " + KindOf(v);
  }
  const double d = ReadNumberToken(v).AsDouble();
  if (!(std::fabs(d) <= FLT_MAX))
    return std::string(what) + " is outside the range of a 32-bit float";
  *result = static_cast<float>(d);
  return std::nullopt;
}

float ReadFloat(od::value& v, const Place& place, const char* what) {
  float result = 0;
  if (auto message = TryFloat(v, what, &result)) Fail(place.Path(), std::move(*message));
  return result;
}

bool ReadBool(od::value& v, const std::string& path, const char* what) {
  if (!IsType(v, od::json_type::boolean)) {
    Fail(path, std::string(what) + " must be true or false, not " + KindOf(v));
  }
  return v.get_bool().value();
}

bool IsNull(od::value& v) { return IsType(v, od::json_type::null) && v.is_null().value(); }

od::array ExpectArray(od::value& v, const std::string& path, const char* what) {
  if (!IsType(v, od::json_type::array)) {
    Fail(path, std::string(what) + " must be an array, not " + KindOf(v));
  }
  return v.get_array().value();
}

void ExpectObject(od::value& v, const std::string& path, const char* what) {
  if (!IsType(v, od::json_type::object)) {
    Fail(path, std::string(what) + " must be an object, not " + KindOf(v));
  }
}

// Reads a short array of count elements with read(element, index): the size is checked before
// any element is, so a wrong size is reported first, then the first element at fault.
template <class ReadElement, class SizeMessage>
void ReadTuple(od::value& v, const Place& place, size_t count, SizeMessage sizeMessage,
               ReadElement read) {
  if (!IsType(v, od::json_type::array)) Fail(place.Path(), sizeMessage());
  od::array array = v.get_array().value();
  std::optional<std::pair<size_t, std::string>> first;
  size_t n = 0;
  for (auto item : array) {
    od::value element = item.value();
    if (n < count && !first) {
      if (auto message = read(element, n)) first.emplace(n, std::move(*message));
    }
    ++n;
  }
  if (n != count) Fail(place.Path(), sizeMessage());
  if (first) Fail(ElementPointer(place.Path(), first->first), std::move(first->second));
}

Point3 ReadPoint3(od::value& v, const Place& place, const char* what) {
  float c[3] = {};
  ReadTuple(
      v, place, 3, [what] { return std::string(what) + " must be an array of 3 numbers"; },
      [&](od::value& e, size_t k) { return TryFloat(e, "a coordinate", &c[k]); });
  return Point3(c[0], c[1], c[2]);
}

Matrix3 ReadMatrix(od::value& v, const std::string& path) {
  const char* kShape =
      "a transform must be an array of 4 rows of 3 numbers (X axis, Y axis, Z axis, "
      "translation)";
  if (!IsType(v, od::json_type::array)) Fail(path, kShape);
  od::array rows = v.get_array().value();
  if (rows.count_elements().value() != 4) Fail(path, kShape);
  Matrix3 m;
  int i = 0;
  for (auto item : rows) {
    od::value row = item.value();
    auto rowPath = [&] { return ElementPointer(path, static_cast<size_t>(i)); };
    if (!IsType(row, od::json_type::array)) Fail(rowPath(), "a transform row must be 3 numbers");
    od::array values = row.get_array().value();
    if (values.count_elements().value() != 3) Fail(rowPath(), "a transform row must be 3 numbers");
    int j = 0;
    for (auto cell : values) {
      od::value value = cell.value();
      if (auto message = TryFloat(value, "a transform value", &m.rows[i][j])) {
        Fail(ElementPointer(rowPath(), static_cast<size_t>(j)), std::move(*message));
      }
      ++j;
    }
    ++i;
  }
  return m;
}

Class_ID ReadClassId(od::value& v, const std::string& path) {
  uint32_t parts[2] = {};
  ReadTuple(
      v, path, 2,
      [] { return std::string("a class ID must be an array of 2 unsigned 32-bit integers"); },
      [&](od::value& e, size_t k) -> std::optional<std::string> {
        int64_t part = 0;
        auto message = TryInteger(e, "a class ID part", 0, UINT32_MAX, &part);
        parts[k] = static_cast<uint32_t>(part);
        return message;
      });
  return Class_ID(parts[0], parts[1]);
}

// Corner indices of one face: three integers below limit (the length of the list they index).
void ReadCorners(od::value& v, const Place& place, size_t limit, const char* listName,
                 uint32_t corners[3]) {
  ReadTuple(
      v, place, 3, [] { return std::string("a face must be an array of 3 indices"); },
      [&](od::value& e, size_t k) -> std::optional<std::string> {
        int64_t i = 0;
        if (auto message = TryInteger(e, "an index", 0, UINT32_MAX, &i)) return message;
        if (static_cast<uint64_t>(i) >= limit) {
          return "index " + std::to_string(i) + " is outside the " + std::to_string(limit) + " " +
                 listName;
        }
        corners[k] = static_cast<uint32_t>(i);
        return std::nullopt;
      });
}

std::vector<Point3> ReadPointList(od::value& v, const std::string& path, const char* what) {
  od::array array = ExpectArray(v, path, what);
  std::vector<Point3> points;
  if (ReadPlainList<3>(
          array, [&](size_t n) { points.reserve(n); },
          [&](const double* c, bool) {
            points.emplace_back(static_cast<float>(c[0]), static_cast<float>(c[1]),
                                static_cast<float>(c[2]));
            return true;
          })) {
    return points;
  }
  points.clear();
  size_t i = 0;
  for (auto item : array) {
    od::value element = item.value();
    points.push_back(ReadPoint3(element, Place(path, i++), "a point"));
  }
  return points;
}

// Reads each face of array v into faces[i] with set(i, corners), one per face.
template <class SetFace, class Reserve>
void ReadFaceList(od::value& v, const std::string& path, const char* what, size_t limit,
                  const char* listName, SetFace set, Reserve reserve) {
  od::array array = ExpectArray(v, path, what);
  size_t i = 0;
  if (ReadPlainList<3>(array, reserve, [&](const double* values, bool integral) {
        uint32_t corners[3] = {};
        if (!TakeCorners(values, integral, limit, corners)) return false;
        set(i++, corners);
        return true;
      })) {
    return;
  }
  i = 0;
  for (auto item : array) {
    od::value element = item.value();
    uint32_t corners[3] = {};
    ReadCorners(element, Place(path, i), limit, listName, corners);
    set(i++, corners);
  }
}

constexpr std::initializer_list<const char*> kMeshFields = {
    "type",    "vertices", "faces",   "smoothing",  "materialIds", "tverts",
    "tvFaces", "cverts",   "cvFaces", "renderable", "classId",     "modifiers"};

struct ObjectType {
  const char* name;
  sim::ObjectKind kind;
};
constexpr ObjectType kObjectTypes[] = {
    {"mesh", sim::ObjectKind::Mesh},     {"geometry", sim::ObjectKind::Geometry},
    {"camera", sim::ObjectKind::Camera}, {"light", sim::ObjectKind::Light},
    {"helper", sim::ObjectKind::Helper}, {"shape", sim::ObjectKind::Shape},
};

void ReadModifiers(od::value& v, const std::string& at, sim::Node& node) {
  od::array array = ExpectArray(v, at, "modifiers");
  size_t i = 0;
  for (auto item : array) {
    od::value mod = item.value();
    const std::string modPath = ElementPointer(at, i++);
    ExpectObject(mod, modPath, "a modifier");
    Fields fields =
        CheckFields(mod.get_object().value(), modPath, "a modifier", {"name", "classId"});
    if (!fields.Has(0)) Fail(modPath, "a modifier needs a \"name\"");
    if (!fields.Has(1)) Fail(modPath, "a modifier needs a \"classId\"");
    od::value nameValue = Get(fields, 0);
    std::string name = ReadText(nameValue, MemberPointer(modPath, "name"), "a modifier name");
    od::value classValue = Get(fields, 1);
    node.AddModifier(name, ReadClassId(classValue, MemberPointer(modPath, "classId")));
  }
}

// A cut list read as a document of its own, for lists that the sweep does not take.
struct ListDocument {
  ListDocument(std::string_view list, const char* readableEnd) {
    const simdjson::error_code allocated =
        parser.allocate(list.size(), std::min<size_t>(list.size() / 2 + 2, kMaxDepth));
    if (allocated == simdjson::MEMALLOC) throw std::bad_alloc();
    if (allocated != simdjson::SUCCESS) throw NotForFastPass{};
    doc = parser.iterate(list.data(), list.size(), static_cast<size_t>(readableEnd - list.data()))
              .value();
  }
  od::value Value() { return doc.get_value().value(); }
  od::parser parser;
  od::document doc;
};

// The scene's materials by name: nodes and multi-materials look them up once each.
using MaterialsByName = std::unordered_map<std::string, sim::Material*>;

sim::Material* FindMaterial(const MaterialsByName& materials, const std::string& name) {
  auto it = materials.find(name);
  return it == materials.end() ? nullptr : it->second;
}

// A material's sub-material names as read, resolved once every material is made; reading
// stopped at the first wrong entry, whose error waits its turn.
struct PendingSubs {
  std::string path;
  std::vector<std::optional<std::string>> names;  // nullopt: an empty slot (null)
  size_t count = 0;                               // the array's length
  std::optional<ValueError> error;                // at entry names.size(), or the array itself
};

void ReadMaps(od::value& v, const std::string& mapsPath, sim::Material& material) {
  ExpectObject(v, mapsPath, "maps");
  od::object maps = v.get_object().value();
  // Faults are reported for the first channel name in byte order, as a sorted reading of the
  // object meets them.
  std::optional<std::pair<std::string, ValueError>> first;
  uint32_t seen = 0;
  for (auto item : maps) {
    od::field field = TakeField(item);
    const std::string key(field.unescaped_key().value());
    const std::string mapPath = MemberPointer(mapsPath, key);
    int channel = -1;
    for (int c = 0; c < NUM_MAP_CHANNELS; ++c) {
      if (key == std::to_string(c)) channel = c;
    }
    try {
      if (channel < 0) Fail(mapPath, "\"" + key + "\" is not a map channel (\"0\" to \"11\")");
      if (seen & (1u << channel)) throw NotForFastPass{};
      seen |= 1u << channel;
      od::value map = field.value();
      if (IsType(map, od::json_type::string)) {
        material.Map(channel, ReadText(map, mapPath, "a bitmap path"));
      } else if (IsType(map, od::json_type::object)) {
        Fields fields =
            CheckFields(map.get_object().value(), mapPath, "a procedural map", {"procedural"});
        if (!fields.Has(0))
          Fail(mapPath, "a map must be a bitmap path or { \"procedural\": NAME }");
        od::value proc = Get(fields, 0);
        material.ProceduralMap(
            channel, ReadText(proc, MemberPointer(mapPath, "procedural"), "a procedural map name"));
      } else {
        Fail(mapPath, std::string("a map must be a bitmap path or { \"procedural\": NAME }, not ") +
                          KindOf(map));
      }
    } catch (ValueError& e) {
      if (!first || key < first->first) first.emplace(key, std::move(e));
    }
  }
  if (first) throw first->second;
}

PendingSubs ReadSubMaterialNames(od::value& v, const std::string& at) {
  PendingSubs subs;
  subs.path = at;
  try {
    od::array array = ExpectArray(v, at, "subMaterials");
    for (auto item : array) {
      od::value sub = item.value();
      const size_t k = subs.count++;
      if (subs.error) continue;
      if (IsNull(sub)) {
        subs.names.emplace_back();
        continue;
      }
      try {
        subs.names.emplace_back(ReadText(sub, ElementPointer(at, k), "a sub-material"));
      } catch (ValueError& e) {
        subs.error = std::move(e);
      }
    }
  } catch (ValueError& e) {
    subs.error = std::move(e);
    subs.count = 0;
  }
  return subs;
}

void ReadMaterials(od::value& v, const std::string& path, sim::Scene& scene,
                   MaterialsByName& byName) {
  od::array list = ExpectArray(v, path, "materials");
  // Every material first, so that a multi-material may name one listed after it.
  std::vector<std::pair<sim::Material*, PendingSubs>> made;
  size_t i = 0;
  for (auto item : list) {
    od::value m = item.value();
    const std::string at = ElementPointer(path, i++);
    ExpectObject(m, at, "a material");
    Fields fields =
        CheckFields(m.get_object().value(), at, "a material",
                    {"name", "diffuse", "transparency", "specularPower", "maps", "subMaterials"});
    if (!fields.Has(0)) Fail(at, "a material needs a \"name\"");
    od::value nameValue = Get(fields, 0);
    const std::string name = ReadText(nameValue, MemberPointer(at, "name"), "a material name");
    if (FindMaterial(byName, name)) {
      Fail(MemberPointer(at, "name"),
           "a second material named \"" + name + "\" (names must be unique)");
    }
    sim::Material& material = scene.AddMaterial(name);
    byName.emplace(name, &material);
    if (fields.Has(1)) {
      od::value d = Get(fields, 1);
      const Point3 c = ReadPoint3(d, MemberPointer(at, "diffuse"), "diffuse");
      material.Diffuse(c.x, c.y, c.z);
    }
    if (fields.Has(2)) {
      od::value t = Get(fields, 2);
      material.Transparency(ReadFloat(t, MemberPointer(at, "transparency"), "transparency"));
    }
    if (fields.Has(3)) {
      od::value s = Get(fields, 3);
      material.SpecularPower(ReadFloat(s, MemberPointer(at, "specularPower"), "specularPower"));
    }
    if (fields.Has(4)) {
      od::value maps = Get(fields, 4);
      ReadMaps(maps, MemberPointer(at, "maps"), material);
    }
    PendingSubs subs;
    if (fields.Has(5)) {
      od::value s = Get(fields, 5);
      subs = ReadSubMaterialNames(s, MemberPointer(at, "subMaterials"));
      subs.path = MemberPointer(at, "subMaterials");
    }
    made.emplace_back(&material, std::move(subs));
  }
  for (auto& [material, subs] : made) {
    if (subs.path.empty()) continue;
    if (subs.error && subs.count == 0 && subs.names.empty()) throw *subs.error;
    material->SubMaterialCount(static_cast<int>(subs.count));
    for (size_t k = 0; k < subs.names.size(); ++k) {
      if (!subs.names[k]) continue;
      sim::Material* sub = FindMaterial(byName, *subs.names[k]);
      if (!sub)
        Fail(ElementPointer(subs.path, k), "no material is named \"" + *subs.names[k] + "\"");
      material->SubMaterial(static_cast<int>(k), sub);
    }
    if (subs.error) throw *subs.error;
  }
}

enum NodeField : size_t { kName, kMaterial, kTransform, kKeys, kObjectOffset, kObject, kChildren };
constexpr std::initializer_list<const char*> kNodeFields = {
    "name", "material", "transform", "keys", "objectOffset", "object", "children"};

// The frames of keys read before the ticks per frame are known: held to the widest range then,
// and checked against the true one once it is known.
struct EarlyFrames {
  bool any = false;
  int64_t lowest = 0, highest = 0;
};

// early: null when the ticks per frame are known.
void ReadKeys(od::value& v, const std::string& at, const sim::Scene& scene, sim::Node& node,
              EarlyFrames* early = nullptr) {
  od::array keys = ExpectArray(v, at, "keys");
  if (keys.is_empty().value()) Fail(at, "keys must hold at least one key");
  const int64_t ticks = early ? 1 : scene.TicksPerFrame();
  int64_t previous = INT64_MIN;
  size_t i = 0;
  for (auto item : keys) {
    od::value key = item.value();
    const std::string keyPath = ElementPointer(at, i++);
    ExpectObject(key, keyPath, "a key");
    Fields fields = CheckFields(key.get_object().value(), keyPath, "a key", {"frame", "transform"});
    if (!fields.Has(0)) Fail(keyPath, "a key needs a \"frame\"");
    if (!fields.Has(1)) Fail(keyPath, "a key needs a \"transform\"");
    // A key's time (frame times ticks per frame) must be a tick count the host can hold.
    const int64_t limit = INT32_MAX / ticks;
    od::value frameValue = Get(fields, 0);
    const int64_t frame = ReadInteger(frameValue, MemberPointer(keyPath, "frame"), "a frame",
                                      -limit, static_cast<uint64_t>(limit));
    if (frame <= previous) {
      Fail(MemberPointer(keyPath, "frame"),
           "frame " + std::to_string(frame) + " does not follow the previous key's frame " +
               std::to_string(previous) + " (keys go in increasing frame order)");
    }
    previous = frame;
    if (early) {
      early->lowest = early->any ? std::min(early->lowest, frame) : frame;
      early->highest = early->any ? std::max(early->highest, frame) : frame;
      early->any = true;
    }
    od::value transform = Get(fields, 1);
    node.Key(static_cast<int>(frame), ReadMatrix(transform, MemberPointer(keyPath, "transform")));
  }
}

// The raw text of a value, for reading it later from a copy: as the original text has it, with
// any lists cut from the walked text in their place.
std::string RawValueText(od::value& v, const WalkedText* walked) {
  auto original = [walked](std::string_view raw) {
    return std::string(walked ? walked->Original(raw) : raw);
  };
  switch (v.type().value()) {
    case od::json_type::array:
      return original(v.get_array().value().raw_json().value());
    case od::json_type::object:
      return original(v.get_object().value().raw_json().value());
    default: {
      std::string raw(v.raw_json_token());
      PassOver(v);
      return raw;
    }
  }
}

// A value read again from a copy of its text, as the one element of an array.
struct CopiedValue {
  explicit CopiedValue(const std::string& raw) : text("[" + raw + "]") {
    doc = parser.iterate(text).value();
    array = doc.get_array().value();
    at = array.begin().value();
  }
  od::value Value() { return (*at).value(); }
  simdjson::padded_string text;
  od::parser parser;
  od::document doc;
  od::array array;
  od::array_iterator at;
};

// How the walk goes: in which order, over which text.
struct Walk {
  ReadingOrder order;
  const WalkedText* walked;  // null when no list was cut from the text
  bool InFieldOrder() const { return order == ReadingOrder::Fields; }
};

// The index of key in known, or known.size() when it is none of them.
size_t KnownField(std::string_view key, std::initializer_list<const char*> known) {
  size_t k = 0;
  for (const char* name : known) {
    if (key == name) break;
    ++k;
  }
  return k;
}

constexpr uint32_t Bit(size_t k) { return 1u << k; }

// The number lists of a mesh: vertices to cvFaces.
constexpr uint32_t kMeshOnly = Bit(kRenderable) - 1 - Bit(kType);

// An object being read, in either order: what is known of it so far.
struct ObjectReading {
  ObjectReading(const std::string& at, sim::Node& into, const Walk& how)
      : path(at), node(into), walk(how) {}
  const std::string& path;
  sim::Node& node;
  const Walk& walk;
  const ObjectType* found = nullptr;
  sim::SceneObject* obj = nullptr;
  Mesh* mesh = nullptr;
  uint32_t seen = 0, deferred = 0, read = 0;  // bits by MeshField
  uint32_t cut = 0;                           // the lists cut from the walked text
  std::string_view spelling[kModifiers + 1];  // of the fields looked up again
  MeshListTexts lists;                        // of the lists to sweep
};

// What field k needs read first, as bits of MeshField.
uint32_t FieldNeeds(size_t k) {
  switch (k) {
    case kFaces:
      return Bit(kVertices);
    case kSmoothing:
    case kMaterialIds:
      return Bit(kFaces);
    case kTvFaces:
      return Bit(kFaces) | Bit(kTverts);
    case kCvFaces:
      return Bit(kFaces) | Bit(kCverts);
    default:
      return 0;
  }
}

// A per-face list must have one entry per face.
void CheckPerFace(size_t count, const std::string& path, const char* what, size_t faceCount) {
  if (count != faceCount) {
    Fail(path, std::string(what) + " has " + std::to_string(count) + " entries for " +
                   std::to_string(faceCount) + " faces");
  }
}

// A per-face list, its length checked before any entry: read as a plain list (entries of Arity
// numbers) with setPlain(values, integral, i), which answers false for a value it does not take,
// or else entry by entry with set(element, i).
template <size_t Arity, class SetPlain, class SetEntry>
void ReadPerFace(od::value& v, const std::string& path, const char* what, size_t faceCount,
                 SetPlain setPlain, SetEntry set) {
  od::array array = ExpectArray(v, path, what);
  size_t i = 0;
  // Entries beyond the faces are only counted, for the message.
  if (ReadPlainList<Arity>(
          array, [](size_t) {},
          [&](const double* values, bool integral) {
            if (i >= faceCount) return ++i, true;
            return setPlain(values, integral, i++);
          })) {
    CheckPerFace(i, path, what, faceCount);
    return;
  }
  CheckPerFace(array.count_elements().value(), path, what, faceCount);
  i = 0;
  for (auto item : array) {
    od::value element = item.value();
    set(element, i++);
  }
}

// A per-face list of whole numbers up to most: the smoothing words or the material IDs.
template <class Set>
void ReadFaceWords(od::value& v, const std::string& at, const char* what, const char* entry,
                   size_t faceCount, uint32_t most, Set set) {
  ReadPerFace<1>(
      v, at, what, faceCount,
      [&](const double* word, bool integral, size_t i) {
        if (!integral || !(*word >= 0 && *word <= most)) return false;
        set(i, static_cast<uint32_t>(*word));
        return true;
      },
      [&](od::value& e, size_t i) {
        set(i, static_cast<uint32_t>(ReadInteger(e, Place(at, i), entry, 0, most)));
      });
}

// The texture or colour faces (texture: which), indices into their vertices.
void ReadChannelFaces(od::value& v, const std::string& at, Mesh& mesh, bool texture) {
  std::vector<TVFace>& faces = texture ? mesh.tvFace : mesh.vcFace;
  const size_t limit = (texture ? mesh.tVerts : mesh.vertCol).size();
  const char* vertsKey = texture ? "tverts" : "cverts";
  faces.resize(mesh.faces.size());
  ReadPerFace<3>(
      v, at, texture ? "tvFaces" : "cvFaces", mesh.faces.size(),
      [&](const double* corners, bool integral, size_t i) {
        return TakeCorners(corners, integral, limit, faces[i].t);
      },
      [&](od::value& e, size_t i) { ReadCorners(e, Place(at, i), limit, vertsKey, faces[i].t); });
}

void ReadMeshFaces(od::value& v, const std::string& at, Mesh& mesh) {
  ReadFaceList(
      v, at, "faces", mesh.verts.size(), "vertices",
      [&mesh](size_t i, const uint32_t corners[3]) {
        if (i == mesh.faces.size()) mesh.faces.emplace_back();
        for (int c = 0; c < 3; ++c) mesh.faces[i].v[c] = corners[c];
      },
      [&mesh](size_t n) { mesh.faces.reserve(n); });
}

// The object's type, which makes its object in the node.
void ReadObjectType(ObjectReading& r, od::value& v, const std::string& at) {
  const std::string type = ReadText(v, at, "an object type");
  for (const ObjectType& t : kObjectTypes) {
    if (type == t.name) r.found = &t;
  }
  if (!r.found) {
    Fail(at, "unknown object type \"" + type +
                 "\" (known: mesh, geometry, camera, light, helper, shape)");
  }
  r.obj = &r.node.SetObject(r.found->kind);
  r.mesh = &r.obj->GetMesh();
}

// Reads field k of the object: the one reading of each field of an object, in either order.
void ReadObjectField(ObjectReading& r, size_t k, od::value& v) {
  const std::string at = MemberPointer(r.path, *(kMeshFields.begin() + k));
  r.read |= Bit(k);
  if (k == kType) {
    ReadObjectType(r, v, at);
    return;
  }
  Mesh& mesh = *r.mesh;  // every object has one; only a mesh's is filled
  switch (k) {
    case kVertices:
      mesh.verts = ReadPointList(v, at, "vertices");
      break;
    case kFaces:
      ReadMeshFaces(v, at, mesh);
      break;
    case kSmoothing:
      ReadFaceWords(v, at, "smoothing", "a smoothing word", mesh.faces.size(), UINT32_MAX,
                    [&mesh](size_t i, uint32_t w) { mesh.faces[i].smGroup = w; });
      break;
    case kMaterialIds:
      ReadFaceWords(
          v, at, "materialIds", "a material ID", mesh.faces.size(), 65535,
          [&mesh](size_t i, uint32_t id) { mesh.faces[i].setMatID(static_cast<uint16_t>(id)); });
      break;
    case kTverts:
      mesh.tVerts = ReadPointList(v, at, "tverts");
      break;
    case kCverts:
      mesh.vertCol = ReadPointList(v, at, "cverts");
      break;
    case kTvFaces:
    case kCvFaces:
      ReadChannelFaces(v, at, mesh, k == kTvFaces);
      break;
    case kRenderable:
      r.obj->Renderable(ReadBool(v, at, "renderable"));
      break;
    case kClassId:
      r.obj->OverrideClassID(ReadClassId(v, at));
      break;
    case kModifiers:
      ReadModifiers(v, at, r.node);
      break;
  }
}

// Texture or colour vertices (vertsField) with their faces: both or neither.
void CheckChannelPair(const ObjectReading& r, size_t vertsField) {
  const size_t facesField = vertsField + 1;
  const char* vertsKey = *(kMeshFields.begin() + vertsField);
  const char* facesKey = *(kMeshFields.begin() + facesField);
  const bool hasVerts = r.seen & Bit(vertsField), hasFaces = r.seen & Bit(facesField);
  if (hasFaces && !hasVerts) {
    Fail(MemberPointer(r.path, facesKey), std::string(facesKey) + " is given without " + vertsKey);
  }
  if (hasVerts && !hasFaces) {
    Fail(MemberPointer(r.path, vertsKey), std::string(vertsKey) + " is given without " + facesKey);
  }
}

// Field order: notes the text of list field k (an array) for the sweep, in the original text when
// it was cut from the walked text.
void TakeListText(ObjectReading& r, size_t k, std::string_view raw, od::value& v) {
  r.spelling[k] = raw;
  r.lists.text[k] = v.get_array().value().raw_json().value();
  if (const CutList* c = r.walk.walked ? r.walk.walked->FindCut(r.lists.text[k]) : nullptr) {
    r.lists.text[k] = c->text;
    r.cut |= Bit(k);
  }
  r.lists.present |= Bit(k);
}

// Field order: each field read as soon as what it depends on (the vertices for the faces, the
// faces for the per-face lists) has been read, the others left for ReadDeferredFields; the lists
// passed over by their brackets and swept once the object is read. No field is passed over only
// to be found again. Faults are reported without their full message: the load reads again in
// checking order for it.
void TakeFieldsInOrder(ObjectReading& r, od::object& object) {
  for (auto item : object) {
    od::field field = TakeField(item);
    const std::string_view raw = RawKey(field);
    const size_t k = KnownField(field.unescaped_key().value(), kMeshFields);
    if (k == kMeshFields.size()) Fail(r.path, "unknown field");
    if (r.seen & Bit(k)) throw NotForFastPass{};  // given twice
    r.seen |= Bit(k);
    od::value& v = field.value();
    if (r.found && r.found->kind != sim::ObjectKind::Mesh && (kMeshOnly & Bit(k))) {
      Fail(r.path, "geometry in an object that is no mesh");
    }
    if ((kMeshOnly & Bit(k)) && IsType(v, od::json_type::array)) {
      TakeListText(r, k, raw, v);
    } else if (k == kType || (r.found && (r.read & FieldNeeds(k)) == FieldNeeds(k))) {
      ReadObjectField(r, k, v);
    } else {
      r.spelling[k] = raw;
      r.deferred |= Bit(k);
      PassOver(v);
    }
  }
  if (!r.found) Fail(r.path, "an object needs a type");
  if (r.found->kind != sim::ObjectKind::Mesh && (r.seen & kMeshOnly)) {
    Fail(r.path, "geometry in an object that is no mesh");
  }
  CheckChannelPair(r, kTverts);
  CheckChannelPair(r, kCverts);
  // Every list must be a plain one for the sweep; otherwise all are read value by value, in the
  // checking order with the fields that wait for them.
  if (r.lists.present != 0 &&
      ((r.seen & kMeshOnly) != r.lists.present || !SweepMeshLists(r.lists, *r.mesh))) {
    r.deferred |= r.lists.present;
  }
}

// Checking order: the type first, which decides which fields are known (all are found in one
// reading of the object); the rest is left for ReadDeferredFields.
void TakeFieldsForChecking(ObjectReading& r, Fields& fields) {
  if (!fields.Has(kType)) {
    Fail(r.path, "an object needs a \"type\" (mesh, geometry, camera, light, helper or shape)");
  }
  for (size_t k = 0; k < kMeshFields.size(); ++k) {
    if (!fields.Has(k)) continue;
    r.seen |= Bit(k);
    r.spelling[k] = fields.spelling[k];
  }
  od::value type = Get(fields, kType);
  ReadObjectField(r, kType, type);
  if (r.found->kind == sim::ObjectKind::Mesh) {
    RefuseUnknown(fields, r.path, "a mesh object", kMeshFields, ~0u, kMeshFields);
  } else {
    RefuseUnknown(
        fields, r.path,
        ("a " + std::string(r.found->name) + " object (only a mesh has geometry)").c_str(),
        kMeshFields, Bit(kType) | Bit(kRenderable) | Bit(kClassId) | Bit(kModifiers),
        {"type", "renderable", "classId", "modifiers"});
  }
  r.deferred = r.seen & ~Bit(kType);
}

// The fields left for later, in checking order, which reads every field after what it needs.
void ReadDeferredFields(ObjectReading& r, od::object& object) {
  if (r.deferred == 0) return;
  object.reset().value();
  for (size_t k = 0; k < kMeshFields.size(); ++k) {
    if (k == kTverts || k == kCverts) CheckChannelPair(r, k);
    if (!(r.deferred & Bit(k))) continue;
    if (r.cut & Bit(k)) {
      ListDocument list(r.lists.text[k], r.walk.walked->originalEnd);
      od::value value = list.Value();
      ReadObjectField(r, k, value);
      continue;
    }
    od::value value = object.find_field_unordered(r.spelling[k]).value();
    ReadObjectField(r, k, value);
  }
}

void ReadObject(od::value& v, const std::string& path, sim::Node& node, const Walk& walk) {
  ExpectObject(v, path, "an object");
  ObjectReading r(path, node, walk);
  od::object object = v.get_object().value();
  if (walk.InFieldOrder()) {
    TakeFieldsInOrder(r, object);
    ReadDeferredFields(r, object);
    return;
  }
  Fields fields = ScanFields(object, kMeshFields);
  TakeFieldsForChecking(r, fields);
  ReadDeferredFields(r, fields.object);
}

// What the reading of the node tree goes by.
struct TreeContext {
  sim::Scene& scene;
  const MaterialsByName& materials;
  const Walk& walk;
  EarlyFrames* early;  // where key frames wait for the ticks per frame; null when they are known
};

constexpr const char* kNodeNeedsName = "a node needs a \"name\"";

// A list of nodes, or a node, being read: the tree is read without recursion, so that a deep
// tree does not exhaust the stack.
struct TreeFrame {
  bool isList = false;
  // A list's: its elements, and how many have begun.
  od::array_iterator listAt, listEnd;
  const char* listName = nullptr;  // "/nodes" or "/children"
  size_t begun = 0;
  std::unique_ptr<CopiedValue> copy;  // the list, when it is read from a copy
  // A node's, read in field order: its fields as written.
  od::object_iterator fieldAt, fieldEnd;
  // A node's, read in checking order: its fields looked up by kNodeFields.
  od::object object;
  std::vector<std::string_view> spelling;
  size_t nextField = 0;
  sim::Node* parent = nullptr;  // a list's nodes' parent, or a node's
  sim::Node* node = nullptr;    // a node's, once its name is read
  uint32_t seen = 0;            // bits by NodeField
  bool hasObject = false;
  bool hasKeys = false;    // keys replace the transform, whichever is written first
  bool inElement = false;  // at the list element, or the node field, being read below
  std::vector<std::pair<size_t, std::string>> early;  // a node's fields before its name
};

TreeFrame ListFrame(od::array array, const char* listName, sim::Node* parent) {
  TreeFrame frame;
  frame.isList = true;
  frame.listAt = array.begin().value();
  frame.listEnd = array.end().value();
  frame.listName = listName;
  frame.parent = parent;
  return frame;
}

// A node's frame: in checking order its fields are checked before any is read, and its name
// first of all.
TreeFrame NodeFrame(od::object object, sim::Node* parent, const Walk& walk) {
  TreeFrame frame;
  frame.parent = parent;
  if (walk.InFieldOrder()) {
    frame.fieldAt = object.begin().value();
    frame.fieldEnd = object.end().value();
    return frame;
  }
  Fields fields = CheckFields(object, "", "a node", kNodeFields);
  if (!fields.Has(kName)) Fail("", kNodeNeedsName);
  frame.object = fields.object;
  frame.spelling = std::move(fields.spelling);
  return frame;
}

// The node's next field into *k and *v, in the walk's order; false after its last.
bool NextNodeField(TreeFrame& frame, const Walk& walk, size_t* k, od::value* v) {
  if (!walk.InFieldOrder()) {
    while (frame.nextField < kNodeFields.size() && !frame.spelling[frame.nextField].data()) {
      ++frame.nextField;
    }
    if (frame.nextField == kNodeFields.size()) return false;
    *k = frame.nextField++;
    *v = frame.object.find_field_unordered(frame.spelling[*k]).value();
    return true;
  }
  if (frame.inElement) {
    ++frame.fieldAt;
    frame.inElement = false;
  }
  if (!(frame.fieldAt != frame.fieldEnd)) return false;
  auto item = *frame.fieldAt;
  od::field field = TakeField(item);
  *k = KnownField(field.unescaped_key().value(), kNodeFields);
  if (*k == kNodeFields.size()) Fail("", "unknown field");
  frame.inElement = true;  // the next field follows this one
  *v = field.value();
  return true;
}

// Reads field k of the node (not its name or children): the one reading of each, in either
// order. Paths are relative to the node.
void ReadNodeField(TreeFrame& frame, size_t k, od::value& v, const TreeContext& c) {
  sim::Node& node = *frame.node;
  switch (k) {
    case kMaterial:
      if (!IsNull(v)) {
        const std::string name = ReadText(v, "/material", "a material name");
        sim::Material* material = FindMaterial(c.materials, name);
        if (!material) Fail("/material", "no material is named \"" + name + "\"");
        node.Material(material);
      }
      break;
    case kTransform: {
      const Matrix3 transform = ReadMatrix(v, "/transform");
      if (!frame.hasKeys) node.Transform(transform);
      break;
    }
    case kKeys:
      frame.hasKeys = true;
      ReadKeys(v, "/keys", c.scene, node, c.early);
      break;
    case kObjectOffset:
      node.ObjectOffset(ReadMatrix(v, "/objectOffset"));
      break;
    case kObject:
      if (!IsNull(v)) {
        frame.hasObject = true;
        ReadObject(v, "/object", node, c.walk);
      }
      break;
  }
}

// Makes the node of the top frame, named by v, and reads the fields written before its name
// from their copies; its children, when they came before, are read from theirs next.
void MakeNode(std::vector<TreeFrame>& stack, od::value& v, const TreeContext& c) {
  TreeFrame& top = stack.back();
  top.node = &c.scene.AddNode(ReadText(v, "/name", "a node name"), top.parent);
  std::unique_ptr<CopiedValue> children;
  for (auto& [earlyField, raw] : top.early) {
    if (earlyField == kChildren) {
      children = std::make_unique<CopiedValue>(raw);
      continue;
    }
    CopiedValue copy(raw);
    od::value value = copy.Value();
    ReadNodeField(top, earlyField, value, c);
  }
  top.early.clear();
  if (!children) return;
  od::value list = children->Value();
  TreeFrame frame = ListFrame(ExpectArray(list, "/children", "children"), "/children", top.node);
  frame.copy = std::move(children);
  stack.push_back(std::move(frame));  // invalidates top
}

// One step of the tree's reading: the next node of a list, or the next field of a node.
void StepNodeTree(std::vector<TreeFrame>& stack, const TreeContext& c) {
  TreeFrame& top = stack.back();
  if (top.isList) {
    if (top.inElement) {
      ++top.listAt;
      top.inElement = false;
    }
    if (!(top.listAt != top.listEnd)) {
      stack.pop_back();
      return;
    }
    od::value n = (*top.listAt).value();
    top.inElement = true;
    ++top.begun;
    ExpectObject(n, "", "a node");
    sim::Node* parent = top.parent;
    stack.push_back(NodeFrame(n.get_object().value(), parent, c.walk));  // invalidates top
    return;
  }
  size_t k = 0;
  od::value v;
  if (!NextNodeField(top, c.walk, &k, &v)) {
    if (top.node == nullptr) Fail("", kNodeNeedsName);
    if (!top.hasObject) top.node->Helper();
    stack.pop_back();
    return;
  }
  if (top.seen & Bit(k)) throw NotForFastPass{};  // given twice
  top.seen |= Bit(k);
  if (k == kName) {
    MakeNode(stack, v, c);
  } else if (top.node == nullptr) {
    // Fields written before the node's name wait, as copies, for the node.
    top.early.emplace_back(k, RawValueText(v, c.walk.walked));
  } else if (k == kChildren) {
    TreeFrame frame = ListFrame(ExpectArray(v, "/children", "children"), "/children", top.node);
    stack.push_back(std::move(frame));  // invalidates top
  } else {
    ReadNodeField(top, k, v, c);
  }
}

// The nodes of list and everything below them, depth first in document order. In field order
// each node's fields are read once and as they come, its children when they come: no node's
// subtree is passed over to find a field after it. Each node is read with paths relative to it;
// the node's own path is put in front only for an error, so that a deep tree costs no more than
// a wide one.
void ReadNodeTree(od::value& list, const TreeContext& c) {
  std::vector<TreeFrame> stack;
  stack.push_back(ListFrame(ExpectArray(list, "/nodes", "nodes"), "/nodes", nullptr));
  while (!stack.empty()) {
    try {
      StepNodeTree(stack, c);
    } catch (ValueError& e) {
      std::string path;
      for (const TreeFrame& f : stack) {
        if (f.isList) path += std::string(f.listName) + "/" + std::to_string(f.begun - 1);
      }
      e.path = path + e.path;
      throw;
    }
  }
}

enum SceneField : size_t { kTicksPerFrame, kMaterials, kNodes };
constexpr std::initializer_list<const char*> kSceneFields = {"ticksPerFrame", "materials", "nodes"};

// The scene object being read, in either order.
struct SceneReading {
  sim::Scene& scene;
  const Walk& walk;
  MaterialsByName materials;
  EarlyFrames early;
  bool ticksKnown = false;  // the ticks per frame are read, or will never be
};

// Reads field k of the scene object: the one reading of each, in either order.
void ReadSceneField(SceneReading& r, size_t k, od::value& v) {
  switch (k) {
    case kTicksPerFrame:
      r.scene.SetTicksPerFrame(static_cast<int>(
          ReadInteger(v, std::string("/ticksPerFrame"), "ticksPerFrame", 1, kMaxTicksPerFrame)));
      r.ticksKnown = true;
      break;
    case kMaterials:
      ReadMaterials(v, "/materials", r.scene, r.materials);
      break;
    case kNodes:
      ReadNodeTree(v, TreeContext{r.scene, r.materials, r.walk, r.ticksKnown ? nullptr : &r.early});
      break;
  }
}

// Field order: the node tree as it comes once the materials are read (before them, it waits for
// the end of the scene object), so that the tree is not passed over only to be found again. Key
// frames met before the ticks per frame are checked once the scene object is read.
void ReadSceneInFieldOrder(SceneReading& r, od::object& object) {
  uint32_t seen = 0;
  std::string_view nodesSpelling;
  for (auto item : object) {
    od::field field = TakeField(item);
    const std::string_view raw = RawKey(field);
    const size_t k = KnownField(field.unescaped_key().value(), kSceneFields);
    if (k == kSceneFields.size()) Fail("", "unknown field");
    if (seen & Bit(k)) throw NotForFastPass{};  // given twice
    seen |= Bit(k);
    if (k == kNodes && !(seen & Bit(kMaterials))) {
      nodesSpelling = raw;
      PassOver(field.value());
      continue;
    }
    ReadSceneField(r, k, field.value());
  }
  r.ticksKnown = true;
  const int64_t limit = INT32_MAX / r.scene.TicksPerFrame();
  if (r.early.any && (r.early.lowest < -limit || r.early.highest > limit)) {
    Fail("", "a frame too far");
  }
  if (!nodesSpelling.data()) return;
  object.reset().value();
  od::value nodes = object.find_field_unordered(nodesSpelling).value();
  ReadSceneField(r, kNodes, nodes);
  // On to the end of the scene object, so that the document's end can be checked there.
  const simdjson::error_code end = object.find_field("\x01").error();
  if (end != simdjson::NO_SUCH_FIELD) throw simdjson::simdjson_error(end);
}

void ReadScene(od::value& root, const Walk& walk, sim::Scene& scene) {
  ExpectObject(root, "", "a scene");
  SceneReading r{scene, walk, {}, {}};
  od::object object = root.get_object().value();
  if (walk.InFieldOrder()) {
    ReadSceneInFieldOrder(r, object);
    return;
  }
  Fields fields = CheckFields(object, "", "a scene", kSceneFields);
  r.ticksKnown = true;
  for (size_t k = 0; k < kSceneFields.size(); ++k) {
    if (!fields.Has(k)) continue;
    od::value v = Get(fields, k);
    ReadSceneField(r, k, v);
  }
  // On to the end of the scene object, past the fields after the last one read (a name that
  // no field of it has, since all are known), so that the document's end can be checked there.
  const simdjson::error_code end = fields.object.find_field("\x01").error();
  if (end != simdjson::NO_SUCH_FIELD) throw simdjson::simdjson_error(end);
}

}  // namespace

void WalkScene(const char* data, size_t size, size_t capacity, ReadingOrder order,
               sim::Scene& scene, const WalkedText* walked) {
  od::parser parser;
  // Every level of nesting takes at least two bytes ("[]"), so half the text's length bounds its
  // depth; beyond a million levels the text is refused as nested too deeply.
  const simdjson::error_code allocated =
      parser.allocate(size, std::min<size_t>(size / 2 + 2, kMaxDepth));
  if (allocated == simdjson::MEMALLOC) throw std::bad_alloc();
  if (allocated != simdjson::SUCCESS) throw NotForFastPass{};
  od::document doc = parser.iterate(data, size, capacity).value();
  // A document of one number, string, boolean or null has no value to walk: it is no scene.
  if (doc.is_scalar().value()) {
    Fail("", std::string("a scene must be an object, not ") + KindOf(doc.type().value()));
  }
  od::value root = doc.get_value().value();
  ReadScene(root, Walk{order, walked}, scene);
  // Text behind the document is a syntax error.
  if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS) throw NotForFastPass{};
}
