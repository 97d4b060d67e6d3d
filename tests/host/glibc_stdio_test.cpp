// glibc's FILE fields as host/glibc_stdio.h reads them, pinned on a plain cookie stream. When one
// of these fails after a glibc upgrade, the text-mode streams' positions are wrong too: mend
// glibc_stdio.h to the new library before looking anywhere else.

#include "host/glibc_stdio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A cookie stream over text in memory that records what it is handed to write.
struct MemoryCookie {
  std::string text;
  size_t at = 0;
  std::string written;
};

ssize_t ReadMemory(void* cookie, char* buf, size_t size) {
  auto* m = static_cast<MemoryCookie*>(cookie);
  const size_t n = std::min(size, m->text.size() - m->at);
  std::memcpy(buf, m->text.data() + m->at, n);
  m->at += n;
  return static_cast<ssize_t>(n);
}

ssize_t WriteMemory(void* cookie, const char* buf, size_t size) {
  static_cast<MemoryCookie*>(cookie)->written.append(buf, size);
  return static_cast<ssize_t>(size);
}

int SeekMemory(void* cookie, off64_t* offset, int whence) {
  auto* m = static_cast<MemoryCookie*>(cookie);
  if (whence != SEEK_SET || *offset < 0) return -1;
  m->at = static_cast<size_t>(*offset);
  return 0;
}

std::FILE* OpenMemory(MemoryCookie* cookie, const char* mode, std::vector<char>& buffer) {
  cookie_io_functions_t functions{};
  functions.read = ReadMemory;
  functions.write = WriteMemory;
  functions.seek = SeekMemory;
  std::FILE* stream = fopencookie(cookie, mode, functions);
  if (stream != nullptr) setvbuf(stream, buffer.data(), _IOFBF, buffer.size());
  return stream;
}

constexpr const char* kLayoutChanged =
    "glibc's FILE no longer holds what host/glibc_stdio.h reads: mend that header";

TEST(GlibcStdio, UnwrittenBytesAreTheBufferedWritesUntilFlushed) {
  MemoryCookie cookie;
  std::vector<char> buffer(4096);
  std::FILE* stream = OpenMemory(&cookie, "w", buffer);
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(BufferOf(stream).unwritten.empty()) << kLayoutChanged;
  std::fputs("ab\ncd", stream);
  EXPECT_EQ(BufferOf(stream).unwritten, "ab\ncd") << kLayoutChanged;
  EXPECT_EQ(BufferOf(stream).unwritten.data(), buffer.data()) << kLayoutChanged;
  std::fflush(stream);
  EXPECT_TRUE(BufferOf(stream).unwritten.empty()) << kLayoutChanged;
  EXPECT_EQ(cookie.written, "ab\ncd");
  std::fclose(stream);
}

TEST(GlibcStdio, UnreadBytesAndTheOffsetFieldFollowReads) {
  MemoryCookie cookie;
  cookie.text = "hello world";
  std::vector<char> buffer(4096);
  std::FILE* stream = OpenMemory(&cookie, "r", buffer);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::fseek(stream, 0, SEEK_SET), 0);
  EXPECT_EQ(OffsetFieldOf(stream), 0) << kLayoutChanged;
  EXPECT_EQ(std::fgetc(stream), 'h');
  EXPECT_EQ(std::fgetc(stream), 'e');
  // One read took the whole text; the offset field stands at its end.
  EXPECT_EQ(BufferOf(stream).unread, 9u) << kLayoutChanged;
  EXPECT_EQ(OffsetFieldOf(stream), 11) << kLayoutChanged;
  SetOffsetFieldOf(stream, -2);
  EXPECT_EQ(OffsetFieldOf(stream), -2) << kLayoutChanged;
  std::fclose(stream);
}

}  // namespace
