#pragma once
// Cheap checks of a scene file before the Open Asset Import Library sees it, for faults on which
// the library itself would crash, read outside its buffers or exhaust memory rather than report
// an error.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The first bytes of a file that the checks of most formats read.
inline constexpr size_t kGuardHeadBytes = 4096;

// Whether the checks of format extension (lower case, with the dot) read the whole file rather
// than its first kGuardHeadBytes.
bool GuardReadsWholeFile(const std::string& extension);

// Checks a file of format extension from bytes (the whole file, or its first kGuardHeadBytes
// where GuardReadsWholeFile says no) and its size. True when the library may read it; false
// with *fault saying what is wrong. fault is non-null.
bool CheckBeforeAssimp(std::string_view bytes, uint64_t fileSize, const std::string& extension,
                       std::string* fault);

// Checks the text of an OBJ material library (.mtl) that the library would read: true when it
// may, false with *fault saying what is wrong (its line). fault is non-null.
bool CheckMaterialLibrary(std::string_view text, std::string* fault);

// The material libraries an OBJ file's text names ("mtllib"), as written.
std::vector<std::string> MaterialLibrariesOf(std::string_view objText);

// Checks the material libraries that the library reads for the OBJ file at path (its text
// objText): those it names, and the one named as the file where it finds none of them, where
// they exist. True when it may read them; false with *error naming the library and its fault.
bool CheckObjMaterialLibraries(const std::string& path, std::string_view objText,
                               std::string* error);
