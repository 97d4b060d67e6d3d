#pragma once
// The error pass of the JSON scene loader: when the fast pass fails, nlohmann-json's event
// interface reads the whole text once, so that a syntax error anywhere (with its line and
// column), and then a field given twice, come before any wrong value, whatever the order in
// which the fast pass met them.

#include <string>
#include <string_view>

// The message for text's first syntax error, else its first field given twice, each prefixed by
// displayName and placed ("NAME:LINE:COLUMN: ..." or "NAME: /json/pointer: ..."); empty when the
// text has neither, so that any fault the fast pass met is a wrong value.
std::string ScanForFaults(std::string_view text, const std::string& displayName);
