// The JSON scene loader. A fast pass walks the text with simdjson's on-demand parser and builds
// the scene straight from it, with the JSON pointer of every value at hand, so that each wrong
// value is reported at its place. Nothing is guessed: an unknown field is an error too, since a
// misspelt field would otherwise be dropped without a word.
//
// The fast pass is the only reading of a good file, so it checks all of the text: a value it
// leaves unread is passed over so that what follows it is checked (PassOver), every array or
// object it passes over by its brackets is read in full later, and the long lists of a mesh are
// swept from their text byte by byte (SweepPlainList), side by side on threads.
//
// Whenever the fast pass fails, a second, slower pass reads the whole text with nlohmann-json's
// event interface: a syntax error anywhere (with its line and column), and then a field given
// twice, come before any wrong value, whatever the order in which the fast pass met them.

#include "loaders/json_scene.h"

#include <simdjson.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "loaders/plain_number.h"
#include "loaders/scene_file.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

namespace od = simdjson::ondemand;

// The largest ticks per frame for which frame 25000 (the highest frame the panel offers) is
// still a tick count the host can hold.
constexpr int64_t kMaxTicksPerFrame = INT32_MAX / 25000;

// Beyond this many levels of nesting a text is refused as nested too deeply.
constexpr size_t kMaxDepth = size_t{1} << 20;

// A wrong value: the JSON pointer of the place and what is wrong there.
struct ValueError {
  std::string path;
  std::string message;
};

// The fast pass met something that only the second pass can place: text that is not JSON, or a
// field given twice.
struct NotForFastPass {};

[[noreturn]] void Fail(const std::string& path, std::string message) {
  throw ValueError{path, std::move(message)};
}

