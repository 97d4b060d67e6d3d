#include "qln/surface_blocks.h"

#include "paramfile/number_text.h"

namespace {

// "LOD 0 - Surface <s>" followed by suffix.
std::string SurfaceBlockName(int surfaceNumber, const char* suffix) {
  std::string name = "LOD 0 - Surface ";
  AppendInt(name, surfaceNumber);
  name += suffix;
  return name;
}

void AppendValue(std::string& line, float value) {
  AppendFixed6(line, value);
  line += ',';
}

}  // namespace

void FormatVertexLine(std::string& line, const SurfaceVertex& vertex) {
  line.clear();
  AppendValue(line, vertex.position.x);
  AppendValue(line, vertex.position.z);
  AppendValue(line, vertex.position.y);
  AppendValue(line, vertex.normal.x);
  AppendValue(line, vertex.normal.z);
  AppendValue(line, vertex.normal.y);
  AppendValue(line, vertex.texCoord.x);
  // The second components are written as 1 minus the widened value, in double precision.
  AppendFixed6(line, 1.0 - static_cast<double>(vertex.texCoord.y));
  line += ',';
  AppendValue(line, vertex.texCoord.z);
  AppendValue(line, vertex.vertexColor.x);
  AppendFixed6(line, 1.0 - static_cast<double>(vertex.vertexColor.y));
  line += ',';
  AppendValue(line, vertex.vertexColor.z);
  AppendValue(line, vertex.materialColor.x);
  AppendValue(line, vertex.materialColor.y);
  AppendFixed6(line, vertex.materialColor.z);
  line += '\n';
}

void FormatFaceLine(std::string& line, const SurfaceFace& face) {
  line.clear();
  AppendInt(line, face.v[0]);
  line += ',';
  AppendInt(line, face.v[2]);
  line += ',';
  AppendInt(line, face.v[1]);
  line += '\n';
}

void WriteSurfaceBlocks(ParameterBlock& output, int surfaceNumber, const Surface& surface,
                        const SurfaceGeometry& geometry, int nodeCount) {
  int32_t vertexCount = static_cast<int32_t>(geometry.vertices.size());
  output.Clear();
  output.SetBlockName(SurfaceBlockName(surfaceNumber, "").c_str());
  output.SetInt("NumberOfVertices", vertexCount);
  output.SetInt("NumberOfFaces", static_cast<int32_t>(geometry.faces.size()));
  output.SetInt("NumberOfMaterials", surface.indexCount);
  std::string key;
  for (int32_t k = 0; k < surface.indexCount; ++k) {
    key = "Material#";
    AppendInt(key, k);
    output.SetInt(key.c_str(), surface.materialIndices[k]);
  }
  output.WriteBlock();

  std::string line;
  output.StartDataBlock(SurfaceBlockName(surfaceNumber, " - Vertices").c_str());
  for (const SurfaceVertex& vertex : geometry.vertices) {
    FormatVertexLine(line, vertex);
    output.WriteDataLine(line);
  }
  output.StartDataBlock(SurfaceBlockName(surfaceNumber, " - Faces").c_str());
  for (const SurfaceFace& face : geometry.faces) {
    FormatFaceLine(line, face);
    output.WriteDataLine(line);
  }
  output.StartDataBlock(SurfaceBlockName(surfaceNumber, " - Object Pointer List").c_str());
  // A node the geometry knows nothing of gave no vertices.
  auto firstOf = [&](int n) {
    return static_cast<size_t>(n) < geometry.firstVertex.size() ? geometry.firstVertex[n]
                                                                : vertexCount;
  };
  for (int n = 0; n < nodeCount; ++n) {
    int32_t first = firstOf(n);
    int32_t next = n + 1 < nodeCount ? firstOf(n + 1) : vertexCount;
    line.clear();
    AppendInt(line, first);
    line += ',';
    AppendInt(line, next - first);
    line += '\n';
    output.WriteDataLine(line);
  }
}
