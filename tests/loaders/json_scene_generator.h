#pragma once
// Random JSON scenes for the loader's differential tests: a scene is made as a tree of values,
// then written in one of many spellings (field order, white space, number forms, escapes) that
// all mean the same scene.

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace scenetest {

// A number as a decimal: mantissa * 10^exponent, integral when exponent is 0 and the field
// takes integers (then written as an integer or, in some spellings, as 3.0 or 3e0).
struct Decimal {
  int64_t mantissa = 0;
  int exponent = 0;
  bool negativeZero = false;  // -0.0: only spelt with a fraction or exponent, which keep the sign
};

struct JsonValue {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  Decimal number;
  std::string text;                                       // a string's value (UTF-8)
  std::vector<JsonValue> elements;                        // an array's
  std::vector<std::pair<std::string, JsonValue>> fields;  // an object's, in a canonical order
};

struct SceneShape {
  bool longLists = false;  // one mesh with lists of well over 64 KiB of text
  int maxNodes = 8;
};

// A scene the format accepts; its first top-level node is a renderable mesh with at least one
// face, for the exports to pick.
JsonValue GenerateScene(std::mt19937_64& rng, const SceneShape& shape);

struct Spelling {
  bool shuffleFields = false;  // fields in a random order at every level
  bool indent = false;         // newlines and indentation (else compact)
  int spaces = 0;              // 0: no white space between tokens; else random runs of it
  bool varyNumbers = false;    // exponents, "N.0" integers, long zero tails
  bool escapeKeys = false;     // some key letters written as \u escapes
  bool escapeStrings = false;  // some string characters written as \u escapes
};

Spelling RandomSpelling(std::mt19937_64& rng);
std::string SpellJson(const JsonValue& value, const Spelling& spelling, std::mt19937_64& rng);

// A copy of value with one wrong value put in at random (a kind, a range, an index, a missing
// or unknown field). *path: the JSON pointer of the place (for a missing field, its object).
JsonValue WithOneFault(const JsonValue& value, std::mt19937_64& rng, std::string* path);

}  // namespace scenetest
