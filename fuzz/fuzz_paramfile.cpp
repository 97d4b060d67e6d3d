// Fuzz target for the reading side of ParameterBlock: arbitrary bytes as an input file, then
// every reading operation on every block the index finds.
//
//   bash fuzz/run.sh                       (every target, for its budget)
//   build-fuzz/fuzz_paramfile build-fuzz/corpus/fuzz_paramfile fuzz/corpus/paramfile

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/sim/debug_output.h"
#include "paramfile/parameter_block.h"

namespace {

// A crash is what libFuzzer reports; a broken invariant is made into one.
void Require(bool condition) {
  if (!condition) std::abort();
}

void ExerciseLists(const ParameterBlock& block) {
  for (const int size : {1, 2, 5, 13, 64, 4096}) {
    std::string buffer(static_cast<size_t>(size), '#');
    const int length = block.ListKeys(buffer.data(), size);
    Require(length >= 0 && length < size && buffer[static_cast<size_t>(length)] == '\0');
    const int names = block.ListBlockNames(buffer.data(), size);
    Require(names >= 0 && names < size && buffer[static_cast<size_t>(names)] == '\0');
  }
}

void ExerciseTokens(const ParameterBlock& block) {
  Require(block.tokenCount >= 1 && static_cast<size_t>(block.tokenCount) == block.tokens.size());
  for (int i = -1; i <= block.tokenCount; ++i) {
    int32_t intValue = 0;
    float floatValue = 0.0f;
    std::string text;
    const int inside = i >= 0 && i < block.tokenCount ? 1 : 0;
    Require(block.GetTokenInt(i, &intValue) == inside);
    Require(block.GetTokenFloat(i, &floatValue) == inside);
    Require(block.GetTokenText(i, text) == inside);
  }
}

void ExerciseIndex(ParameterBlock& block) {
  Require(block.blockCount == static_cast<int32_t>(block.blocks.size()));
  Require(block.blockCount <= block.blockCapacity && block.blockCapacity % 10 == 0);
  for (int b = 0; b < block.blockCount; ++b) {
    // Copied: the record may not outlive what reading does to the block.
    const std::string name = block.blocks[static_cast<size_t>(b)].name;
    // Names are unique without regard to case; a NUL inside one cuts its C text.
    if (name.find('\0') == std::string::npos) Require(block.FindBlock(name.c_str()) == b);
    if (block.ReadBlock(name.c_str()) == 1) {
      Require(block.entryCount == static_cast<int32_t>(block.entries.size()));
      std::string value;
      int32_t intValue = 0;
      float floatValue = 0.0f;
      for (const std::string& entry : block.entries) {
        const std::string key = entry.substr(0, entry.find('='));
        Require(block.GetValue(key.c_str(), value) == 1 || key.find('\0') != std::string::npos ||
                key.find('\n') != std::string::npos);
        block.GetInt(key.c_str(), &intValue);
        block.GetFloat(key.c_str(), &floatValue);
        block.GetValueDefault(key.c_str(), "default", value);
      }
      ExerciseLists(block);
    }
    const int lines = block.FindDataBlock(name.c_str());
    Require(lines >= 0);
    std::string raw;
    for (int i = 0; i < lines + 1; ++i) {
      const int count = block.ReadDataLine(&raw);
      if (count == 0) break;
      Require(count == block.tokenCount);
      ExerciseTokens(block);
    }
  }
  ExerciseLists(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A memory stream where there are bytes (it cannot be empty), a scratch file otherwise.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::FILE* file = size > 0 ? fmemopen(bytes.data(), size, "rb") : std::tmpfile();
  if (file == nullptr) return 0;

  ParameterBlock block;
  block.OpenForInput(file, 0);
  ExerciseIndex(block);
  // Indexing again from the middle releases the first index.
  block.OpenForInput(file, static_cast<int64_t>(size / 2));
  ExerciseIndex(block);
  block.Clear();
  block.Release();

  std::fclose(file);
  sim::ClearDebugMessages();  // the host keeps every message; a long run must not pile them up
  return 0;
}
