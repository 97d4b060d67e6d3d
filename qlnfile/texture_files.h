#pragma once
// Where a texture lies: one rule for every tool that looks for one. `info` looks for a scene's
// bitmaps with it, `qln --copy-textures` copies what it finds, `gltf` and `preview` look for a
// QLN file's "TextureMap" (a bare file name) with it, so a texture `info` reports missing is the
// one the others miss. A texture the scene file embeds (loaders/scene_notes.h: EmbeddedImage) is
// no file to find: `info` says it is embedded, `qln --copy-textures` writes it beside the QLN file
// under the name the QLN file gives, and `gltf` and `preview` of a scene file find it there, beside
// the QLN files of their temporary export.

#include <string>
#include <vector>

// A folder to look in, and whether its subfolders are looked in too.
struct TextureFolder {
  std::string path;    // empty: the current folder
  bool below = false;  // its subfolders too, breadth first
};

// The regular file that path names: path as written (relative to folders[0], or absolute) when
// such a file exists; else a file of path's file name (what follows its last "/", "\" or drive
// colon), ASCII letter case ignored, in the folders in order: within a folder the shallowest,
// then the first in byte order. Empty when there is none, or path is empty or names no file.
std::string FindTexture(const std::string& path, const std::vector<TextureFolder>& folders);

// Where a reader of the QLN file at qlnPath finds textureMap: next to the QLN file, then in each
// of searchFolders and below them (FindTexture). A textureMap that holds a folder part (no file
// that the plug-in writes) finds nothing.
std::string FindTextureFile(const std::string& qlnPath, const std::string& textureMap,
                            const std::vector<std::string>& searchFolders = {});

// The warning of a reader (glTF, preview) that finds no file for textureMap, in one wording.
std::string TextureNotFoundWarning(const std::string& textureMap);
