#pragma once
// Numbers as text, exactly as the C locale's printf "%f" and "%i" write them and strtol/atof
// read them, whatever locale the process runs in (a comma decimal would break comma-separated
// lines). No allocation except where a std::string grows.

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int kFixed6MaxLength = 317;  // "-" + 309 digits + "." + 6
inline constexpr int kIntMaxLength = 20;      // "-9223372036854775808"

// v as the C library's "%f" of v writes it (six decimals; "nan", "-nan", "inf", "-inf");
// answers the length written. out has room for kFixed6MaxLength + 1 (NUL).
int FormatFixed6(double v, char* out);
// The float widened to double, fast path.
int FormatFixed6(float v, char* out);
void AppendFixed6(std::string& out, double v);
void AppendFixed6(std::string& out, float v);

// v as "%i" writes it; answers the length written. out has room for kIntMaxLength + 1 (NUL).
int FormatInt(int32_t v, char* out);
void AppendInt(std::string& out, int64_t v);

// text as strtol with base 0 reads it (leading white space, sign, "0x" hexadecimal, leading 0
// octal, decimal; up to the first character that does not fit; 0 without digits), clamped to
// the 32-bit range as on a platform with a 32-bit long.
int32_t ParseInt32(std::string_view text);
// text as atof reads it in the C locale (decimal or hexadecimal, exponent, inf, nan).
double ParseDouble(std::string_view text);
// ParseDouble's value of a text of the form "%f" writes (an optional "-", digits, ".", digits),
// read without strtod: false (value untouched) for any other text, or where the platform
// has no reading of its own that gives strtod's value (then always false).
bool ParsePlainDecimal(std::string_view text, double* value);
