#pragma once
// Reads a QLN file back with ParameterBlock and verifies what a reader relies on: the blocks in
// order with their exact names, counts against lines, indices in range, per-node vertex runs
// adding up, material indices naming existing "Material - %i" blocks, and the field count and
// number form of every data line.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_parts.h"

class ParameterBlock;

struct QlnProblem {
  std::string block;  // the block it was found in; empty for the file as a whole
  int64_t line = 0;   // 1-based line of the file; 0 when no one line is at fault
  std::string message;
};

// Whether a block of that name is one of a QLN file's data blocks (raw comma-separated lines,
// read with FindDataBlock and ReadDataLine): "Object Hierarchy" and each surface's "... -
// Vertices", "... - Faces" and "... - Object Pointer List". Every other QLN block holds entries.
bool IsQlnDataBlockName(std::string_view name);

// Every problem of the QLN file at path, in the order found (none: the file is sound), at most
// maxProblems of them and then one saying that checking stopped. Also checks that every line
// ends in carriage return and line feed on disk. A file that cannot be opened or read is one
// problem. The file is read window by window (of about windowBytes; a longer line whole), twice,
// and never held whole: what is kept across windows is the block index, the lines of the blocks
// other than vertices and faces, and what the checks found. std::bad_alloc when there is no
// room for that.
std::vector<QlnProblem> CheckQlnFile(const std::string& path, size_t maxProblems = 1000,
                                     size_t windowBytes = kTextWindowBytes);

// The same over the bytes of a file as they are on disk (borrowed for the call). Each window is
// checked part by part on the host's work-item threads; the problems are the same, in the same
// order, whatever the number of threads and the size of the windows.
std::vector<QlnProblem> CheckQlnText(std::string_view bytes, size_t maxProblems = 1000,
                                     size_t windowBytes = kTextWindowBytes);
// The same with the block index of the bytes' text made already, so that a reader that goes on
// to read the file indexes it once: index is open for input on TextOfBytes(bytes) from offset 0
// (borrowed for the call; only its index is used, and nothing of it changes).
std::vector<QlnProblem> CheckQlnText(std::string_view bytes, const ParameterBlock& index,
                                     size_t maxProblems = 1000);

// Takes the values of the lines of a file's vertices and faces blocks as the checker reads them
// (ReadFixed6Line, ReadIntLine), so that a reader that goes on to read the file need not read
// those lines again. A block is named by its record in the block index (ParameterBlock::blocks).
// The checker calls Start* for a block from one thread before any of its lines; Put* for each
// of its lines that it finds sound (k: 0-based among the block's lines), for different lines
// on several threads at once; then Filled from one thread, with how many it has put since.
// When the checker finds no problem, each line of every block it started has been put.
class QlnLineValues {
 public:
  virtual ~QlnLineValues() = default;
  // Whether the values of the lines lines of record's block are wanted.
  virtual bool StartVertices(size_t record, int64_t lines) = 0;
  virtual bool StartFaces(size_t record, int64_t lines) = 0;
  virtual void PutVertex(size_t record, int64_t k, const float values[15]) = 0;
  virtual void PutFace(size_t record, int64_t k, const int32_t values[3]) = 0;
  virtual void Filled(size_t record, int64_t lines) = 0;
};

// CheckQlnText with the index made already, leaving the values of the data lines it reads to
// values (borrowed for the call): the problems are the same.
std::vector<QlnProblem> CheckQlnText(std::string_view bytes, const ParameterBlock& index,
                                     QlnLineValues& values, size_t maxProblems = 1000);

// "line 12 [Object Hierarchy]: message", "[Materials]: message" or "message".
std::string FormatQlnProblem(const QlnProblem& problem);
