#pragma once
// The walk of the JSON scene loader: simdjson's on-demand parser goes over the text and the
// scene is built straight from it, with the JSON pointer of every value at hand, so that each
// wrong value is reported at its place. Nothing is guessed: an unknown field is an error too,
// since a misspelt field would otherwise be dropped without a word.

#include <cstddef>
#include <string>

#include "host/sim/scene.h"

struct WalkedText;

// A wrong value: the JSON pointer of the place and what is wrong there.
struct ValueError {
  std::string path;
  std::string message;
};

// The walk met something that only the error pass can place: text that is not JSON, or a field
// given twice.
struct NotForFastPass {};

// Beyond this many levels of nesting a text is refused as nested too deeply.
constexpr size_t kMaxDepth = size_t{1} << 20;

// The order in which the walk reads the fields of an object. In field order each field is read
// as it comes, once what it depends on is read: the fast pass, which reports some faults without
// their full message. In checking order the fields are read in the format's order, every check
// in its turn: the first wrong value it meets, with its message, is the one a load reports.
enum class ReadingOrder { Fields, Checking };

// Walks the scene text at data (size bytes, capacity readable from data on, at least simdjson's
// padding more) into scene. walked: what data was made from when lists were cut out of it (only
// in field order), else null. Throws ValueError, NotForFastPass or simdjson_error.
void WalkScene(const char* data, size_t size, size_t capacity, ReadingOrder order,
               sim::Scene& scene, const WalkedText* walked);
