// The progress line's counts, from what the plug-in writes and sends in pieces of any size.

#include "cli/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/windows_api.h"

namespace {

// Surfaces 0 and 1 run through to their pointer lists, while the text stops right after the header
// of surface 2, so two of the three announced surfaces count as written. The headers of a
// surface's subsections must not add to that count.
constexpr const char* kQln =
    "[Materials]\nNumberOfMaterials=0\n[Object Hierarchy]\n[LOD Information]\nNumberOfLOD=1\n"
    "[LOD 0]\nNumberOfSurfaces=3\n"
    "[LOD 0 - Surface 0]\nNumberOfVertices=0\n[LOD 0 - Surface 0 - Vertices]\n[LOD 0 - Surface 0 - "
    "Faces]\n"
    "[LOD 0 - Surface 0 - Object Pointer List]\n0,0\n"
    "[LOD 0 - Surface 1]\n[LOD 0 - Surface 1 - Vertices]\n[LOD 0 - Surface 1 - Faces]\n"
    "[LOD 0 - Surface 1 - Object Pointer List]\n0,0\n[LOD 0 - Surface 2]\n";

TEST(ExportProgress, CountsSurfacesAndNodesWhateverThePieces) {
  const std::string text = kQln;
  // Pieces of 1, 2 and 7 bytes cut headers and markers at varying places; 1000 exceeds both texts,
  // so each arrives whole.
  for (size_t piece : {1u, 2u, 7u, 1000u}) {
    std::FILE* terminal = std::tmpfile();
    {
      // The inner scope destroys progress before the stream's position is checked and the stream
      // is closed.
      ExportProgress progress(terminal, 4, 0);
      for (size_t at = 0; at < text.size(); at += piece) {
        const std::string part = text.substr(at, piece);
        progress.OnWritten(part.data(), part.size());
      }
      // The third marker has no name or newline after it, yet is counted: 3 nodes.
      const std::string debug =
          "Exporting out.qln\nWriting node :A\nWriting node :B\nWriting node :";
      for (size_t at = 0; at < debug.size(); at += piece) {
        const std::string part = debug.substr(at, piece);
        progress.OnDebugText(part.data(), part.size());
      }
      EXPECT_EQ(progress.surfaceCount, 3) << piece;
      EXPECT_EQ(progress.surfacesWritten, 2) << piece;
      EXPECT_EQ(progress.nodesWritten, 3) << piece;
      EXPECT_EQ(progress.Line(), "orvelle: writing 3 of 4 nodes, 2 of 3 surfaces") << piece;
    }
    // A quick export draws nothing.
    EXPECT_EQ(std::ftell(terminal), 0L);
    std::fclose(terminal);
  }
}

TEST(ExportProgress, WatchesTheDebuggerOutputAndCountsVueFrames) {
  std::FILE* terminal = std::tmpfile();
  {
    ExportProgress progress(terminal, 2, 5);
    // These calls reach progress without naming it, and the three pieces form one node line.
    OutputDebugStringA("Writing node :");
    OutputDebugStringA("Box01");
    OutputDebugStringA("\n");
    // A frame counts from its header, so FRAME 1 counts without any transforms.
    const std::string vue = "FRAME 0\r\ntransform \"A\" 1 2 3\r\nFRAME 1\r\n";
    progress.OnWritten(vue.data(), vue.size());
    EXPECT_EQ(progress.nodesWritten, 1);
    EXPECT_EQ(progress.framesWritten, 2);
    EXPECT_EQ(progress.Line(), "orvelle: writing 1 of 2 nodes, 2 of 5 frames");
  }
  std::fclose(terminal);
}

}  // namespace
