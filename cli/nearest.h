#pragma once
// Words near a mistyped one: for verbs, options and node names.

#include <string>
#include <vector>

// The edit distance of a and b (insertions, deletions, substitutions, swaps of neighbours).
size_t EditDistance(const std::string& a, const std::string& b);

// The names nearest to word, close enough to be a slip of the keyboard (at most a third of its
// letters, and at least 2, differ), in the order given.
std::vector<std::string> NearestNames(const std::string& word,
                                      const std::vector<std::string>& names);

// words as "a, b or c".
std::string ListOfWords(const std::vector<std::string>& words);
