#pragma once
// The QLN checker against the QLN file model's own section reading (ReadMaterialTable,
// ReadObjectHierarchy, ReadSurfaces), over one file's bytes. The relation they keep: a line the
// model refuses, the checker refuses too, with a problem on that line; a file the checker
// passes, the model reads whole, with the invariants that qln_file.h states. And the whole
// file's reading (ReadQlnBytes), which takes the values of the data lines as the checker read
// them, against both: the checker's problems as its errors, and on a file the checker passes
// the same model, bit for bit, as the section readers'. Used after every
// QLN file the tests write, by the generated-text tests and by the fuzz target.

#include <string>
#include <string_view>

// What breaks the relation on bytes, in words for a test's message; empty when it holds.
std::string QlnReadersDisagreement(std::string_view bytes);
