// The chunk check before lib3ds: sound files pass, and every fault is reported with its chunk and
// offset instead of reaching lib3ds.

#include "loaders/chunk_structure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "loaders/scene_3ds.h"
#include "tests/cli/command_runner.h"
#include "tests/loaders/studio_fixtures.h"

namespace {

// Low byte first. The braces build the string from two chars, so zero bytes are kept: 0x4110 gives
// 0x10 0x41, and 0 gives two zero bytes.
std::string Word(unsigned v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string Dword(uint32_t v) { return Word(v & 0xFFFF) + Word(v >> 16); }
// Copies the bits rather than converting the value, so 1.0f is written as 00 00 80 3F. The
// assertion keeps memcpy within the four bytes of the integer.
std::string Float(float f) {
  uint32_t bits;
  static_assert(sizeof bits == sizeof f);
  std::memcpy(&bits, &f, sizeof f);
  return Dword(bits);
}
// The length counts the 6-byte header as well, so an empty body gives 6 and a Dword body 10. It is
// measured from the body and is therefore right; a case that wants a false length writes id and
// length by hand with Word and Dword.
std::string Chunk(unsigned id, const std::string& body) {
  return Word(id) + Dword(static_cast<uint32_t>(body.size() + 6)) + body;
}
// The terminator is appended as a counted string, because a plain "\0" literal would be taken as
// empty and add nothing.
std::string Name(const std::string& s) { return s + std::string(1, '\0'); }

// The parts of a small file, each of which a case may replace.
struct Parts {
  // A count of 3 and three points of 12 bytes: 38 bytes of data, 44 with the header.
  std::string points = Chunk(0x4110, Word(3) + Float(0) + Float(0) + Float(0) + Float(1) +
                                         Float(0) + Float(0) + Float(0) + Float(1) + Float(0));
  // One face with corners 0, 1 and 2 and a closing word. It has no chunk header of its own,
  // because File() puts the face chunk around it together with the chunks nested there.
  std::string faceData = Word(1) + Word(0) + Word(1) + Word(2) + Word(7);
  // The material's name, a count of 1 and the face number 0, which counts from zero.
  std::string materialGroup = Chunk(0x4130, Name("M") + Word(1) + Word(0));
  std::string smoothing = Chunk(0x4150, Dword(1));
  std::string faceTail;
  std::string objectName = Name("Box");
  std::string meshTail;
  std::string nodeId = Chunk(0xB030, Word(0));
  // The last word is the number of the parent node; 0xFFFF stands for no parent.
  std::string nodeHeader = Chunk(0xB010, Name("Box") + Word(0) + Word(0) + Word(0xFFFF));
  // A 14-byte head ending in the key count, here 1, then one key of 18 bytes: frame 0, a word and
  // three floats.
  std::string track = Chunk(0xB020, Word(0) + Dword(0) + Dword(0) + Dword(1) + Dword(0) + Word(0) +
                                        Float(0) + Float(0) + Float(0));
  std::string moreNodes;

  // Builds from the inside out, so the lengths around a replaced part stay right and the fault is
  // that part's alone. The offsets in the expected messages follow from this order: mesh at 42,
  // points at 48, faces at 48 + 44 = 92, face materials at 108, smoothing at 120, meshTail at 130.
  // Without a tail the node header is at 164. Changing the size of a default part moves everything
  // after it.
  std::string File() const {
    const std::string faces = Chunk(0x4120, faceData + materialGroup + smoothing + faceTail);
    const std::string mesh = Chunk(0x4100, points + faces + meshTail);
    const std::string mdata =
        Chunk(0x3D3D, Chunk(0x3D3E, Dword(3)) + Chunk(0x4000, objectName + mesh));
    const std::string kf =
        Chunk(0xB000, Chunk(0xB00A, Word(5) + Name("x") + Dword(100)) +
                          Chunk(0xB002, nodeId + nodeHeader + track) + moreNodes);
    return Chunk(0x4D4D, Chunk(0x0002, Dword(3)) + mdata + kf);
  }
};

TEST(ChunkStructure, SmallFileAndFilesWrittenByLib3dsPassAndLoad) {
  ChunkFault fault;
  const std::string small = Parts().File();
  EXPECT_TRUE(Check3dsChunks(small, &fault)) << fault.message;
  sim::Scene scene;
  std::string error;
  ASSERT_TRUE(Load3dsSceneBytes(small, "small.3ds", &scene, &error)) << error;
  // Stops the test here if the node is missing, since the next line goes through the pointer.
  ASSERT_NE(scene.FindNode("Box"), nullptr);
  EXPECT_EQ(scene.FindNode("Box")->BaseObject()->GetMesh().getNumFaces(), 1);

  const std::string path = ::testing::TempDir() + "chunk_structure_cube.3ds";
  StudioFile file;
  file.materials = {StudioMaterial("M")};
  file.meshes = {StudioCube("Cube", "M")};
  StudioNode node;
  node.name = "Cube";
  node.position = {{0, {1, 2, 3}}, {10, {4, 5, 6}}};
  file.nodes = {node};
  ASSERT_TRUE(WriteStudioFile(file, path));
  EXPECT_TRUE(Check3dsChunks(ReadFileBytes(path), &fault)) << fault.message;
}

TEST(ChunkStructure, EveryTruncationIsAFaultAndNeverReachesLib3ds) {
  const std::string whole = Parts().File();
  // Stops one short of the whole file, which is sound. Any cut is already a fault of the outermost
  // chunk: below 6 bytes its header is incomplete, and from 6 on its length still names the full
  // size.
  for (size_t size = 0; size < whole.size(); ++size) {
    ChunkFault fault;
    EXPECT_FALSE(Check3dsChunks(whole.substr(0, size), &fault)) << size;
    sim::Scene scene;
    std::string error;
    EXPECT_FALSE(Load3dsSceneBytes(whole.substr(0, size), "cut.3ds", &scene, &error)) << size;
    // rfind from position 0 can match only at the start, so this asks for the file name as a
    // prefix.
    EXPECT_EQ(error.rfind("cut.3ds: ", 0), 0u) << error;
  }
}

TEST(ChunkStructure, FaultsNameTheFirstBadChunkAndItsOffset) {
  const struct {
    const char* what;
    // Takes a lambda without captures. Each one gets fresh default parts and may read them before
    // changing them, as the second point list does.
    void (*spoil)(Parts&);
    std::string message;
  } cases[] = {
      {"zero length", [](Parts& p) { p.meshTail = Word(0x4160) + Dword(0); },
       "chunk 0x4160 (mesh matrix) at offset 130: length 0 is shorter than a chunk header"},
      {"past its parent", [](Parts& p) { p.meshTail = Word(0x4165) + Dword(100) + "x"; },
       "chunk 0x4165 at offset 130: length 100 runs past the end of the chunk that holds it "
       "(0x4100 at offset 42, "
       "ending at offset 137)"},
      {"stray bytes", [](Parts& p) { p.meshTail = "abc"; },
       "chunk 0x4100 (mesh) at offset 42: its last 3 bytes are too few for a chunk header"},
      {"points", [](Parts& p) { p.points = Chunk(0x4110, Word(10) + Float(0)); },
       "chunk 0x4110 (points) at offset 48: 10 points needs 122 bytes of data, but the chunk holds "
       "6"},
      {"corner", [](Parts& p) { p.faceData = Word(1) + Word(0) + Word(1) + Word(5) + Word(7); },
       "chunk 0x4120 (faces) at offset 92: face 0 uses point 5, but the mesh has 3 points"},
      {"two point lists", [](Parts& p) { p.meshTail = p.points; },
       "chunk 0x4100 (mesh) at offset 42: the mesh has more than one point list"},
      {"face number",
       [](Parts& p) { p.materialGroup = Chunk(0x4130, Name("M") + Word(1) + Word(5)); },
       "chunk 0x4130 (face materials) at offset 108: face number 5 names no face (the mesh has 1)"},
      {"smoothing", [](Parts& p) { p.smoothing = Chunk(0x4150, Word(1)); },
       "chunk 0x4150 (smoothing groups) at offset 120: smoothing words for 1 faces needs 4 bytes"},
      {"unended name", [](Parts& p) { p.nodeHeader = Chunk(0xB010, "Box"); },
       "chunk 0xB010 (node header) at offset 164: its name is not ended within the chunk"},
      {"long name",
       [](Parts& p) {
         // 70 characters, properly ended, so the length limit is what fails and not a missing
         // terminator.
         p.nodeHeader = Chunk(0xB010, Name(std::string(70, 'n')) + Word(0) + Word(0) + Word(0));
       },
       "its name is longer than 63 characters"},
      {"keys",
       [](Parts& p) { p.track = Chunk(0xB020, Word(0) + Dword(0) + Dword(0) + Dword(1000000)); },
       "chunk 0xB020 (position track) at offset"},
      {"key past the track",
       [](Parts& p) {
         // The head promises two keys. Key 0 has its full 18 bytes, but key 1 breaks off after 10
         // (frame, word and one float), so the message must name key 1.
         p.track =
             Chunk(0xB020, Word(0) + Dword(0) + Dword(0) + Dword(2) + Dword(0) + Word(0) +
                               Float(0) + Float(0) + Float(0) + Dword(5) + Word(1) + Float(0));
       },
       "key 1 runs past the end of the track"},
      {"keys out of order",
       [](Parts& p) {
         const std::string key = Word(0) + Float(0) + Float(0) + Float(0);
         // Both keys are complete and both are at frame 3: frames must strictly rise, so an equal
         // one is a fault too.
         p.track = Chunk(
             0xB020, Word(1) + Dword(0) + Dword(0) + Dword(2) + Dword(3) + key + Dword(3) + key);
       },
       "key 1 at frame 3 does not come after the key before it (frame 3)"},
      {"track twice",
       [](Parts& p) {
         // A morph track's key holds a name in place of the three floats.
         const std::string morph = Chunk(
             0xB026, Word(0) + Dword(0) + Dword(0) + Dword(1) + Dword(0) + Word(0) + Name("Box"));
         p.track = morph + morph;
       },
       "the node already has this track"},
      {"long morph name",
       [](Parts& p) {
         // Eleven characters, one more than the limit for this name, which is far below the 63 of
         // a node header.
         p.track = Chunk(0xB026, Word(0) + Dword(0) + Dword(0) + Dword(1) + Dword(0) + Word(0) +
                                     Name("ElevenChars"));
       },
       "its name is longer than 10 characters"},
      {"same node number", [](Parts& p) { p.moreNodes = Chunk(0xB002, p.nodeId + p.nodeHeader); },
       "chunk 0xB030 (node number) at offset"},
      {"parent loop",
       [](Parts& p) {
         // Node 0 names node 2 as its parent and node 2 names node 0, so following the parents
         // goes 0, 2, 0. Both nodes exist and have different numbers, which leaves the loop as the
         // fault.
         p.nodeHeader = Chunk(0xB010, Name("Box") + Word(0) + Word(0) + Word(2));
         p.moreNodes = Chunk(0xB002, Chunk(0xB030, Word(2)) +
                                         Chunk(0xB010, Name("Box") + Word(0) + Word(0) + Word(0)));
       },
       "lead back to itself"},
      {"headless node", [](Parts& p) { p.moreNodes = Chunk(0xB002, Chunk(0xB030, Word(9))); },
       "chunk 0xB002 (object node) at offset"},
  };
  for (const auto& c : cases) {
    Parts parts;
    c.spoil(parts);
    const std::string bytes = parts.File();
    ChunkFault fault;
    EXPECT_FALSE(Check3dsChunks(bytes, &fault)) << c.what;
    // Looks for a piece of the message, because some cases give only the part that matters and
    // leave out the offset.
    EXPECT_NE(fault.message.find(c.message), std::string::npos) << c.what << ": " << fault.message;
    sim::Scene scene;
    std::string error;
    EXPECT_FALSE(Load3dsSceneBytes(bytes, "bad.3ds", &scene, &error)) << c.what;
    // The loader must pass on the check's own message unchanged, with just the file name in front.
    EXPECT_EQ(error, "bad.3ds: " + fault.message);
  }
}

TEST(ChunkStructure, WholeFileFaultsSayWhatTheFileIs) {
  ChunkFault fault;
  EXPECT_FALSE(Check3dsChunks("", &fault));
  EXPECT_EQ(fault.message,
            "the file is too short to be a .3ds file (0 bytes; a .3ds file begins with a 6-byte "
            "chunk header)");
  // The length is right here (9 bytes), so the id alone decides.
  EXPECT_FALSE(Check3dsChunks(Chunk(0x1234, "abc"), &fault));
  EXPECT_EQ(fault.message, "not a .3ds file: it begins with chunk 0x1234, not 0x4D4D");
  // The id is right but the length of 1000 is not: the file has 2 + 4 + 3 = 9 bytes. With no chunk
  // around it, the message names the end of the file as the limit.
  EXPECT_FALSE(Check3dsChunks(Word(0x4D4D) + Dword(1000) + "abc", &fault));
  EXPECT_EQ(fault.message,
            "chunk 0x4D4D (file) at offset 0: length 1000 runs past the end of the file (9 bytes)");
}

}  // namespace
