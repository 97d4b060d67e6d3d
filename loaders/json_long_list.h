#pragma once
// The long-list cut of the JSON scene loader. The parser indexes every token of the text it
// walks, four bytes a token: for a large mesh the index of its long lists outweighs the text
// itself. The walk therefore goes over a copy of the text with the inside of each long list of
// plain numbers cut out ("[]" stands in its place), and the lists are swept from the original
// text. The sweep checks every byte of a list it takes; a list it does not take is read as a
// document of its own. The threshold of a long list lives in json_long_list.cpp alone.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

// A list cut from the walked text: where its "[]" stands there, and its whole text.
struct CutList {
  size_t at;              // offset of the '[' in the walked text
  std::string_view text;  // the whole list, '[' to ']', in the original text
};

// The text the walk reads, and how it maps back to the original. Views the original text; owns
// the copy (buffer) when lists were cut.
struct WalkedText {
  std::string_view text;              // what the walk reads: the original, or buffer
  size_t capacity = 0;                // readable bytes from text.data() on
  const char* original = nullptr;     // the original text
  const char* originalEnd = nullptr;  // the end of the original's readable bytes
  std::vector<CutList> cuts;          // in text order
  std::unique_ptr<char[]> buffer;

  // The cut of list, an array of the walked text, when it was cut; null otherwise.
  const CutList* FindCut(std::string_view list) const;
  // The original text of value, a stretch of the walked text (or of another, which is its own).
  std::string_view Original(std::string_view value) const;
};

// Fills *walked with the text for the walk: text itself when it has no long lists, else a copy
// without them. capacity: the readable bytes from text.data() on, at least the parser's padding
// more than text. Text that is not JSON may give cuts or not: the walk refuses it either way.
void CutLongLists(std::string_view text, size_t capacity, WalkedText* walked);
