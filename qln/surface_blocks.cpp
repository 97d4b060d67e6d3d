#include "qln/surface_blocks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/work_items.h"
#include "paramfile/number_text.h"

namespace {

// "LOD 0 - Surface <s>" followed by suffix.
std::string SurfaceBlockName(int surfaceNumber, const char* suffix) {
  std::string name = "LOD 0 - Surface ";
  AppendInt(name, surfaceNumber);
  name += suffix;
  return name;
}

// The text of three values as the last vertex line wrote them, for as long as the next lines
// repeat their bits: a surface's vertices mostly share a material colour and a vertex colour.
struct RepeatedText {
  uint32_t bits[3] = {};
  bool known = false;
  int length = 0;
  char text[3 * (kFixed6MaxLength + 1)];
};

uint32_t BitsOf(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Writes the three values at p with commas between, the second as 1 minus its widened value
// when oneMinusSecond; taken from repeated while the values' bits are those it holds.
char* PutThree(char* p, const Point3& values, bool oneMinusSecond, RepeatedText& repeated) {
  const uint32_t bits[3] = {BitsOf(values.x), BitsOf(values.y), BitsOf(values.z)};
  if (!repeated.known || std::memcmp(bits, repeated.bits, sizeof bits) != 0) {
    char* t = repeated.text;
    t += FormatFixed6(values.x, t);
    *t++ = ',';
    t += oneMinusSecond ? FormatFixed6(1.0 - static_cast<double>(values.y), t)
                        : FormatFixed6(values.y, t);
    *t++ = ',';
    t += FormatFixed6(values.z, t);
    repeated.length = static_cast<int>(t - repeated.text);
    std::memcpy(repeated.bits, bits, sizeof bits);
    repeated.known = true;
  }
  std::memcpy(p, repeated.text, static_cast<size_t>(repeated.length));
  return p + repeated.length;
}

// What a run of vertex lines repeats from line to line.
struct VertexLineRepeats {
  RepeatedText vertexColor, materialColor;
};

// The longest vertex line: fifteen values, each with a comma or the line end after it.
constexpr size_t kVertexLineMax = 15 * (kFixed6MaxLength + 1);
// The longest face line: three indices, each with a comma or the line end after it.
constexpr size_t kFaceLineMax = 3 * (kIntMaxLength + 1);

using Lines = SurfaceText::Lines;

// The vertex's line put in place at the end of text.
void AppendVertexLine(Lines& text, const SurfaceVertex& vertex, VertexLineRepeats& repeats) {
  char* p = text.Room(kVertexLineMax);
  auto put = [&p](float value) {
    p += FormatFixed6(value, p);
    *p++ = ',';
  };
  put(vertex.position.x);
  put(vertex.position.z);
  put(vertex.position.y);
  put(vertex.normal.x);
  put(vertex.normal.z);
  put(vertex.normal.y);
  put(vertex.texCoord.x);
  // The second components are written as 1 minus the widened value, in double precision.
  p += FormatFixed6(1.0 - static_cast<double>(vertex.texCoord.y), p);
  *p++ = ',';
  put(vertex.texCoord.z);
  p = PutThree(p, vertex.vertexColor, true, repeats.vertexColor);
  *p++ = ',';
  p = PutThree(p, vertex.materialColor, false, repeats.materialColor);
  *p++ = '\n';
  text.size = static_cast<size_t>(p - text.bytes.get());
}

// The face's corners numbered from base.
void AppendFaceLine(Lines& text, const SurfaceFace& face, int32_t base = 0) {
  char* p = text.Room(kFaceLineMax);
  p += FormatInt(face.v[0] + base, p);
  *p++ = ',';
  p += FormatInt(face.v[2] + base, p);
  *p++ = ',';
  p += FormatInt(face.v[1] + base, p);
  *p++ = '\n';
  text.size = static_cast<size_t>(p - text.bytes.get());
}

// A node's run of vertices: its first vertex and how many.
void AppendRunLine(Lines& text, int32_t first, int32_t count) {
  char* p = text.Room(kFaceLineMax);
  p += FormatInt(first, p);
  *p++ = ',';
  p += FormatInt(count, p);
  *p++ = '\n';
  text.size = static_cast<size_t>(p - text.bytes.get());
}

// Lines 0 to count - 1, appended by append(text, begin, end) for lines begin to end - 1,
// written in order in chunks of many lines. The chunks of a round are formatted as independent work
// items, each into a text of its own, while one more item writes the round before, whole chunk by
// whole chunk: output keeps its order, and memory stays at two rounds of chunks.
// lineBytes: about the length of a line, room for which a new chunk takes at once rather than
// growing by copies.
template <class AppendLine>
void WriteLinesInChunks(ParameterBlock& output, size_t count, size_t lineBytes,
                        SurfaceText& buffers, AppendLine append) {
  constexpr size_t kLinesPerChunk = 4096;
  constexpr size_t kChunksPerRound = 16;
  if (count == 0) return;
  const size_t chunkCount = (count + kLinesPerChunk - 1) / kLinesPerChunk;
  std::vector<Lines>(&rounds)[2] = buffers.chunks;
  for (auto& round : rounds) {
    if (round.size() < std::min(kChunksPerRound, chunkCount))
      round.resize(std::min(kChunksPerRound, chunkCount));
    for (Lines& chunk : round) {
      chunk.size = 0;
      chunk.Room(kLinesPerChunk * lineBytes);
    }
  }
  const size_t roundCount = (chunkCount + kChunksPerRound - 1) / kChunksPerRound;
  size_t written = 0;  // chunks of the previous round waiting to be written
  // One round more than there are, to write the last.
  for (size_t r = 0; r <= roundCount; ++r) {
    const size_t firstChunk = r * kChunksPerRound;
    const size_t round = r < roundCount ? std::min(kChunksPerRound, chunkCount - firstChunk) : 0;
    std::vector<Lines>& texts = rounds[r % 2];
    std::vector<Lines>& previous = rounds[(r + 1) % 2];
    RunWorkItems(static_cast<int>(round + 1), [&](int item) {
      if (item == 0) {
        for (size_t c = 0; c < written; ++c) output.WriteDataLine(previous[c].View());
        return;
      }
      Lines& text = texts[static_cast<size_t>(item - 1)];
      text.size = 0;
      const size_t begin = (firstChunk + static_cast<size_t>(item - 1)) * kLinesPerChunk;
      const size_t end = std::min(count, begin + kLinesPerChunk);
      append(text, begin, end);
    });
    written = round;
  }
}

}  // namespace

char* SurfaceText::Lines::Room(size_t n) {
  if (capacity - size < n) {
    const size_t grown = std::max(size + n, 2 * capacity);
    std::unique_ptr<char[]> more(new char[grown]);
    if (size != 0) std::memcpy(more.get(), bytes.get(), size);
    bytes = std::move(more);
    capacity = grown;
  }
  return bytes.get() + size;
}

void FormatVertexLine(std::string& line, const SurfaceVertex& vertex) {
  Lines text;
  VertexLineRepeats repeats;
  AppendVertexLine(text, vertex, repeats);
  line.assign(text.View());
}

void FormatFaceLine(std::string& line, const SurfaceFace& face) {
  Lines text;
  AppendFaceLine(text, face);
  line.assign(text.View());
}

void WriteSurfaceBlocks(ParameterBlock& output, int surfaceNumber, const Surface& surface,
                        const SurfacePieces& geometry, int nodeCount, SurfaceText* text) {
  SurfaceText own;
  SurfaceText& buffers = text != nullptr ? *text : own;
  // Where each piece's vertices and faces begin in the surface's, and where they all end.
  const size_t pieceCount = geometry.pieces.size();
  std::vector<size_t> vertexStart(pieceCount + 1, 0), faceStart(pieceCount + 1, 0);
  for (size_t k = 0; k < pieceCount; ++k) {
    vertexStart[k + 1] = vertexStart[k] + geometry.pieces[k]->vertices.size();
    faceStart[k + 1] = faceStart[k] + geometry.pieces[k]->faces.size();
  }
  // The piece that holds item i of starts, and i's place in it; called in increasing order of
  // i within a chunk.
  auto pieceOf = [](const std::vector<size_t>& starts, size_t i) {
    return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), i) - starts.begin()) -
           1;
  };
  const int32_t vertexCount = static_cast<int32_t>(vertexStart[pieceCount]);
  output.Clear();
  output.SetBlockName(SurfaceBlockName(surfaceNumber, "").c_str());
  output.SetInt("NumberOfVertices", vertexCount);
  output.SetInt("NumberOfFaces", static_cast<int32_t>(faceStart[pieceCount]));
  output.SetInt("NumberOfMaterials", surface.indexCount);
  std::string key;
  for (int32_t k = 0; k < surface.indexCount; ++k) {
    key = "Material#";
    AppendInt(key, k);
    output.SetInt(key.c_str(), surface.materialIndices[k]);
  }
  output.WriteBlock();

  output.StartDataBlock(SurfaceBlockName(surfaceNumber, " - Vertices").c_str());
  // Vertex lines of unit normals and colours and of coordinates below ten hold about 135
  // characters.
  WriteLinesInChunks(output, vertexStart[pieceCount], 144, buffers,
                     [&](Lines& text, size_t begin, size_t end) {
                       VertexLineRepeats repeats;
                       for (size_t k = pieceOf(vertexStart, begin); begin < end; ++k) {
                         const std::vector<SurfaceVertex>& vertices = geometry.pieces[k]->vertices;
                         const size_t stop = std::min(end, vertexStart[k + 1]);
                         for (size_t i = begin; i < stop; ++i)
                           AppendVertexLine(text, vertices[i - vertexStart[k]], repeats);
                         begin = stop;
                       }
                     });
  output.StartDataBlock(SurfaceBlockName(surfaceNumber, " - Faces").c_str());
  WriteLinesInChunks(output, faceStart[pieceCount], 24, buffers,
                     [&](Lines& text, size_t begin, size_t end) {
                       for (size_t k = pieceOf(faceStart, begin); begin < end; ++k) {
                         const std::vector<SurfaceFace>& faces = geometry.pieces[k]->faces;
                         const auto base = static_cast<int32_t>(vertexStart[k]);
                         const size_t stop = std::min(end, faceStart[k + 1]);
                         for (size_t i = begin; i < stop; ++i)
                           AppendFaceLine(text, faces[i - faceStart[k]], base);
                         begin = stop;
                       }
                     });
  output.StartDataBlock(SurfaceBlockName(surfaceNumber, " - Object Pointer List").c_str());
  // A node the geometry knows nothing of gave no vertices.
  auto firstOf = [&](size_t n) {
    return n < geometry.firstVertex.size() ? geometry.firstVertex[n] : vertexCount;
  };
  const size_t nodes = static_cast<size_t>(std::max(nodeCount, 0));
  WriteLinesInChunks(output, nodes, 16, buffers, [&](Lines& text, size_t begin, size_t end) {
    for (size_t n = begin; n < end; ++n) {
      const int32_t first = firstOf(n);
      const int32_t next = n + 1 < nodes ? firstOf(n + 1) : vertexCount;
      AppendRunLine(text, first, next - first);
    }
  });
}

void WriteSurfaceBlocks(ParameterBlock& output, int surfaceNumber, const Surface& surface,
                        const SurfaceGeometry& geometry, int nodeCount, SurfaceText* text) {
  WriteSurfaceBlocks(output, surfaceNumber, surface,
                     SurfacePieces{{&geometry}, geometry.firstVertex}, nodeCount, text);
}