// The pointer of member key of the value at path (RFC 6901 escapes).
std::string Member(const std::string& path, std::string_view key) {
  std::string out = path;
  out += '/';
  for (char c : key) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Element(const std::string& path, size_t index) {
  return path + "/" + std::to_string(index);
}

// Where a value is: a pointer, or element index of the array at a pointer. The pointer text of
// an element is made only for an error, so that a long list costs no text per element.
struct Place {
  Place(const std::string& at) : base(at) {}  // NOLINT: a pointer is a place
  Place(const std::string& array, size_t element) : base(array), index(element), isElement(true) {}
  std::string Path() const { return isElement ? Element(base, index) : base; }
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

// The number token of v (known to be a number); text that is no JSON number, or a value
// outside the range of a double, goes to the second pass.
Number ReadNumberToken(od::value& v) {
  const std::string_view token = v.raw_json_token();
  const char* p = token.data();
  const char* const e = token.data() + token.size();
  const char* const first = p;
  const bool negative = p < e && *p == '-';
  if (negative) ++p;
  const char* const digits = p;
  if (p < e && *p == '0') {
    ++p;
  } else if (p < e && IsDigit(*p)) {
    while (p < e && IsDigit(*p)) ++p;
  } else {
    throw NotForFastPass{};
  }
  const size_t integerDigits = static_cast<size_t>(p - digits);
  bool integral = true;
  if (p < e && *p == '.') {
    integral = false;
    ++p;
    if (p == e || !IsDigit(*p)) throw NotForFastPass{};
    while (p < e && IsDigit(*p)) ++p;
  }
  if (p < e && (*p == 'e' || *p == 'E')) {
    integral = false;
    ++p;
    if (p < e && (*p == '+' || *p == '-')) ++p;
    if (p == e || !IsDigit(*p)) throw NotForFastPass{};
    while (p < e && IsDigit(*p)) ++p;
  }
  const char* const last = p;
  for (; p < e; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') throw NotForFastPass{};
  }
  Number number;
  if (integral && integerDigits <= 19) {
    // Nineteen digits always fit 64 bits unsigned.
    uint64_t u = 0;
    for (const char* d = digits; d < last; ++d) u = u * 10 + static_cast<uint64_t>(*d - '0');
    if (!negative) {
      number.u = u;
      return number;
    }
    if (u <= static_cast<uint64_t>(INT64_MAX) + 1) {
      number.kind = Number::Signed;
      number.i = u == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(u);
      return number;
    }
  } else if (integral && !negative && std::from_chars(first, last, number.u).ec == std::errc()) {
    return number;
  }
  number.kind = Number::Float;
  const auto [end, ec] = std::from_chars(first, last, number.d);
  if (end != last || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    throw NotForFastPass{};
  }
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as the nearest value, as strtod gives it; overflow is a syntax error.
    number.d = std::strtod(std::string(first, last).c_str(), nullptr);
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

// ---- Lists of plain numbers ----
// The long lists of a mesh are read from their text in one sweep when they have the plain form
// [n, ...] or [[n, n, n], ...] (plain numbers as ReadPlainNumber reads them, JSON white space
// between tokens): the parser has passed over the list by its brackets, and the sweep checks
// every byte of it. Anything else in a list, right or wrong, has it read again value by value.

const char* SkipSpace(const char* p, const char* e) {
  while (p < e && IsSpace(*p)) ++p;
  return p;
}

// Sweeps text, a whole array with the white space behind it, when it is a list of plain numbers
// in groups of arity (1: bare numbers; 3: arrays of three), calling take(values, integral) for
// each group in order; take answers false to stop. true when the whole text was swept.
template <size_t Arity, class Take>
bool SweepPlainList(std::string_view text, Take take) {
  const char* p = text.data();
  const char* const e = p + text.size();
  if (p == e || *p != '[') return false;
  p = SkipSpace(p + 1, e);
  if (p < e && *p == ']') return SkipSpace(p + 1, e) == e;
  for (;;) {
    double values[Arity];
    bool integral = true;
    if constexpr (Arity > 1) {
      if (p == e || *p != '[') return false;
      p = SkipSpace(p + 1, e);
    }
    for (size_t k = 0; k < Arity; ++k) {
      bool whole = false;
      p = ScanPlainNumber(p, e, &values[k], &whole);
      // The number ends at white space or a separator: an exponent or any other byte behind
      // it is not plain.
      if (!p || (p < e && !IsSpace(*p) && *p != ',' && *p != ']')) return false;
      integral = integral && whole;
      p = SkipSpace(p, e);
      if (k + 1 < Arity) {
        if (p == e || *p != ',') return false;
        p = SkipSpace(p + 1, e);
      }
    }
    if constexpr (Arity > 1) {
      if (p == e || *p != ']') return false;
      p = SkipSpace(p + 1, e);
    }
    if (!take(values, integral)) return false;
    if (p < e && *p == ',') {
      p = SkipSpace(p + 1, e);
      continue;
    }
    if (p < e && *p == ']') return SkipSpace(p + 1, e) == e;
    return false;
  }
}

// Reads array by SweepPlainList, first calling reserve(groups) with the number of groups when it
// has arrays inside. false, with array back at its start, when the list is not plain (or take
// stopped): it is then read value by value.
template <size_t Arity, class Reserve, class Take>
bool ReadPlainList(od::array& array, Reserve reserve, Take take) {
  const std::string_view text = array.raw_json().value();
  if constexpr (Arity > 1) {
    const size_t opening = static_cast<size_t>(std::count(text.begin(), text.end(), '['));
    reserve(opening > 0 ? opening - 1 : 0);
  } else {
    (void)reserve;
  }
  if (SweepPlainList<Arity>(text, take)) return true;
  array.reset().value();
  return false;
}

// An index read by the sweep: a whole number below limit.
bool TakeIndex(double value, size_t limit, uint32_t* index) {
  if (!(value >= 0 && value < static_cast<double>(limit))) return false;
  *index = static_cast<uint32_t>(value);
  return true;
}

bool TakeCorners(const double* values, bool integral, size_t limit, uint32_t corners[3]) {
  return integral && TakeIndex(values[0], limit, &corners[0]) &&
         TakeIndex(values[1], limit, &corners[1]) && TakeIndex(values[2], limit, &corners[2]);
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
// (as a sorted reading of the object meets them). A field given twice goes to the second pass.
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
    Fail(Member(path, *unknown), "unknown field \"" + *unknown + "\" in " + what +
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
  if (first) Fail(Element(place.Path(), first->first), std::move(first->second));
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
    auto rowPath = [&] { return Element(path, static_cast<size_t>(i)); };
    if (!IsType(row, od::json_type::array)) Fail(rowPath(), "a transform row must be 3 numbers");
    od::array values = row.get_array().value();
    if (values.count_elements().value() != 3) Fail(rowPath(), "a transform row must be 3 numbers");
    int j = 0;
    for (auto cell : values) {
      od::value value = cell.value();
      if (auto message = TryFloat(value, "a transform value", &m.rows[i][j])) {
        Fail(Element(rowPath(), static_cast<size_t>(j)), std::move(*message));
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

// A per-face list must have one entry per face.
od::array ExpectPerFace(od::value& v, const std::string& path, const char* what, size_t faceCount) {
  od::array array = ExpectArray(v, path, what);
  const size_t count = array.count_elements().value();
  if (count != faceCount) {
    Fail(path, std::string(what) + " has " + std::to_string(count) + " entries for " +
                   std::to_string(faceCount) + " faces");
  }
  return array;
}

enum MeshField : size_t {
  kType,
  kVertices,
  kFaces,
  kSmoothing,
  kMaterialIds,
  kTverts,
  kTvFaces,
  kCverts,
  kCvFaces,
  kRenderable,
  kClassId,
  kModifiers,
};
constexpr std::initializer_list<const char*> kMeshFields = {
    "type",    "vertices", "faces",   "smoothing",  "materialIds", "tverts",
    "tvFaces", "cverts",   "cvFaces", "renderable", "classId",     "modifiers"};

// Texture or colour vertices with their faces: both or neither.
void ReadCornerChannel(Fields& object, const std::string& path, size_t vertsField,
                       size_t facesField, const char* vertsKey, const char* facesKey,
                       size_t faceCount, std::vector<Point3>& verts, std::vector<TVFace>& faces) {
  const bool hasVerts = object.Has(vertsField), hasFaces = object.Has(facesField);
  if (!hasVerts && !hasFaces) return;
  if (!hasVerts) {
    Fail(Member(path, facesKey), std::string(facesKey) + " is given without " + vertsKey);
  }
  if (!hasFaces) {
    Fail(Member(path, vertsKey), std::string(vertsKey) + " is given without " + facesKey);
  }
  {
    od::value v = Get(object, vertsField);
    verts = ReadPointList(v, Member(path, vertsKey), vertsKey);
  }
  const std::string facesPath = Member(path, facesKey);
  od::value v = Get(object, facesField);
  od::array array = ExpectPerFace(v, facesPath, facesKey, faceCount);
  faces.resize(faceCount);
  size_t i = 0;
  for (auto item : array) {
    od::value element = item.value();
    ReadCorners(element, Place(facesPath, i), verts.size(), vertsKey, faces[i].t);
    ++i;
  }
}

void ReadMesh(Fields& object, const std::string& path, Mesh& mesh) {
  if (object.Has(kVertices)) {
    od::value v = Get(object, kVertices);
    mesh.verts = ReadPointList(v, Member(path, "vertices"), "vertices");
  }
  if (object.Has(kFaces)) {
    od::value v = Get(object, kFaces);
    ReadFaceList(
        v, Member(path, "faces"), "faces", mesh.verts.size(), "vertices",
        [&mesh](size_t i, const uint32_t corners[3]) {
          if (i == mesh.faces.size()) mesh.faces.emplace_back();
          for (int k = 0; k < 3; ++k) mesh.faces[i].v[k] = corners[k];
        },
        [&mesh](size_t n) { mesh.faces.reserve(n); });
  }
  const size_t faceCount = mesh.faces.size();
  if (object.Has(kSmoothing)) {
    const std::string at = Member(path, "smoothing");
    od::value v = Get(object, kSmoothing);
    od::array array = ExpectPerFace(v, at, "smoothing", faceCount);
    size_t i = 0;
    for (auto item : array) {
      od::value element = item.value();
      mesh.faces[i].smGroup = static_cast<uint32_t>(
          ReadInteger(element, Place(at, i), "a smoothing word", 0, UINT32_MAX));
      ++i;
    }
  }
  if (object.Has(kMaterialIds)) {
    const std::string at = Member(path, "materialIds");
    od::value v = Get(object, kMaterialIds);
    od::array array = ExpectPerFace(v, at, "materialIds", faceCount);
    size_t i = 0;
    for (auto item : array) {
      od::value element = item.value();
      mesh.faces[i].setMatID(
          static_cast<uint16_t>(ReadInteger(element, Place(at, i), "a material ID", 0, 65535)));
      ++i;
    }
  }
  ReadCornerChannel(object, path, kTverts, kTvFaces, "tverts", "tvFaces", faceCount, mesh.tVerts,
                    mesh.tvFace);
  ReadCornerChannel(object, path, kCverts, kCvFaces, "cverts", "cvFaces", faceCount, mesh.vertCol,
                    mesh.vcFace);
}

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
    const std::string modPath = Element(at, i++);
    ExpectObject(mod, modPath, "a modifier");
    Fields fields =
        CheckFields(mod.get_object().value(), modPath, "a modifier", {"name", "classId"});
    if (!fields.Has(0)) Fail(modPath, "a modifier needs a \"name\"");
    if (!fields.Has(1)) Fail(modPath, "a modifier needs a \"classId\"");
    od::value nameValue = Get(fields, 0);
    std::string name = ReadText(nameValue, Member(modPath, "name"), "a modifier name");
    od::value classValue = Get(fields, 1);
    node.AddModifier(name, ReadClassId(classValue, Member(modPath, "classId")));
  }
}

// A per-face list read straight into the faces, its length checked at the end: a plain list
// (entries of Arity numbers) with setPlain(values, integral, i), which answers false for a value
// it does not take; any other with set(element, i).
template <size_t Arity, class SetPlain, class SetEntry>
void ReadPerFaceInOrder(od::value& v, const std::string& path, const char* what, size_t faceCount,
                        SetPlain setPlain, SetEntry set) {
  od::array array = ExpectArray(v, path, what);
  size_t i = 0;
  if (ReadPlainList<Arity>(
          array, [](size_t) {},
          [&](const double* values, bool integral) {
            return i < faceCount && setPlain(values, integral, i++);
          })) {
    if (i == faceCount) return;
    array.reset().value();
  }
  i = 0;
  for (auto item : array) {
    od::value element = item.value();
    if (i >= faceCount) Fail(path, std::string(what) + " has more entries than faces");
    set(element, i++);
  }
  if (i != faceCount) Fail(path, std::string(what) + " has fewer entries than faces");
}

// Backs the bytes at data, about to be written whole, with memory at once and in large pages
// where the system offers them: one call instead of a fault per page. Only a hint: nothing
// changes where it is not taken.
void BackWithMemory(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kPage = 4096, kLargePage = uintptr_t{2} << 20;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data), end = begin + bytes;
  const uintptr_t largeBegin = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t largeEnd = end & ~(kLargePage - 1);
  if (largeBegin < largeEnd) {
    (void)madvise(reinterpret_cast<void*>(largeBegin), largeEnd - largeBegin, MADV_HUGEPAGE);
  }
  const uintptr_t pageBegin = (begin + kPage - 1) & ~(kPage - 1), pageEnd = end & ~(kPage - 1);
  if (pageBegin < pageEnd) {
    (void)madvise(reinterpret_cast<void*>(pageBegin), pageEnd - pageBegin, MADV_POPULATE_WRITE);
  }
#else
  (void)data;
  (void)bytes;
#endif
}

template <class T>
void ReserveBacked(std::vector<T>& v, size_t count) {
  v.reserve(count);
  BackWithMemory(v.data(), count * sizeof(T));
}

// The text of each list field of a mesh (vertices to cvFaces, by MeshField), for sweeping.
struct MeshListTexts {
  std::string_view text[kCvFaces + 1];
  uint32_t present = 0;  // bits by MeshField
  bool Has(size_t k) const { return present & (1u << k); }
};

// How many times byte c stands in text, eight bytes at a time.
size_t CountByte(std::string_view text, char c) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kLow = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  size_t count = 0, i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    const uint64_t x = word ^ pattern;  // a zero byte where c stands
    count += static_cast<size_t>(__builtin_popcountll(~(((x & kLow) + kLow) | x | kLow)));
  }
  for (; i < text.size(); ++i) count += text[i] == c;
  return count;
}

// The groups of three in a plain list of them: the arrays inside it.
size_t CountTriples(std::string_view text) {
  const size_t opening = CountByte(text, '[');
  return opening > 0 ? opening - 1 : 0;
}

// Sweeps a plain list of points into points, sized from its text first.
bool SweepPoints(std::string_view text, std::vector<Point3>& points) {
  const size_t count = CountTriples(text);
  ReserveBacked(points, count);
  return SweepPlainList<3>(text,
                           [&](const double* c, bool) {
                             if (points.size() == count) return false;
                             points.emplace_back(static_cast<float>(c[0]), static_cast<float>(c[1]),
                                                 static_cast<float>(c[2]));
                             return true;
                           }) &&
         points.size() == count;
}

// Sweeps a plain list of count corner triples into set(i, corners); *most becomes the highest
// index met, to be checked against the list it indexes once that is read.
template <class Set>
bool SweepCorners(std::string_view text, size_t count, uint32_t* most, Set set) {
  size_t i = 0;
  uint32_t highest = 0;
  const bool plain = SweepPlainList<3>(text, [&](const double* c, bool integral) {
    uint32_t corners[3] = {};
    if (i == count || !TakeCorners(c, integral, size_t{UINT32_MAX} + 1, corners)) return false;
    highest = std::max(highest, std::max(corners[0], std::max(corners[1], corners[2])));
    set(i++, corners);
    return true;
  });
  *most = highest;
  return plain && i == count;
}

// Sweeps a plain per-face list of count whole numbers up to most into set(i, value).
template <class Set>
bool SweepWords(std::string_view text, size_t count, double most, Set set) {
  size_t i = 0;
  return SweepPlainList<1>(text,
                           [&](const double* word, bool integral) {
                             if (i == count || !integral || !(*word >= 0 && *word <= most)) {
                               return false;
                             }
                             set(i++, *word);
                             return true;
                           }) &&
         i == count;
}

// Sweeps every list of lists into mesh, side by side on threads when they are long. Each sweep
// writes only what is its own: its own vector, or its own fields of the faces (corners,
// smoothing word, material ID), which are sized before any sweep starts; what one list says of
// another (indices in range) is checked once all are done. true when every list was plain and
// fits the others; otherwise the mesh's lists are left empty, to be read value by value.
bool SweepMeshLists(const MeshListTexts& lists, Mesh& mesh) {
  const size_t faceCount = lists.Has(kFaces) ? CountTriples(lists.text[kFaces]) : 0;
  ReserveBacked(mesh.faces, faceCount);
  mesh.faces.resize(faceCount);
  Face* const faces = mesh.faces.data();
  uint32_t most[3] = {};  // the highest vertex, texture vertex and colour vertex index
  std::vector<std::function<bool()>> sweeps;
  if (lists.Has(kFaces)) {
    sweeps.push_back([&] {
      return SweepCorners(
          lists.text[kFaces], faceCount, &most[0],
          [faces](size_t i, const uint32_t* c) { std::copy(c, c + 3, faces[i].v); });
    });
  }
  if (lists.Has(kVertices)) {
    sweeps.push_back([&] { return SweepPoints(lists.text[kVertices], mesh.verts); });
  }
  if (lists.Has(kSmoothing)) {
    sweeps.push_back([&] {
      return SweepWords(lists.text[kSmoothing], faceCount, UINT32_MAX, [faces](size_t i, double w) {
        faces[i].smGroup = static_cast<uint32_t>(w);
      });
    });
  }
  if (lists.Has(kMaterialIds)) {
    sweeps.push_back([&] {
      return SweepWords(lists.text[kMaterialIds], faceCount, 65535, [faces](size_t i, double id) {
        faces[i].setMatID(static_cast<uint16_t>(id));
      });
    });
  }
  struct Channel {
    size_t verts, faces;
    std::vector<Point3>& points;
    std::vector<TVFace>& corners;
    uint32_t& most;
  };
  const Channel channels[] = {{kTverts, kTvFaces, mesh.tVerts, mesh.tvFace, most[1]},
                              {kCverts, kCvFaces, mesh.vertCol, mesh.vcFace, most[2]}};
  for (const Channel& c : channels) {
    if (!lists.Has(c.verts) || !lists.Has(c.faces)) continue;
    sweeps.push_back([&] { return SweepPoints(lists.text[c.verts], c.points); });
    sweeps.push_back([&] {
      ReserveBacked(c.corners, faceCount);
      c.corners.resize(faceCount);
      TVFace* const out = c.corners.data();
      return SweepCorners(lists.text[c.faces], faceCount, &c.most,
                          [out](size_t i, const uint32_t* t) { std::copy(t, t + 3, out[i].t); });
    });
  }
  size_t length = 0;
  for (size_t k = kVertices; k <= kCvFaces; ++k) {
    if (lists.Has(k)) length += lists.text[k].size();
  }
  // A short mesh is swept in line, where starting threads would cost more than it saves.
  std::vector<char> swept(sweeps.size(), 0);
  constexpr size_t kLongText = size_t{1} << 20;
  const size_t threads =
      length < kLongText || sweeps.empty()
          ? 0
          : std::min<size_t>(sweeps.size() - 1, std::thread::hardware_concurrency());
  // What a sweep on a thread throws (memory running out) is thrown here once all are done.
  std::vector<std::exception_ptr> thrown(sweeps.size());
  auto run = [&sweeps, &swept, &thrown](size_t t) {
    try {
      swept[t] = sweeps[t]() ? 1 : 0;
    } catch (...) {
      thrown[t] = std::current_exception();
    }
  };
  std::vector<std::thread> running;
  running.reserve(threads);
  for (size_t t = 1; t <= threads; ++t) {
    // A thread the system will not start (no memory for its stack) leaves its sweep to this one.
    try {
      running.emplace_back(run, t);
    } catch (const std::exception&) {
      run(t);
    }
  }
  for (size_t t = threads + 1; t < sweeps.size(); ++t) run(t);
  if (!sweeps.empty()) run(0);
  for (std::thread& thread : running) thread.join();
  for (const std::exception_ptr& e : thrown) {
    if (e) std::rethrow_exception(e);
  }
  auto inRange = [](size_t count, uint32_t highest, size_t limit) {
    return count == 0 || highest < limit;
  };
  if (std::all_of(swept.begin(), swept.end(), [](char ok) { return ok != 0; }) &&
      inRange(mesh.faces.size(), most[0], mesh.verts.size()) &&
      inRange(mesh.tvFace.size(), most[1], mesh.tVerts.size()) &&
      inRange(mesh.vcFace.size(), most[2], mesh.vertCol.size())) {
    return true;
  }
  mesh.verts.clear();
  mesh.faces.clear();
  mesh.tVerts.clear();
  mesh.tvFace.clear();
  mesh.vertCol.clear();
  mesh.vcFace.clear();
  return false;
}

// ---- The walked text ----
// The parser indexes every token of the text it walks, four bytes a token: for a large mesh the
// index of its long lists outweighs the text itself. The walk therefore goes over a copy of the
// text with the inside of each long list of plain numbers cut out ("[]" stands in its place),
// and the lists are swept from the original text. The sweep checks every byte of a list it
// takes; a list it does not take is read as a document of its own.

// A list cut from the walked text: where its "[]" stands there, and its whole text.
struct CutList {
  size_t at;              // offset of the '[' in the walked text
  std::string_view text;  // the whole list, '[' to ']', in the original text
};

struct WalkedText {
  std::string_view text;              // what the walk reads: the original, or buffer
  size_t capacity = 0;                // readable bytes from text.data() on
  const char* original = nullptr;     // the original text
  const char* originalEnd = nullptr;  // the end of the original's readable bytes
  std::vector<CutList> cuts;          // in text order
  std::unique_ptr<char[]> buffer;

  // The original text of list, an array of the walked text, when it was cut; null otherwise.
  const CutList* FindCut(std::string_view list) const {
    if (cuts.empty() || list.data() < text.data() || list.data() >= text.data() + text.size()) {
      return nullptr;
    }
    const size_t at = static_cast<size_t>(list.data() - text.data());
    auto it = std::lower_bound(cuts.begin(), cuts.end(), at,
                               [](const CutList& c, size_t a) { return c.at < a; });
    return it != cuts.end() && it->at == at ? &*it : nullptr;
  }

  // The original text of value, a stretch of the walked text (or of another, which is its own).
  std::string_view Original(std::string_view value) const {
    if (cuts.empty() || value.data() < text.data() || value.data() > text.data() + text.size()) {
      return value;
    }
    const size_t begin = static_cast<size_t>(value.data() - text.data());
    const char* first = OriginalAt(begin);
    return std::string_view(first, static_cast<size_t>(OriginalAt(begin + value.size()) - first));
  }

 private:
  // The original byte that offset of the walked text stands for (its end for the end).
  const char* OriginalAt(size_t offset) const {
    auto it = std::lower_bound(cuts.begin(), cuts.end(), offset,
                               [](const CutList& c, size_t a) { return c.at < a; });
    if (it == cuts.begin()) return original + offset;  // the walked text begins as the original
    const CutList& c = *(it - 1);
    // Past the '[' of the cut before: its ']' is the last byte of its list.
    if (offset == c.at + 1) return c.text.data() + c.text.size() - 1;
    return c.text.data() + c.text.size() + (offset - c.at - 2);
  }
};

// Lists shorter than this are walked as they stand: cutting them saves little. A build may set
// it lower, so that tests and fuzz runs on small texts take the cut way too.
#if defined(ORVELLE_JSON_LONG_LIST)
constexpr size_t kLongList = ORVELLE_JSON_LONG_LIST;
#else
constexpr size_t kLongList = size_t{64} << 10;
#endif

// The fields whose long lists are cut: the lists of a mesh.
constexpr std::string_view kListKeys[] = {"vertices", "faces",   "smoothing", "materialIds",
                                          "tverts",   "tvFaces", "cverts",    "cvFaces"};

// A list is cut only this far from the text's top: the walk's limit on nesting then sees the
// same depth either way.
constexpr int64_t kCutDepth = 1024;

// The offset of the first byte at or after from that is one of the bytes of set, or size when
// none is.
template <size_t N>
size_t FindAnyOf(const char* text, size_t from, size_t size, const char (&set)[N]) {
#if defined(__SSE2__)
  __m128i wanted[N];
  for (size_t k = 0; k < N; ++k) wanted[k] = _mm_set1_epi8(set[k]);
  for (; from + 16 <= size; from += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
    __m128i hit = _mm_cmpeq_epi8(b, wanted[0]);
    for (size_t k = 1; k < N; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(b, wanted[k]));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; from < size; ++from) {
    if (std::find(set, set + N, text[from]) != set + N) return from;
  }
  return size;
}

// The offset of the ']' that closes the array opening at text[open], when it holds no string
// and no object (nor a brace, which is no JSON there) and nests at most two deep; npos
// otherwise.
size_t FindListEnd(const char* text, size_t open, size_t size) {
  static constexpr char kBrackets[] = {'[', ']', '"', '{', '}'};
  int depth = 0;
  for (size_t i = open;;) {
    i = FindAnyOf(text, i, size, kBrackets);
    if (i == size) return std::string_view::npos;
    const char c = text[i];
    if (c == '"' || c == '{' || c == '}') return std::string_view::npos;
    if (c == '[') {
      if (++depth > 2) return std::string_view::npos;
    } else if (--depth == 0) {
      return i;
    }
    ++i;
  }
}

// The long lists of text: arrays that stand as the value of a list field of a mesh (its key
// written without escapes), hold only numbers, and are at least kLongList long. Strings are
// read as JSON reads them, a backslash escaping the byte behind it, so that nothing inside a
// string is taken for a list. Text that is not JSON may give lists or not: the walk refuses it.
std::vector<CutList> FindLongLists(std::string_view text) {
  static constexpr char kStructure[] = {'"', '[', ']', '{', '}'};
  static constexpr char kStringEnd[] = {'"', '\\'};
  const char* const p = text.data();
  const size_t size = text.size();
  std::vector<CutList> lists;
  int64_t depth = 0;
  auto skipSpace = [&](size_t i) {
    while (i < size && IsSpace(p[i])) ++i;
    return i;
  };
  for (size_t i = 0;;) {
    i = FindAnyOf(p, i, size, kStructure);
    if (i == size) return lists;
    const char c = p[i];
    if (c == '[' || c == '{') {
      ++depth;
      ++i;
      continue;
    }
    if (c == ']' || c == '}') {
      --depth;
      ++i;
      continue;
    }
    // A string, and whether it is a key that a list may follow.
    size_t end = i + 1;
    for (;;) {
      end = FindAnyOf(p, end, size, kStringEnd);
      if (end == size) return lists;
      if (p[end] == '"') break;
      end += 2;  // a backslash and the byte it escapes
    }
    const std::string_view key(p + i + 1, end - i - 1);
    i = end + 1;
    if (depth >= kCutDepth || key.size() > 11 ||
        std::find(std::begin(kListKeys), std::end(kListKeys), key) == std::end(kListKeys)) {
      continue;
    }
    size_t open = skipSpace(i);
    if (open == size || p[open] != ':') continue;
    open = skipSpace(open + 1);
    if (open == size || p[open] != '[') continue;
    const size_t close = FindListEnd(p, open, size);
    if (close == std::string_view::npos || close - open + 1 < kLongList) continue;
    lists.push_back(CutList{open, std::string_view(p + open, close - open + 1)});
    i = close + 1;
  }
}

// The text for the walk: text itself when it has no long lists, else a copy without them.
// capacity: the readable bytes from text.data() on, at least SIMDJSON_PADDING more than text.
void CutLongLists(std::string_view text, size_t capacity, WalkedText* walked) {
  walked->original = text.data();
  walked->originalEnd = text.data() + capacity;
  walked->cuts = FindLongLists(text);
  if (walked->cuts.empty()) {
    walked->text = text;
    walked->capacity = capacity;
    return;
  }
  size_t removed = 0;
  for (const CutList& c : walked->cuts) removed += c.text.size() - 2;
  const size_t size = text.size() - removed;
  walked->buffer.reset(new char[size + simdjson::SIMDJSON_PADDING]);
  char* out = walked->buffer.get();
  const char* from = text.data();
  for (CutList& c : walked->cuts) {
    const size_t before = static_cast<size_t>(c.text.data() - from);
    std::memcpy(out, from, before);
    out += before;
    c.at = static_cast<size_t>(out - walked->buffer.get());
    *out++ = '[';
    *out++ = ']';
    from = c.text.data() + c.text.size();
  }
  const size_t rest = static_cast<size_t>(text.data() + text.size() - from);
  std::memcpy(out, from, rest);
  out += rest;
  std::memset(out, ' ', simdjson::SIMDJSON_PADDING);
  walked->text = std::string_view(walked->buffer.get(), size);
  walked->capacity = size + simdjson::SIMDJSON_PADDING;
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

// The object read in the order its fields are written, each as soon as what it depends on
// (the vertices for the faces, the faces for the per-face lists) has been read, the others
// looked up afterwards: no field is passed over only to be found again. The first wrong value
// met is not always the one the checking order names first, so a load that fails here is read
// again with ReadObject for its message.
void ReadObjectInOrder(od::value& v, const std::string& path, sim::Node& node,
                       const WalkedText* walked) {
  ExpectObject(v, path, "an object");
  od::object object = v.get_object().value();
  constexpr uint32_t kMeshOnly = (1u << kRenderable) - 1 - 1u;  // vertices to cvFaces
  uint32_t seen = 0, deferred = 0, read = 0;
  std::vector<std::string_view> spelling(kMeshFields.size());
  const ObjectType* found = nullptr;
  sim::SceneObject* obj = nullptr;
  Mesh* mesh = nullptr;
  MeshListTexts lists;
  uint32_t cut = 0;  // the lists cut from the walked text, by MeshField
  auto readField = [&](size_t k, od::value& value) {
    const std::string at = Member(path, *(kMeshFields.begin() + k));
    switch (k) {
      case kVertices:
        mesh->verts = ReadPointList(value, at, "vertices");
        break;
      case kFaces:
        ReadFaceList(
            value, at, "faces", mesh->verts.size(), "vertices",
            [mesh](size_t i, const uint32_t corners[3]) {
              if (i == mesh->faces.size()) mesh->faces.emplace_back();
              for (int c = 0; c < 3; ++c) mesh->faces[i].v[c] = corners[c];
            },
            [mesh](size_t n) { mesh->faces.reserve(n); });
        break;
      case kSmoothing:
        ReadPerFaceInOrder<1>(
            value, at, "smoothing", mesh->faces.size(),
            [&](const double* word, bool integral, size_t i) {
              if (!integral || !(*word >= 0 && *word <= UINT32_MAX)) return false;
              mesh->faces[i].smGroup = static_cast<uint32_t>(*word);
              return true;
            },
            [&](od::value& e, size_t i) {
              mesh->faces[i].smGroup = static_cast<uint32_t>(
                  ReadInteger(e, Place(at, i), "a smoothing word", 0, UINT32_MAX));
            });
        break;
      case kMaterialIds:
        ReadPerFaceInOrder<1>(
            value, at, "materialIds", mesh->faces.size(),
            [&](const double* id, bool integral, size_t i) {
              if (!integral || !(*id >= 0 && *id <= 65535)) return false;
              mesh->faces[i].setMatID(static_cast<uint16_t>(*id));
              return true;
            },
            [&](od::value& e, size_t i) {
              mesh->faces[i].setMatID(
                  static_cast<uint16_t>(ReadInteger(e, Place(at, i), "a material ID", 0, 65535)));
            });
        break;
      case kTverts:
        mesh->tVerts = ReadPointList(value, at, "tverts");
        break;
      case kCverts:
        mesh->vertCol = ReadPointList(value, at, "cverts");
        break;
      case kTvFaces:
      case kCvFaces: {
        const bool texture = k == kTvFaces;
        std::vector<TVFace>& faces = texture ? mesh->tvFace : mesh->vcFace;
        const size_t limit = (texture ? mesh->tVerts : mesh->vertCol).size();
        faces.resize(mesh->faces.size());
        ReadPerFaceInOrder<3>(
            value, at, texture ? "tvFaces" : "cvFaces", mesh->faces.size(),
            [&](const double* corners, bool integral, size_t i) {
              return TakeCorners(corners, integral, limit, faces[i].t);
            },
            [&](od::value& e, size_t i) {
              ReadCorners(e, Place(at, i), limit, texture ? "tverts" : "cverts", faces[i].t);
            });
        break;
      }
      case kRenderable:
        obj->Renderable(ReadBool(value, at, "renderable"));
        break;
      case kClassId:
        obj->OverrideClassID(ReadClassId(value, at));
        break;
      case kModifiers:
        ReadModifiers(value, at, node);
        break;
    }
    read |= 1u << k;
  };
  // What field k needs read first, as bits of fields.
  auto needs = [](size_t k) -> uint32_t {
    switch (k) {
      case kFaces:
        return 1u << kVertices;
      case kSmoothing:
      case kMaterialIds:
        return 1u << kFaces;
      case kTvFaces:
        return 1u << kFaces | 1u << kTverts;
      case kCvFaces:
        return 1u << kFaces | 1u << kCverts;
      default:
        return 0;
    }
  };
  for (auto item : object) {
    od::field field = TakeField(item);
    const std::string_view raw = RawKey(field);
    const std::string_view key = field.unescaped_key().value();
    size_t k = 0;
    for (const char* name : kMeshFields) {
      if (key == name) break;
      ++k;
    }
    if (k == kMeshFields.size()) Fail(path, "unknown field");
    if (seen & (1u << k)) throw NotForFastPass{};  // given twice
    seen |= 1u << k;
    if (k == kType) {
      const std::string type = ReadText(field.value(), Member(path, "type"), "an object type");
      for (const ObjectType& t : kObjectTypes) {
        if (type == t.name) found = &t;
      }
      if (!found) Fail(path, "unknown object type");
      obj = &node.SetObject(found->kind);
      mesh = &obj->GetMesh();
      continue;
    }
    if (found && found->kind != sim::ObjectKind::Mesh && (kMeshOnly & (1u << k))) {
      Fail(path, "geometry in an object that is no mesh");
    }
    if ((kMeshOnly & (1u << k)) && IsType(field.value(), od::json_type::array)) {
      // Passed over by its brackets here and swept once the object is read.
      spelling[k] = raw;
      lists.text[k] = field.value().get_array().value().raw_json().value();
      if (const CutList* c = walked ? walked->FindCut(lists.text[k]) : nullptr) {
        lists.text[k] = c->text;
        cut |= 1u << k;
      }
      lists.present |= 1u << k;
      continue;
    }
    if (found && (read & needs(k)) == needs(k)) {
      readField(k, field.value());
    } else {
      spelling[k] = raw;
      deferred |= 1u << k;
      PassOver(field.value());
    }
  }
  if (!found) Fail(path, "an object needs a type");
  if (found->kind != sim::ObjectKind::Mesh && (seen & kMeshOnly)) {
    Fail(path, "geometry in an object that is no mesh");
  }
  if (((seen >> kTverts) & 1) != ((seen >> kTvFaces) & 1) ||
      ((seen >> kCverts) & 1) != ((seen >> kCvFaces) & 1)) {
    Fail(path, "texture or colour vertices without their faces");
  }
  // Every list must be a plain one for the sweep; otherwise all are read value by value, in the
  // checking order with the fields that wait for them.
  if (lists.present != 0 &&
      ((seen & kMeshOnly) != lists.present || !SweepMeshLists(lists, *mesh))) {
    deferred |= lists.present;
  }
  if (deferred == 0) return;
  object.reset().value();
  // In the checking order, which reads every field after what it needs.
  for (size_t k = 0; k < kMeshFields.size(); ++k) {
    if (!(deferred & (1u << k))) continue;
    if (cut & (1u << k)) {
      ListDocument list(lists.text[k], walked->originalEnd);
      od::value value = list.Value();
      readField(k, value);
      continue;
    }
    od::value value = object.find_field_unordered(spelling[k]).value();
    readField(k, value);
  }
}

void ReadObject(od::value& v, const std::string& path, sim::Node& node) {
  ExpectObject(v, path, "an object");
  // The type decides which fields are known: all are found in one reading of the object, and
  // checked once the type is known.
  Fields fields = ScanFields(v.get_object().value(), kMeshFields);
  if (!fields.Has(kType)) {
    Fail(path, "an object needs a \"type\" (mesh, geometry, camera, light, helper or shape)");
  }
  od::value typeValue = Get(fields, kType);
  const std::string type = ReadText(typeValue, Member(path, "type"), "an object type");
  const ObjectType* found = nullptr;
  for (const ObjectType& t : kObjectTypes) {
    if (type == t.name) found = &t;
  }
  if (!found) {
    Fail(Member(path, "type"), "unknown object type \"" + type +
                                   "\" (known: mesh, geometry, camera, light, helper, shape)");
  }
  if (found->kind == sim::ObjectKind::Mesh) {
    RefuseUnknown(fields, path, "a mesh object", kMeshFields, ~0u, kMeshFields);
  } else {
    RefuseUnknown(fields, path, ("a " + type + " object (only a mesh has geometry)").c_str(),
                  kMeshFields, 1u << kType | 1u << kRenderable | 1u << kClassId | 1u << kModifiers,
                  {"type", "renderable", "classId", "modifiers"});
  }
  sim::SceneObject& obj = node.SetObject(found->kind);
  if (found->kind == sim::ObjectKind::Mesh) ReadMesh(fields, path, obj.GetMesh());
  if (fields.Has(kRenderable)) {
    od::value r = Get(fields, kRenderable);
    obj.Renderable(ReadBool(r, Member(path, "renderable"), "renderable"));
  }
  if (fields.Has(kClassId)) {
    od::value c = Get(fields, kClassId);
    obj.OverrideClassID(ReadClassId(c, Member(path, "classId")));
  }
  if (fields.Has(kModifiers)) {
    od::value m = Get(fields, kModifiers);
    ReadModifiers(m, Member(path, "modifiers"), node);
  }
}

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
    const std::string mapPath = Member(mapsPath, key);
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
            channel, ReadText(proc, Member(mapPath, "procedural"), "a procedural map name"));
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
        subs.names.emplace_back(ReadText(sub, Element(at, k), "a sub-material"));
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
    const std::string at = Element(path, i++);
    ExpectObject(m, at, "a material");
    Fields fields =
        CheckFields(m.get_object().value(), at, "a material",
                    {"name", "diffuse", "transparency", "specularPower", "maps", "subMaterials"});
    if (!fields.Has(0)) Fail(at, "a material needs a \"name\"");
    od::value nameValue = Get(fields, 0);
    const std::string name = ReadText(nameValue, Member(at, "name"), "a material name");
    if (FindMaterial(byName, name)) {
      Fail(Member(at, "name"), "a second material named \"" + name + "\" (names must be unique)");
    }
    sim::Material& material = scene.AddMaterial(name);
    byName.emplace(name, &material);
    if (fields.Has(1)) {
      od::value d = Get(fields, 1);
      const Point3 c = ReadPoint3(d, Member(at, "diffuse"), "diffuse");
      material.Diffuse(c.x, c.y, c.z);
    }
    if (fields.Has(2)) {
      od::value t = Get(fields, 2);
      material.Transparency(ReadFloat(t, Member(at, "transparency"), "transparency"));
    }
    if (fields.Has(3)) {
      od::value s = Get(fields, 3);
      material.SpecularPower(ReadFloat(s, Member(at, "specularPower"), "specularPower"));
    }
    if (fields.Has(4)) {
      od::value maps = Get(fields, 4);
      ReadMaps(maps, Member(at, "maps"), material);
    }
    PendingSubs subs;
    if (fields.Has(5)) {
      od::value s = Get(fields, 5);
      subs = ReadSubMaterialNames(s, Member(at, "subMaterials"));
      subs.path = Member(at, "subMaterials");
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
      if (!sub) Fail(Element(subs.path, k), "no material is named \"" + *subs.names[k] + "\"");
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
    const std::string keyPath = Element(at, i++);
    ExpectObject(key, keyPath, "a key");
    Fields fields = CheckFields(key.get_object().value(), keyPath, "a key", {"frame", "transform"});
    if (!fields.Has(0)) Fail(keyPath, "a key needs a \"frame\"");
    if (!fields.Has(1)) Fail(keyPath, "a key needs a \"transform\"");
    // A key's time (frame times ticks per frame) must be a tick count the host can hold.
    const int64_t limit = INT32_MAX / ticks;
    od::value frameValue = Get(fields, 0);
    const int64_t frame = ReadInteger(frameValue, Member(keyPath, "frame"), "a frame", -limit,
                                      static_cast<uint64_t>(limit));
    if (frame <= previous) {
      Fail(Member(keyPath, "frame"),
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
    node.Key(static_cast<int>(frame), ReadMatrix(transform, Member(keyPath, "transform")));
  }
}

// Adds the node whose fields are fields (without its children) below parent (null: the scene
// root).
sim::Node& ReadNode(Fields& fields, bool inOrder, const std::string& path, sim::Scene& scene,
                    const MaterialsByName& materials, sim::Node* parent) {
  if (!fields.Has(kName)) Fail(path, "a node needs a \"name\"");
  od::value nameValue = Get(fields, kName);
  sim::Node& node = scene.AddNode(ReadText(nameValue, Member(path, "name"), "a node name"), parent);
  if (fields.Has(kMaterial)) {
    od::value v = Get(fields, kMaterial);
    if (!IsNull(v)) {
      const std::string at = Member(path, "material");
      const std::string name = ReadText(v, at, "a material name");
      sim::Material* material = FindMaterial(materials, name);
      if (!material) Fail(at, "no material is named \"" + name + "\"");
      node.Material(material);
    }
  }
  if (fields.Has(kTransform)) {
    od::value v = Get(fields, kTransform);
    node.Transform(ReadMatrix(v, Member(path, "transform")));
  }
  if (fields.Has(kKeys)) {
    od::value v = Get(fields, kKeys);
    ReadKeys(v, Member(path, "keys"), scene, node);
  }
  if (fields.Has(kObjectOffset)) {
    od::value v = Get(fields, kObjectOffset);
    node.ObjectOffset(ReadMatrix(v, Member(path, "objectOffset")));
  }
  bool hasObject = false;
  if (fields.Has(kObject)) {
    od::value v = Get(fields, kObject);
    if (!IsNull(v)) {
      hasObject = true;
      if (inOrder) {
        ReadObjectInOrder(v, Member(path, "object"), node, nullptr);
      } else {
        ReadObject(v, Member(path, "object"), node);
      }
    }
  }
  if (!hasObject) node.Helper();
  return node;
}

// The nodes of list and everything below them, depth first in document order, without
// recursion: a deep tree must not exhaust the stack. Each node is read with paths relative to
// it; the node's own path is put in front only for an error, so that a deep tree costs no more
// than a wide one.
void ReadNodeTree(od::value& list, bool inOrder, sim::Scene& scene,
                  const MaterialsByName& materials) {
  struct Pending {
    od::array_iterator at, end;
    const char* listName;  // "/nodes" or "/children"
    sim::Node* parent;
    size_t next;
    bool inElement;  // at points at the element being read (or whose children are)
  };
  std::vector<Pending> stack;
  auto pathOfLatest = [&stack] {
    std::string path;
    for (const Pending& p : stack)
      path += std::string(p.listName) + "/" + std::to_string(p.next - 1);
    return path;
  };
  od::array nodes = ExpectArray(list, "/nodes", "nodes");
  stack.push_back(Pending{nodes.begin().value(), nodes.end().value(), "/nodes", nullptr, 0, false});
  while (!stack.empty()) {
    Pending& top = stack.back();
    if (top.inElement) {
      ++top.at;
      top.inElement = false;
    }
    if (!(top.at != top.end)) {
      stack.pop_back();
      continue;
    }
    od::value n = (*top.at).value();
    top.inElement = true;
    ++top.next;
    try {
      ExpectObject(n, "", "a node");
      Fields fields = CheckFields(
          n.get_object().value(), "", "a node",
          {"name", "material", "transform", "keys", "objectOffset", "object", "children"});
      sim::Node* node = &ReadNode(fields, inOrder, "", scene, materials, top.parent);
      if (fields.Has(kChildren)) {
        od::value children = Get(fields, kChildren);
        od::array array = ExpectArray(children, "/children", "children");
        stack.push_back(Pending{array.begin().value(), array.end().value(), "/children", node, 0,
                                false});  // invalidates top
      }
    } catch (ValueError& e) {
      e.path = pathOfLatest() + e.path;
      throw;
    }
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

// The node tree read in the order of the fields, each node's fields once and as they come,
// its children when they come: no node's subtree is passed over to find a field after it, so
// a deep tree costs no more than a wide one. Fields written before a node's name are read from
// copies once the node is made. A wrong value found here is reported by reading again in
// checking order.
void ReadNodeTreeInOrder(od::value& list, sim::Scene& scene, const MaterialsByName& materials,
                         EarlyFrames* early, const WalkedText* walked) {
  struct Frame {
    bool isList = false;
    od::array_iterator listAt, listEnd;
    od::object_iterator fieldAt, fieldEnd;
    sim::Node* parent = nullptr;  // a list's nodes' parent, or a node's
    sim::Node* node = nullptr;    // a node's, once its name is read
    uint32_t seen = 0;
    bool hasObject = false;
    bool hasKeys = false;    // keys replace the transform, whichever is written first
    bool inElement = false;  // at the list element, or the node field, being read below
    std::vector<std::pair<size_t, std::string>> early;  // a node's fields before its name
    std::unique_ptr<CopiedValue> copy;                  // a list read from a copy
  };
  auto readField = [&](Frame& frame, size_t k, od::value& v) {
    sim::Node& node = *frame.node;
    switch (k) {
      case kMaterial:
        if (!IsNull(v)) {
          const std::string name = ReadText(v, "/material", "a material name");
          sim::Material* material = FindMaterial(materials, name);
          if (!material) Fail("/material", "no material is named");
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
        ReadKeys(v, "/keys", scene, node, early);
        break;
      case kObjectOffset:
        node.ObjectOffset(ReadMatrix(v, "/objectOffset"));
        break;
      case kObject:
        if (!IsNull(v)) {
          frame.hasObject = true;
          ReadObjectInOrder(v, "/object", node, walked);
        }
        break;
    }
  };
  auto listFrame = [](od::array array, sim::Node* parent) {
    Frame frame;
    frame.isList = true;
    frame.listAt = array.begin().value();
    frame.listEnd = array.end().value();
    frame.parent = parent;
    return frame;
  };
  std::vector<Frame> stack;
  stack.push_back(listFrame(ExpectArray(list, "/nodes", "nodes"), nullptr));
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.isList) {
      if (top.inElement) {
        ++top.listAt;
        top.inElement = false;
      }
      if (!(top.listAt != top.listEnd)) {
        stack.pop_back();
        continue;
      }
      od::value n = (*top.listAt).value();
      top.inElement = true;
      ExpectObject(n, "", "a node");
      od::object object = n.get_object().value();
      Frame frame;
      frame.fieldAt = object.begin().value();
      frame.fieldEnd = object.end().value();
      frame.parent = top.parent;
      stack.push_back(std::move(frame));  // invalidates top
      continue;
    }
    if (top.inElement) {
      ++top.fieldAt;
      top.inElement = false;
    }
    if (!(top.fieldAt != top.fieldEnd)) {
      if (top.node == nullptr) Fail("", "a node needs a name");
      if (!top.hasObject) top.node->Helper();
      stack.pop_back();
      continue;
    }
    auto item = *top.fieldAt;
    od::field field = TakeField(item);
    const std::string_view key = field.unescaped_key().value();
    size_t k = 0;
    for (const char* name : kNodeFields) {
      if (key == name) break;
      ++k;
    }
    if (k == kNodeFields.size()) Fail("", "unknown field");
    if (top.seen & (1u << k)) throw NotForFastPass{};  // given twice
    top.seen |= 1u << k;
    top.inElement = true;  // the next field follows this one
    if (k == kName) {
      top.node = &scene.AddNode(ReadText(field.value(), "/name", "a node name"), top.parent);
      std::unique_ptr<CopiedValue> children;
      for (auto& [earlyField, raw] : top.early) {
        if (earlyField == kChildren) {
          children = std::make_unique<CopiedValue>(raw);
          continue;
        }
        CopiedValue copy(raw);
        od::value v = copy.Value();
        readField(top, earlyField, v);
      }
      top.early.clear();
      if (children) {
        od::value v = children->Value();
        Frame frame = listFrame(ExpectArray(v, "/children", "children"), top.node);
        frame.copy = std::move(children);
        stack.push_back(std::move(frame));  // invalidates top
      }
      continue;
    }
    if (top.node == nullptr) {
      top.early.emplace_back(k, RawValueText(field.value(), walked));
      continue;
    }
    if (k == kChildren) {
      Frame frame = listFrame(ExpectArray(field.value(), "/children", "children"), top.node);
      stack.push_back(std::move(frame));  // invalidates top
      continue;
    }
    readField(top, k, field.value());
  }
}

// The scene read in the order of its fields: the node tree as it comes once the materials are
// read (before them, it waits for the end of the scene object), so that the tree is not passed
// over only to be found again. Key frames met before the ticks per frame are checked once the
// scene object is read. A wrong value found here is reported by reading again with ReadScene.
void ReadSceneInOrder(od::value& root, sim::Scene& scene, const WalkedText* walked) {
  ExpectObject(root, "", "a scene");
  od::object object = root.get_object().value();
  constexpr uint32_t kTicks = 1, kMaterials = 2, kNodes = 4;
  uint32_t seen = 0;
  std::string_view nodesSpelling;
  bool nodesWait = false;
  EarlyFrames early;
  MaterialsByName materials;
  for (auto item : object) {
    od::field field = TakeField(item);
    const std::string_view raw = RawKey(field);
    const std::string_view key = field.unescaped_key().value();
    const uint32_t k = key == "ticksPerFrame" ? kTicks
                       : key == "materials"   ? kMaterials
                       : key == "nodes"       ? kNodes
                                              : 0;
    if (k == 0) Fail("", "unknown field");
    if (seen & k) throw NotForFastPass{};  // given twice
    seen |= k;
    if (k == kTicks) {
      scene.SetTicksPerFrame(static_cast<int>(ReadInteger(
          field.value(), std::string("/ticksPerFrame"), "ticksPerFrame", 1, kMaxTicksPerFrame)));
    } else if (k == kMaterials) {
      ReadMaterials(field.value(), "/materials", scene, materials);
    } else if (seen & kMaterials) {
      ReadNodeTreeInOrder(field.value(), scene, materials, (seen & kTicks) ? nullptr : &early,
                          walked);
    } else {
      nodesSpelling = raw;
      nodesWait = true;
      PassOver(field.value());
    }
  }
  const int64_t limit = INT32_MAX / scene.TicksPerFrame();
  if (early.any && (early.lowest < -limit || early.highest > limit)) Fail("", "a frame too far");
  if (!nodesWait) return;
  object.reset().value();
  od::value nodes = object.find_field_unordered(nodesSpelling).value();
  ReadNodeTreeInOrder(nodes, scene, materials, nullptr, walked);
  // On to the end of the scene object, so that the document's end can be checked there.
  const simdjson::error_code end = object.find_field("\x01").error();
  if (end != simdjson::NO_SUCH_FIELD) throw simdjson::simdjson_error(end);
}

// The scene read in checking order, every wrong value reported at its place. walked: the text
// being walked, when it has lists cut out (only for the reading in field order).
void ReadScene(od::value& root, bool inOrder, sim::Scene& scene, const WalkedText* walked) {
  if (inOrder) {
    ReadSceneInOrder(root, scene, walked);
    return;
  }
  ExpectObject(root, "", "a scene");
  Fields fields = CheckFields(root.get_object().value(), "", "a scene",
                              {"ticksPerFrame", "materials", "nodes"});
  if (fields.Has(0)) {
    od::value v = Get(fields, 0);
    scene.SetTicksPerFrame(static_cast<int>(
        ReadInteger(v, std::string("/ticksPerFrame"), "ticksPerFrame", 1, kMaxTicksPerFrame)));
  }
  MaterialsByName materials;
  if (fields.Has(1)) {
    od::value v = Get(fields, 1);
    ReadMaterials(v, "/materials", scene, materials);
  }
  if (fields.Has(2)) {
    od::value v = Get(fields, 2);
    ReadNodeTree(v, inOrder, scene, materials);
  }
  // On to the end of the scene object, past the fields after the last one read (a name that
  // no field of it has, since all are known), so that the document's end can be checked there.
  const simdjson::error_code end = fields.object.find_field("\x01").error();
  if (end != simdjson::NO_SUCH_FIELD) throw simdjson::simdjson_error(end);
}

// ---- The second pass ----

// Reads the text for its first syntax error and its first field given twice, with the JSON
// pointer of each value at hand; builds nothing.
class SyntaxScan : public nlohmann::json_sax<nlohmann::json> {
 public:
  using json = nlohmann::json;
  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(json::number_integer_t) override { return Value(); }
  bool number_unsigned(json::number_unsigned_t) override { return Value(); }
  bool number_float(json::number_float_t, const json::string_t&) override { return Value(); }
  bool string(json::string_t&) override { return Value(); }
  bool binary(json::binary_t&) override { return Value(); }
  bool start_object(std::size_t) override {
    Value();
    open_.push_back(Open{true, {}, {}, 0});
    return true;
  }
  bool start_array(std::size_t) override {
    Value();
    open_.push_back(Open{false, {}, {}, 0});
    return true;
  }
  bool end_object() override {
    open_.pop_back();
    return true;
  }
  bool end_array() override {
    open_.pop_back();
    return true;
  }
  bool key(json::string_t& k) override {
    Open& object = open_.back();
    object.key = k;
    if (!object.keys.insert(k).second && duplicatePath.empty()) {
      std::string path;
      for (const Open& o : open_) {
        path = o.isObject ? Member(path, o.key) : Element(path, o.count - 1);
      }
      duplicatePath = path;
      duplicateKey = k;
    }
    return true;
  }
  bool parse_error(std::size_t position, const std::string& lastToken,
                   const json::exception& ex) override {
    failed = true;
    errorPosition = position;
    errorToken = lastToken;
    errorText = ex.what();
    return false;
  }

  bool failed = false;
  std::size_t errorPosition = 0;
  std::string errorToken;
  std::string errorText;
  std::string duplicatePath;  // the JSON pointer of the first field given twice; empty when none
  std::string duplicateKey;

 private:
  // An object or array being read: the keys it has had and the last, or how many elements.
  struct Open {
    bool isObject;
    std::string key;
    std::unordered_set<std::string> keys;
    size_t count = 0;
  };

  // Counts a value that begins inside an array; always true.
  bool Value() {
    if (!open_.empty() && !open_.back().isObject) ++open_.back().count;
    return true;
  }

  std::vector<Open> open_;
};

// The number at text[*at] on, moving *at past it: false when there is none.
bool ReadCount(const std::string& text, size_t* at, size_t* value) {
  const auto [end, ec] = std::from_chars(text.data() + *at, text.data() + text.size(), *value);
  if (ec != std::errc()) return false;
  *at = static_cast<size_t>(end - text.data());
  return true;
}

bool ReadLiteral(const std::string& text, size_t* at, std::string_view literal) {
  if (text.compare(*at, literal.size(), literal) != 0) return false;
  *at += literal.size();
  return true;
}

// The parser's text without its "[json.exception...] " tag, and with a long "last read" excerpt
// cut to its end: the line and column already say where the fault is.
std::string ParserText(std::string what) {
  if (const size_t close = what.find("] ");
      what.rfind("[json.exception.", 0) == 0 && close != std::string::npos) {
    what.erase(0, close + 2);
  }
  constexpr std::string_view kLastRead = "last read: '";
  constexpr size_t kExcerpt = 40;
  const size_t begin = what.find(kLastRead);
  if (begin == std::string::npos) return what;
  const size_t from = begin + kLastRead.size();
  size_t end = what.rfind("'; expected ");
  if (end == std::string::npos || end < from) end = what.size() - 1;
  if (end < from || what[end] != '\'' || end - from <= kExcerpt) return what;
  size_t cut = end - kExcerpt;
  // Cut between characters, not inside the bytes of one.
  while (cut < end && (static_cast<unsigned char>(what[cut]) & 0xC0) == 0x80) ++cut;
  what.replace(from, cut - from, "...");
  return what;
}

// "LINE:COLUMN" of byte offset of text: lines end in a line feed, a carriage return and line
// feed, or a carriage return alone; columns count bytes from 1.
std::string PlaceOf(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset; ++i) {
    const char c = text[i];
    if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

// "LINE:COLUMN: what" for the syntax error the scan found.
std::string DescribeSyntaxError(std::string_view text, const SyntaxScan& scan) {
  const std::string& message = scan.errorText;
  // "... parse error at line L, column C: what": the place is given again with every kind of
  // line end.
  constexpr std::string_view kPlaced = "parse error at line ";
  if (size_t at = message.find(kPlaced); at != std::string::npos) {
    at += kPlaced.size();
    size_t line = 0, column = 0;
    if (ReadCount(message, &at, &line) && ReadLiteral(message, &at, ", column ") &&
        ReadCount(message, &at, &column) && ReadLiteral(message, &at, ": ")) {
      // The line and column are the parser's, which lose count where it reads a line feed
      // and puts it back; its count of bytes read does not. The fault is at the last byte read.
      size_t offset = scan.errorPosition > 0 ? scan.errorPosition - 1 : 0;
      std::string what = message.substr(at);
      // The parser takes a NUL byte outside a string for the end of the text; it is a byte
      // that no JSON text holds, at its place.
      if (offset < text.size() && text[offset] == '\0') {
        constexpr std::string_view kEnd = "unexpected end of input";
        if (const size_t e = what.find(kEnd); e != std::string::npos) {
          what.replace(e, kEnd.size(), "unexpected NUL byte");
        }
      }
      return PlaceOf(text, offset) + ": " + ParserText(what);
    }
  }
  // Errors found after a token was read (a number out of range) carry only the position of
  // the token's end: report the line and column where the token starts.
  const std::size_t start = scan.errorPosition >= scan.errorToken.size()
                                ? scan.errorPosition - scan.errorToken.size()
                                : 0;
  return PlaceOf(text, start) + ": " + ParserText(message);
}

// The message of the second pass: a syntax error, else a field given twice; empty when the
// text has neither.
std::string ScanForFaults(std::string_view text, const std::string& displayName) {
  SyntaxScan scan;
  nlohmann::json::sax_parse(text.begin(), text.end(), &scan);
  if (scan.failed) return displayName + ":" + DescribeSyntaxError(text, scan);
  // The parser stops at a NUL byte as at the end of the text: one after a whole document (with
  // or without more behind it) is a syntax error at its place.
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return displayName + ":" + PlaceOf(text, nul) +
           ": syntax error while parsing value - unexpected NUL byte; expected end of input";
  }
  if (!scan.duplicatePath.empty()) {
    return displayName + ": " + scan.duplicatePath + ": the field \"" + scan.duplicateKey +
           "\" is given twice in one object";
  }
  return {};
}

// The fast pass over text, which has at least SIMDJSON_PADDING readable bytes behind it; walked:
// what text was made from when lists were cut out of it, else null. Throws ValueError,
// NotForFastPass or simdjson_error.
void WalkScene(const char* data, size_t size, size_t capacity, bool inOrder, sim::Scene& scene,
               const WalkedText* walked) {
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
  ReadScene(root, inOrder, scene, walked);
  // Text behind the document is a syntax error.
  if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS) throw NotForFastPass{};
}

bool LoadPadded(std::string_view text, size_t capacity, const std::string& displayName,
                sim::Scene* scene, std::string* error) {
  std::optional<std::string> valueError;
  std::string fastFault;
  auto describe = [&displayName](const ValueError& e) {
    return displayName + ": " + (e.path.empty() ? std::string("/") : e.path) + ": " + e.message;
  };
  bool readAgain = false;  // a wrong value met in field order: its message comes from a re-read
  // A NUL byte is never JSON text; the second pass places it.
  if (text.find('\0') == std::string_view::npos) {
    try {
      // The walk reads every value it passes over far enough to check the text around it, and
      // reads again in full every container it skipped: text it walks whole is JSON.
      // The long lists are cut from the text the walk reads, and swept from the original.
      WalkedText walked;
      CutLongLists(text, capacity, &walked);
      WalkScene(walked.text.data(), walked.text.size(), walked.capacity, true, *scene,
                walked.cuts.empty() ? nullptr : &walked);
      return true;
    } catch (const ValueError& e) {
      valueError = describe(e);
      readAgain = true;
    } catch (const NotForFastPass&) {
    } catch (const simdjson::simdjson_error& e) {
      if (e.error() == simdjson::MEMALLOC) throw std::bad_alloc();
      fastFault = e.error() == simdjson::DEPTH_ERROR
                      ? "nested more than " + std::to_string(kMaxDepth) + " levels deep"
                      : e.what();
    }
  }
  *error = ScanForFaults(text, displayName);
  if (!error->empty()) return false;
  if (readAgain) {
    // The text is JSON without fields given twice: the first wrong value in checking order.
    try {
      sim::Scene scratch;
      WalkScene(text.data(), text.size(), capacity, false, scratch, nullptr);
    } catch (const ValueError& e) {
      valueError = describe(e);
    } catch (const NotForFastPass&) {
    } catch (const simdjson::simdjson_error&) {
    }
  }
  *error = ScanForFaults(text, displayName);
  if (!error->empty()) return false;
  if (valueError) {
    *error = *valueError;
  } else {
    // Text that both passes read as JSON, yet the fast pass could not walk (a document beyond
    // its size limit).
    *error = displayName + ": cannot be read: " + (fastFault.empty() ? "too large" : fastFault);
  }
  return false;
}

}  // namespace

bool LoadJsonSceneText(std::string_view text, const std::string& displayName, sim::Scene* scene,
                       std::string* error) {
  const simdjson::padded_string padded(text);
  return LoadPadded(std::string_view(padded.data(), padded.size()),
                    padded.size() + simdjson::SIMDJSON_PADDING, displayName, scene, error);
}

namespace {

// The file at path read whole into *buffer, with the parser's padding behind its *size bytes,
// into memory backed before it is filled. false for anything but a plain read of a file of the
// length it had (it cannot be opened or read, or it grew meanwhile): such a file is read as
// every loader reads one, which says what is wrong.
bool ReadPaddedFile(const std::string& path, std::unique_ptr<char[]>* buffer, size_t* size) {
  std::error_code ec;
  const std::uintmax_t length = std::filesystem::file_size(path, ec);
  if (ec || length > kLargestInputFile) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  const size_t room = static_cast<size_t>(length) + 1;  // one byte more, to see a file that grew
  buffer->reset(new (std::nothrow) char[room + simdjson::SIMDJSON_PADDING]);
  if (!*buffer) {
    std::fclose(file);
    throw std::bad_alloc();
  }
  BackWithMemory(buffer->get(), room);
  *size = std::fread(buffer->get(), 1, room, file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed || *size == room) return false;
  std::memset(buffer->get() + *size, ' ', simdjson::SIMDJSON_PADDING);
  return true;
}

}  // namespace

bool LoadJsonScene(const std::string& path, sim::Scene* scene, std::string* error) {
  if (!CheckInputFile(path, error)) return false;
  std::unique_ptr<char[]> buffer;
  size_t length = 0;
  if (ReadPaddedFile(path, &buffer, &length)) {
    return LoadPadded(std::string_view(buffer.get(), length), length + simdjson::SIMDJSON_PADDING,
                      path, scene, error);
  }
  buffer.reset();
  std::string text;
  if (!ReadWholeFile(path, &text, error, simdjson::SIMDJSON_PADDING)) return false;
  const size_t size = text.size();
  text.append(simdjson::SIMDJSON_PADDING, ' ');
  return LoadPadded(std::string_view(text.data(), size), text.size(), path, scene, error);
}
