#pragma once
// Generated scene files for the benchmarks: grids of a given number of triangles as JSON and as
// .3ds, and a one-node scene whose multi-material gives a QLN file of many blocks.

#include <cstdint>
#include <string>

// A grid of about triangles triangles (100 quads a row, one smoothing group, texture
// coordinates) under the node "Grid" with the material "Ground": true when written.
bool WriteGridJson(const std::string& path, int64_t triangles);
// The same grid as .3ds: meshes of at most 60,000 faces (the format counts in 16 bits), the
// first the node "Grid" and every other a child of it.
bool WriteGrid3ds(const std::string& path, int64_t triangles);
// One node "Multi" whose multi-material has slots sub-materials of distinct colours, with two
// faces per slot: its QLN export holds a surface, so four blocks, per slot.
bool WriteMultiMaterialJson(const std::string& path, int slots);
