#pragma once
// The four blocks of one surface: its header, its vertices, its faces and its object pointer
// list (which run of vertices each node gave).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "paramfile/parameter_block.h"
#include "qln/surface_geometry.h"
#include "qln/surface_grouping.h"

// Replaces line with the vertex's line, line end included: position and normal as x, z, y,
// then u, 1 - v, w, r, 1 - g, b, and the material colour, each as "%f" writes it.
void FormatVertexLine(std::string& line, const SurfaceVertex& vertex);
// Replaces line with the face's line: the vertex indices of corners 0, 2, 1.
void FormatFaceLine(std::string& line, const SurfaceFace& face);

// A surface's geometry in pieces, so that pieces built apart are written without being joined:
// the vertices of each piece follow those of the pieces before it, and its faces number its own
// vertices from 0.
struct SurfacePieces {
  std::vector<const SurfaceGeometry*> pieces;  // non-null, borrowed; their firstVertex unused
  std::vector<int32_t> firstVertex;  // per node of the node list: the vertex count on reaching it
};

// The texts that data lines are formatted into on their way to the file. Kept by the caller
// from block to block and surface to surface, their memory is touched once per export rather
// than asked for afresh by every block.
struct SurfaceText {
  // Lines formatted in place: room is made before a line is put, and never filled first.
  struct Lines {
    std::unique_ptr<char[]> bytes;
    size_t size = 0, capacity = 0;
    // Where the next line goes, with room for at least n bytes (what is held is kept).
    char* Room(size_t n);
    std::string_view View() const { return {bytes.get(), size}; }
  };
  std::vector<Lines> chunks[2];  // two rounds of chunks of lines
};

// Writes "LOD 0 - Surface <surfaceNumber>" and its "Vertices", "Faces" and "Object Pointer
// List" blocks through output. nodeCount is the node list's length, the size of
// geometry.firstVertex. text (nullable: then a text of the call's own) is reused.
void WriteSurfaceBlocks(ParameterBlock& output, int surfaceNumber, const Surface& surface,
                        const SurfacePieces& geometry, int nodeCount, SurfaceText* text = nullptr);
// The same for a surface's geometry in one piece.
void WriteSurfaceBlocks(ParameterBlock& output, int surfaceNumber, const Surface& surface,
                        const SurfaceGeometry& geometry, int nodeCount,
                        SurfaceText* text = nullptr);
