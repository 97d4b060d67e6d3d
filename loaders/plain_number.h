#pragma once
// The fast reading of the JSON scene loader's plain numbers: an optional minus, digits, an
// optional fraction, no exponent, at most 15 digits in all. Such a number is read with one
// division, to the value a full reading (from_chars) gives it.

#include <string_view>

// The plain number at p (before e): answers its end, with *value and *integral (no fraction)
// set, or null when no plain number starts there (nothing set); what follows it is for the
// caller to check. -0 is the integer 0, as a JSON reader takes it; -0.0 is negative zero.
const char* ScanPlainNumber(const char* p, const char* e, double* value, bool* integral);

// A number token (up to the next separator) that is a plain number and JSON white space; false
// for any other token, which goes the general way.
bool ReadPlainNumber(std::string_view token, double* value, bool* integral);
