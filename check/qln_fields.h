#pragma once
// How the lines of a QLN file are cut into fields and how each field is read: one rule for the
// QLN checker and for the QLN file model (qlnfile/), so that a file one passes the other reads,
// and a line one refuses the other refuses too.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

inline constexpr int kHierarchyNumbers = 12;    // the transform values of a hierarchy line
inline constexpr size_t kQlnVertexValues = 15;  // the fields of a vertex line
inline constexpr size_t kQlnFaceValues = 3;     // the fields of a face line

// The comma-separated fields of a data line (without its line end) into fields (replaced; its
// storage is kept). Every comma cuts: an empty field stays a field, as the writer wrote it.
void SplitQlnFields(std::string_view line, std::vector<std::string_view>& fields);

// A finite number as "%f" writes it: an optional "-", digits, a point and six decimals.
bool IsFixed6Text(std::string_view text);
// A field as "%f" writes a float: IsFixed6Text, and its value stays finite as a float. value
// (written only on true) gets that float.
bool ReadFixed6Float(std::string_view text, float* value);
// A field as "%i" writes a 32-bit integer: an optional "-" and decimal digits, in range. value
// (nullable; written only on true) gets it.
bool ReadIntText(std::string_view text, int64_t* value);
// A data line (without its line end) of count fields (count > 0), each read by
// ReadFixed6Float, in one pass without cutting it: true exactly when SplitQlnFields cuts it
// into count fields that ReadFixed6Float all reads, values then holding their values in order
// (on false some may be written). The reading of the many lines of vertices and faces blocks.
bool ReadFixed6Line(std::string_view line, float* values, size_t count);
// The same for fields that ReadIntText reads.
bool ReadIntLine(std::string_view line, int64_t* values, size_t count);

// A hierarchy line cut at its commas: its last twelve fields are the transform's numbers, and
// all before them is its node's name, a comma and its parent's name. Names are written as the
// host holds them, commas included and possibly empty, so only the numbers are counted from
// the end.
struct HierarchyFields {
  size_t fieldCount = 0;   // the line's fields, empty ones included
  std::string_view names;  // name, comma, parent: the text before the numbers
  std::string_view numbers[kHierarchyNumbers];
};
// Cuts line (without its line end): false when it has fewer than 14 fields (out.fieldCount
// still says how many).
bool SplitHierarchyLine(std::string_view line, std::vector<std::string_view>& scratch,
                        HierarchyFields& out);
// The node's name and its parent's from names (SplitHierarchyLine; it holds a comma): cut at the
// first comma after which stands "NONE" or a name in known (the names of the lines above), else
// at the first comma. Either name may be empty.
void SplitNameAndParent(std::string_view names, const std::unordered_set<std::string>& known,
                        std::string& name, std::string& parent);

// The key of an entry line (as read, without its line end) in lower case: the line stripped as
// the reader strips it, up to its first "=".
std::string EntryLineKey(std::string_view line);
// The index in lines (an entry block's lines as read) of the first whose EntryLineKey is key's,
// ASCII case ignored: where a problem with the key's value is placed. -1 when no line has it.
int64_t FindEntryLine(const std::vector<std::string_view>& lines, std::string_view key);
