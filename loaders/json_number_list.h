#pragma once
// The number-list sweep of the JSON scene loader. The long lists of a mesh are read from their
// text in one sweep when they have the plain form [n, ...] or [[n, n, n], ...] (plain numbers as
// ReadPlainNumber reads them, JSON white space between tokens): the parser has passed over the
// list by its brackets, and the sweep checks every byte of it. Anything else in a list, right or
// wrong, has it read again value by value by the walk.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/sim/scene.h"
#include "loaders/plain_number.h"

// The fields of a mesh object, in checking order; the number lists are kVertices to kCvFaces.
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

// The text of each list field of a mesh (vertices to cvFaces, by MeshField), for sweeping; views
// the text being loaded.
struct MeshListTexts {
  std::string_view text[kCvFaces + 1];
  uint32_t present = 0;  // bits by MeshField
  bool Has(size_t k) const { return present & (1u << k); }
};

// Sweeps every list of lists into mesh, side by side on threads when they are long. true when
// every list was plain and fits the others (indices in range, one entry per face); otherwise the
// mesh's lists are left empty, to be read value by value.
bool SweepMeshLists(const MeshListTexts& lists, Mesh& mesh);

// The groups of three in text, a plain list of them: the arrays inside it.
size_t CountTriples(std::string_view text);

// Corner indices swept as values (integral: all whole): true, with corners set, when each is a
// whole number below limit.
bool TakeCorners(const double* values, bool integral, size_t limit, uint32_t corners[3]);

// Sweeps text, a whole array with the white space behind it, when it is a list of plain numbers
// in groups of arity (1: bare numbers; 3: arrays of three), calling take(values, integral) for
// each group in order; take answers false to stop. true when the whole text was swept.
template <size_t Arity, class Take>
bool SweepPlainList(std::string_view text, Take take);

// ---- The sweep's body: a template, so that each caller's take is inlined into it ----

namespace plain_list {

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline const char* SkipSpace(const char* p, const char* e) {
  while (p < e && IsSpace(*p)) ++p;
  return p;
}

// The byte at p (before e) is c.
inline bool At(const char* p, const char* e, char c) { return p < e && *p == c; }

// Past the plain number at p into *value, and the white space behind it; null when none is
// there or it does not end at white space or a separator (an exponent or any other byte behind
// it is not plain).
inline const char* TakeNumber(const char* p, const char* e, double* value, bool* integral) {
  bool whole = false;
  p = ScanPlainNumber(p, e, value, &whole);
  if (!p || (p < e && !IsSpace(*p) && *p != ',' && *p != ']')) return nullptr;
  *integral = *integral && whole;
  return SkipSpace(p, e);
}

// Past one group of Arity numbers at p into values; null when it is not plain.
template <size_t Arity>
const char* TakeGroup(const char* p, const char* e, double* values, bool* integral) {
  if constexpr (Arity > 1) {
    if (!At(p, e, '[')) return nullptr;
    p = SkipSpace(p + 1, e);
  }
  for (size_t k = 0; k < Arity; ++k) {
    p = TakeNumber(p, e, &values[k], integral);
    if (!p) return nullptr;
    if (k + 1 < Arity) {
      if (!At(p, e, ',')) return nullptr;
      p = SkipSpace(p + 1, e);
    }
  }
  if constexpr (Arity > 1) {
    if (!At(p, e, ']')) return nullptr;
    p = SkipSpace(p + 1, e);
  }
  return p;
}

}  // namespace plain_list

template <size_t Arity, class Take>
bool SweepPlainList(std::string_view text, Take take) {
  using plain_list::At;
  using plain_list::SkipSpace;
  const char* p = text.data();
  const char* const e = p + text.size();
  if (!At(p, e, '[')) return false;
  p = SkipSpace(p + 1, e);
  if (At(p, e, ']')) return SkipSpace(p + 1, e) == e;
  for (;;) {
    double values[Arity];
    bool integral = true;
    p = plain_list::TakeGroup<Arity>(p, e, values, &integral);
    if (!p || !take(values, integral)) return false;
    if (At(p, e, ',')) {
      p = SkipSpace(p + 1, e);
      continue;
    }
    return At(p, e, ']') && SkipSpace(p + 1, e) == e;
  }
}
