#pragma once
// Inside paramfile/: how entry lines and names are cut and compared.

#include <string>
#include <string_view>
#include <vector>

// The key and value of an entry line, as views into the working copy they were cut from.
struct EntryParts {
  std::string_view key;    // text before the first "=" or line feed
  std::string_view value;  // after the run of "=" and line feeds behind the key, up to the
                           // next line feed; empty when nothing follows
};

// Cuts line with a Tokenizer on a copy held in work (which the views point into).
EntryParts SplitEntryLine(std::string_view line, std::string& work);

// Equal without regard to the case of ASCII letters (never the locale's idea of case).
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The value of the first of entries whose key is key (ASCII case ignored), without one double
// quote at each end: true when found, else value is empty.
bool LookupEntryValue(const std::vector<std::string>& entries, std::string_view key,
                      std::string& value);
