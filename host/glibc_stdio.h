#pragma once
// The one place that reads glibc's FILE internals. The text-mode streams (text_stream.cpp) are
// cookie streams whose positions glibc works out from its own buffer, in translated units; to
// answer in raw offsets, their seek function has to see that buffer and glibc's offset field,
// which no public interface shows (stdio_ext.h gives only the count of unwritten bytes,
// __fpending, used where it is enough). A glibc that changes these fields fails
// tests/host/glibc_stdio_test.cpp first; fix this header then, not text_stream.cpp.
// glibc only; nothing of the Windows build includes it.

#include <stdio_ext.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string_view>

#if !defined(__GLIBC__)
#error "glibc_stdio.h reads glibc's FILE"
#endif

// The part of stream's buffer between glibc's buffer pointers.
struct StdioBuffer {
  std::string_view unwritten;  // written by the caller, not yet handed to the write function
  std::size_t unread = 0;      // handed over by the read function, not yet taken by the caller
  // The distance from the end of the read bytes to the start of the unwritten ones (glibc adds
  // its negation to a position it is told while writes are pending).
  std::ptrdiff_t readEndToWriteBase = 0;
};

inline StdioBuffer BufferOf(std::FILE* stream) {
  StdioBuffer buffer;
  if (__fpending(stream) > 0) {
    buffer.unwritten =
        std::string_view(stream->_IO_write_base,
                         static_cast<std::size_t>(stream->_IO_write_ptr - stream->_IO_write_base));
  }
  const std::ptrdiff_t unread = stream->_IO_read_end - stream->_IO_read_ptr;
  buffer.unread = unread > 0 ? static_cast<std::size_t>(unread) : 0;
  buffer.readEndToWriteBase = stream->_IO_read_end - stream->_IO_write_base;
  return buffer;
}

// glibc's idea of stream's file offset: the position of its buffer's read end, -1 when unknown.
// glibc sets it from the seek function's answer and moves it by what the read function gives.
inline off64_t OffsetFieldOf(std::FILE* stream) { return stream->_offset; }
inline void SetOffsetFieldOf(std::FILE* stream, off64_t offset) { stream->_offset = offset; }
