#pragma once
// The QLN checker against the QLN file model's own section reading (ReadMaterialTable,
// ReadObjectHierarchy, ReadSurfaces), over one file's bytes. The relation they keep: a line the
// model refuses, the checker refuses too, with a problem on that line; a file the checker
// passes, the model reads whole, with the invariants that qln_file.h states. Used after every
// QLN file the tests write, by the generated-text tests and by the fuzz target.

#include <string>
#include <string_view>

// What breaks the relation on bytes, in words for a test's message; empty when it holds.
std::string QlnReadersDisagreement(std::string_view bytes);
