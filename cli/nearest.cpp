/*
 * Compares a typed word with known names and words the closest ones for a message. NearestNames
 * measures each name with EditDistance, and callers pass its result to ListOfWords.
 */
#include "cli/nearest.h"

#include <algorithm>

size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      // d[i][j] is the distance between the first i characters of a and the first j of b.
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Swapped neighbours count as one slip: "ifno" is 1 from "info", not 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

std::vector<std::string> NearestNames(const std::string& word,
                                      const std::vector<std::string>& names) {
  const size_t allowed = std::max<size_t>(2, word.size() / 3);
  size_t best = allowed + 1;
  std::vector<std::string> nearest;
  for (const std::string& name : names) {
    const size_t d = EditDistance(word, name);
    // A closer name discards those gathered so far; equally near ones stay together.
    if (d < best) {
      best = d;
      nearest.clear();
    }
    if (d == best) nearest.push_back(name);
  }
  return nearest;
}

std::string ListOfWords(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i)
    text += (i ? i + 1 == words.size() ? " or " : ", " : "") + words[i];
  return text;
}
