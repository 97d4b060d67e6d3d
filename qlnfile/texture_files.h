#pragma once
// Where the texture a material-table entry names lies: "TextureMap" holds a bare file name (the
// host's bitmap path without drive and folder), looked for next to the QLN file.

#include <string>

// The path of the regular file named textureMap in the folder of qlnPath: the name as written
// when such a file exists, else the first (in byte order) whose name equals it ignoring the case
// of ASCII letters. Empty when there is none, or when textureMap is empty or names a folder path.
std::string FindTextureFile(const std::string& qlnPath, const std::string& textureMap);

// The warning of a reader (glTF, preview) that finds no file for textureMap, in one wording.
std::string TextureNotFoundWarning(const std::string& textureMap);
