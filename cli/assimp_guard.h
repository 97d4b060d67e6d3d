#pragma once
// Cheap checks of a scene file before the Open Asset Import Library sees it, for faults on which
// the library itself would crash, hang or exhaust memory rather than report an error.

#include <cstdint>
#include <string>
#include <string_view>

// The first bytes of a file that the checks read at most.
inline constexpr size_t kGuardHeadBytes = 4096;

// Checks a file of format extension (lower case, with the dot) from its first bytes (head, at
// most kGuardHeadBytes of them) and its size in bytes. True when the library may read it; false
// with *fault saying what is wrong. fault is non-null.
bool CheckBeforeAssimp(std::string_view head, uint64_t fileSize, const std::string& extension,
                       std::string* fault);
