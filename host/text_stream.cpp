// C streams with the Windows C library's text mode on every platform.
//
// A text-mode stream is a glibc cookie stream over a binary FILE*. Writing turns each "\n" into
// "\r\n"; reading turns "\r\n" into "\n", keeps a lone "\r", and stops at a Ctrl-Z. Positions
// are raw file offsets. glibc keeps the cookie stream's own buffer of translated bytes and works
// out positions from it in translated units, so the cookie reads glibc's buffer pointers to
// turn them into raw offsets (see SeekText), through glibc_stdio.h alone.

#include "host/text_stream.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "host/sim/file_sync.h"
#include "host/sim/streams.h"

namespace {

std::function<void(const char*, std::size_t)>& WriteObserver() {
  static std::function<void(const char*, std::size_t)> observer;
  return observer;
}

struct WriteFault {
  long long bytesLeft = -1;  // negative: no fault
  int error = 0;
};

WriteFault& Fault() {
  static WriteFault fault;
  return fault;
}

}  // namespace

namespace sim {

void SetStreamWriteObserver(std::function<void(const char* data, std::size_t size)> observer) {
  WriteObserver() = std::move(observer);
}

void SetStreamWriteFault(long long afterBytes, int error) {
  Fault().bytesLeft = afterBytes < 0 ? -1 : afterBytes;
  Fault().error = error;
}

}  // namespace sim

#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

std::FILE* OpenTextStream(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  // "x" is not known to every C library of the platform: a file that must not exist is created
  // through the low-level call, which knows it.
  if (std::strcmp(mode, "wx") == 0 || std::strcmp(mode, "wtx") == 0) {
    const int fd =
        _open(path, _O_CREAT | _O_EXCL | _O_WRONLY | _O_TEXT | _O_TRUNC, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* stream = _fdopen(fd, "w");
    if (stream == nullptr) _close(fd);
    return stream;
  }
  return std::fopen(path, mode);
}

int CommitTextStream(std::FILE* stream) {
  if (stream == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (std::fflush(stream) != 0) return -1;
  return _commit(_fileno(stream)) == 0 ? 0 : -1;
}

#else

#if !defined(__GLIBC__)
#error "text-mode streams need glibc's fopencookie"
#endif

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unordered_map>
#include <vector>

#include "base/writeback.h"
#include "host/glibc_stdio.h"

namespace {

// True when size more bytes may reach the disk; false, with errno set, when the fault strikes.
bool DiskTakes(std::size_t size) {
  WriteFault& fault = Fault();
  if (fault.bytesLeft < 0) return true;
  if (static_cast<unsigned long long>(fault.bytesLeft) < size) {
    fault.bytesLeft = 0;
    errno = fault.error;
    return false;
  }
  fault.bytesLeft -= static_cast<long long>(size);
  return true;
}

constexpr std::size_t kBufferSize = 1 << 16;  // a power of two: glibc aligns seeks to it
// The first read after a seek asks for this much, and each further read for twice as much, up
// to the buffer: a reader that seeks from block to block of a file (ParameterBlock) reads what
// it uses, not a whole buffer per seek, and one that reads on soon reads whole buffers.
constexpr std::size_t kFirstReadSize = 512;
constexpr char kCtrlZ = 0x1A;
// Left in glibc's offset field by a SEEK_SET; glibc's own values are offsets or -1 (unknown).
constexpr off64_t kInSeekMark = -2;

struct TextStream {
  std::FILE* file = nullptr;    // the binary stream underneath, positioned at rawPos
  std::FILE* stream = nullptr;  // the cookie stream the caller holds
  off64_t rawPos = 0;           // raw offset of the next byte to read or write
  bool append = false;
  bool atCtrlZ = false;  // reading stopped at a Ctrl-Z: end of file until the next seek
  // The last chunk handed to glibc by a read: it began at raw offset chunkStart, held
  // chunkSize bytes, and these output indices were a "\r\n" folded into "\n".
  off64_t chunkStart = 0;
  std::size_t chunkSize = 0;
  std::vector<std::size_t> folded;
  // glibc's aligned seek: after a SEEK_SET it reads the bytes up to the target and counts them
  // as raw. That read is refused, so glibc asks for the rest as a relative seek instead.
  bool afterSeekSet = false;
  bool seekRestPending = false;
  // What the binary stream did last: between reading and writing it needs a seek.
  enum class Io { None, Read, Write } lastIo = Io::None;
  std::vector<char> buffer = std::vector<char>(kBufferSize);
  std::vector<char> scratch;              // translated bytes on their way to the file
  Writeback writeback;                    // the disk's writeback of what is written
  std::size_t readSize = kFirstReadSize;  // the most the next read takes
};

// The text streams open now, by the stream their callers hold, so that a commit reaches the file
// underneath.
std::mutex gOpenMutex;
std::unordered_map<std::FILE*, TextStream*>& OpenStreams() {
  static std::unordered_map<std::FILE*, TextStream*> streams;
  return streams;
}

void ResetChunk(TextStream* ts) {
  ts->chunkStart = ts->rawPos;
  ts->chunkSize = 0;
  ts->folded.clear();
}

// Readies the binary stream for io: the C library lets a stream change between reading and
// writing only across a seek (glibc drops unwritten bytes on a large read that follows writes).
bool SwitchIo(TextStream* ts, TextStream::Io io) {
  if (ts->lastIo != TextStream::Io::None && ts->lastIo != io &&
      fseeko64(ts->file, ts->rawPos, SEEK_SET) != 0) {
    return false;
  }
  ts->lastIo = io;
  return true;
}

// Raw offset of output index i of the last chunk (0 to chunkSize).
off64_t RawOfChunkIndex(const TextStream* ts, std::size_t i) {
  const auto foldedBefore =
      std::lower_bound(ts->folded.begin(), ts->folded.end(), i) - ts->folded.begin();
  return ts->chunkStart + static_cast<off64_t>(i) + foldedBefore;
}

ssize_t ReadText(void* cookie, char* buf, size_t size) {
  auto* ts = static_cast<TextStream*>(cookie);
  std::FILE* fp = ts->stream;
  if (ts->afterSeekSet) {
    ts->afterSeekSet = false;
    // The read inside glibc's aligned seek comes before glibc has set the stream's offset again,
    // so it still holds the mark that SeekText left. A refill after the seek, also one whose
    // buffer was just emptied by flushing writes, finds glibc's own offset there.
    if (OffsetFieldOf(fp) == kInSeekMark) {
      ts->seekRestPending = true;
      return 0;
    }
  }
  ResetChunk(ts);
  if (ts->atCtrlZ || size == 0) return 0;
  if (!SwitchIo(ts, TextStream::Io::Read)) return -1;

  size = std::min(size, ts->readSize);
  ts->readSize = std::min(ts->readSize * 2, kBufferSize);
  const std::size_t got = std::fread(buf, 1, size, ts->file);
  if (got == 0) return std::ferror(ts->file) ? -1 : 0;
  std::size_t out = 0;
  std::size_t i = 0;
  off64_t consumed = 0;
  // Reading ends at the first Ctrl-Z; up to it, the bytes between carriage returns move as runs.
  const void* ctrlZ = std::memchr(buf, kCtrlZ, got);
  const std::size_t limit =
      ctrlZ != nullptr ? static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - buf) : got;
  while (i < got) {
    if (i < limit && buf[i] != '\r') {
      const void* cr = std::memchr(buf + i, '\r', limit - i);
      const std::size_t run =
          cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - buf) : limit;
      if (out != i) std::memmove(buf + out, buf + i, run - i);
      out += run - i;
      consumed += static_cast<off64_t>(run - i);
      i = run;
      continue;
    }
    const char c = buf[i];
    if (c == kCtrlZ) {
      ts->atCtrlZ = true;
      break;
    }
    if (c != '\r') {
      buf[out++] = c;
      ++i;
      ++consumed;
      continue;
    }
    // A carriage return: look at the byte after it, in this chunk or the next.
    int next;
    if (i + 1 < got) {
      next = static_cast<unsigned char>(buf[i + 1]);
    } else {
      next = std::getc(ts->file);
      if (next != EOF && next != '\n') std::ungetc(next, ts->file);
    }
    if (next == '\n') {
      ts->folded.push_back(out);
      buf[out++] = '\n';
      i += 2;
      consumed += 2;
    } else {
      buf[out++] = '\r';
      ++i;
      ++consumed;
    }
  }
  ts->rawPos += consumed;
  if (ts->atCtrlZ) {
    // Leave the file at the Ctrl-Z, as a reader that stopped there would.
    if (fseeko64(ts->file, ts->rawPos, SEEK_SET) != 0) return -1;
  }
  ts->chunkSize = out;
  return static_cast<ssize_t>(out);
}

// Starts the disk's writeback of what was written since the last start, once that is large: the
// commit's sync then finds most of the file on its way, and the disk works while the export
// formats. Only a hint: a stream that is no file (a pipe) or a kernel that refuses loses nothing.
void StartWriteback(TextStream* ts) {
  if (!ts->writeback.Due(ts->rawPos)) return;
  if (std::fflush(ts->file) != 0) return;
  ts->writeback.Written(fileno(ts->file), ts->rawPos);
}

// Copies size bytes of in to out (room for twice as many) with "\r\n" for each "\n"; answers
// the end of what it wrote. Lines are short, so the copy goes sixteen bytes at a time and finds
// the line feeds of each block at once. A block is stored whole, then for each of its line feeds
// in turn "\r\n" and the sixteen bytes after it, one place further on for each line feed before:
// the next line feed's place comes from the block's mask, not from the store before, so the
// stores do not wait on each other. Those sixteen bytes may reach into the next block, hence
// thirty-two bytes ahead; what they put past this block the next block's store overwrites.
char* TranslateLineFeeds(const char* in, std::size_t size, char* out) {
  const char* end = in + size;
#if defined(__SSE2__)
  const __m128i lineFeed = _mm_set1_epi8('\n');
  while (end - in >= 32) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lineFeed)));
    char* at = out;  // out moved on by the line feeds met so far in the block
    while (mask != 0) {
      const int place = __builtin_ctz(mask);
      mask &= mask - 1;
      at[place] = '\r';
      at[place + 1] = '\n';
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at + place + 2),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + place + 1)));
      ++at;
    }
    in += 16;
    out = at + 16;
  }
#endif
  while (in < end) {
    const char c = *in++;
    if (c == '\n') *out++ = '\r';
    *out++ = c;
  }
  return out;
}

ssize_t WriteText(void* cookie, const char* buf, size_t size) {
  auto* ts = static_cast<TextStream*>(cookie);
  if (const auto& observer = WriteObserver()) observer(buf, size);
  std::vector<char>& out = ts->scratch;
  if (out.size() < 2 * size) out.resize(2 * size);
  char* o = TranslateLineFeeds(buf, size, out.data());
  const std::size_t outSize = static_cast<std::size_t>(o - out.data());
  // glibc takes 0 for a failed write (a cookie's write must not answer a negative count).
  if (!SwitchIo(ts, TextStream::Io::Write)) return 0;
  if (!DiskTakes(outSize)) return 0;
  if (std::fwrite(out.data(), 1, outSize, ts->file) != outSize) return 0;
  if (ts->append) {
    // Every write of an append stream lands at the end.
    if (std::fflush(ts->file) != 0) return 0;
    const off64_t end = ftello64(ts->file);
    if (end < 0) return 0;
    ts->rawPos = end;
    ts->writeback.Skip(end);
  } else {
    ts->rawPos += static_cast<off64_t>(outSize);
    StartWriteback(ts);
  }
  ts->atCtrlZ = false;
  ts->afterSeekSet = false;
  ResetChunk(ts);
  return static_cast<ssize_t>(size);
}

int MoveTo(TextStream* ts, off64_t target, int whence, off64_t* result) {
  if (whence == SEEK_SET && target < 0) {
    errno = EINVAL;
    return -1;
  }
  if (fseeko64(ts->file, target, whence) != 0) return -1;
  const off64_t pos = ftello64(ts->file);
  if (pos < 0) return -1;
  ts->rawPos = pos;
  ts->writeback.MovedTo(pos);
  ts->atCtrlZ = false;
  ts->readSize = kFirstReadSize;
  ts->lastIo = TextStream::Io::None;
  ResetChunk(ts);
  *result = pos;
  return 0;
}

// glibc calls this for fseek and, with offset 0 and SEEK_CUR, for ftell. It then adds the
// buffered bytes to the answer in its own units: unread ones are subtracted, unwritten ones
// added. The answers here are chosen so that the results are raw offsets.
int SeekText(void* cookie, off64_t* offset, int whence) {
  auto* ts = static_cast<TextStream*>(cookie);
  std::FILE* fp = ts->stream;
  const StdioBuffer buffer = BufferOf(fp);
  ts->afterSeekSet = false;
  if (ts->seekRestPending) {
    // The rest of an aligned SEEK_SET: raw bytes from the aligned position.
    ts->seekRestPending = false;
    return MoveTo(ts, ts->rawPos + *offset, SEEK_SET, offset);
  }
  switch (whence) {
    case SEEK_SET:
      if (MoveTo(ts, *offset, SEEK_SET, offset) != 0) return -1;
      ts->afterSeekSet = true;
      SetOffsetFieldOf(fp, kInSeekMark);
      return 0;
    case SEEK_END:
      if (!buffer.unwritten.empty()) {
        // ftell of an append stream with unwritten bytes: glibc adds them as they stand, so
        // add the carriage returns they will gain.
        if (MoveTo(ts, 0, SEEK_END, offset) != 0) return -1;
        *offset += std::count(buffer.unwritten.begin(), buffer.unwritten.end(), '\n');
        return 0;
      }
      return MoveTo(ts, *offset, SEEK_END, offset);
    case SEEK_CUR:
      break;
    default:
      errno = EINVAL;
      return -1;
  }
  if (!buffer.unwritten.empty()) {
    // ftell with unwritten bytes; glibc adds (write_ptr - read_end) to this answer.
    const off64_t newlines = std::count(buffer.unwritten.begin(), buffer.unwritten.end(), '\n');
    *offset = ts->rawPos + newlines + buffer.readEndToWriteBase;
    return 0;
  }
  // glibc has taken the unread bytes off the offset in its units; put them back, and measure
  // from the raw offset of the next unread byte.
  const std::size_t unread = buffer.unread;
  const std::size_t next = ts->chunkSize >= unread ? ts->chunkSize - unread : 0;
  const off64_t here = RawOfChunkIndex(ts, next);
  if (*offset == 0) {
    // ftell: glibc subtracts the unread bytes again, leaving the raw offset. Nothing moves.
    *offset = here + static_cast<off64_t>(unread);
    return 0;
  }
  const off64_t target = here + *offset + static_cast<off64_t>(unread);
  return MoveTo(ts, target, SEEK_SET, offset);
}

int CloseText(void* cookie) {
  auto* ts = static_cast<TextStream*>(cookie);
  {
    std::lock_guard<std::mutex> lock(gOpenMutex);
    OpenStreams().erase(ts->stream);
  }
  const int result = std::fclose(ts->file);
  delete ts;
  return result == 0 ? 0 : -1;
}

struct ParsedMode {
  char base = 0;  // 'r', 'w' or 'a'
  bool update = false;
  bool binary = false;
  bool exclusive = false;
};

bool ParseMode(const char* mode, ParsedMode* parsed) {
  if (mode == nullptr || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return false;
  parsed->base = mode[0];
  for (const char* p = mode + 1; *p; ++p) {
    switch (*p) {
      case '+':
        parsed->update = true;
        break;
      case 'b':
        parsed->binary = true;
        break;
      case 't':
        break;
      case 'x':
        if (parsed->base != 'w') return false;
        parsed->exclusive = true;
        break;
      default:
        return false;
    }
  }
  return true;
}

// Opening a text file for appending with reading removes a Ctrl-Z at its end, as the Windows
// C library does, so that what is appended can be read.
void DropTrailingCtrlZ(std::FILE* file) {
  if (fseeko64(file, -1, SEEK_END) != 0) return;
  const int last = std::getc(file);
  if (last == kCtrlZ) {
    const off64_t size = ftello64(file);
    // Should the file not shrink, reading still stops at the Ctrl-Z.
    if (size > 0) (void)!ftruncate64(fileno(file), size - 1);
  }
  fseeko64(file, 0, SEEK_END);
}

}  // namespace

std::FILE* OpenTextStream(const char* path, const char* mode) {
  ParsedMode parsed;
  if (path == nullptr || !ParseMode(mode, &parsed)) {
    errno = EINVAL;
    return nullptr;
  }
  std::string fileMode(1, parsed.base);
  if (parsed.update) fileMode += '+';
  fileMode += 'b';
  if (parsed.exclusive) fileMode += 'x';
  if (parsed.binary) return std::fopen(path, fileMode.c_str());

  std::FILE* file = std::fopen(path, fileMode.c_str());
  if (file == nullptr) return nullptr;
  auto* ts = new TextStream;
  ts->file = file;
  ts->append = parsed.base == 'a';
  if (ts->append && parsed.update) DropTrailingCtrlZ(file);
  if (ts->append) {
    fseeko64(file, 0, SEEK_END);
    ts->rawPos = ftello64(file);
    if (ts->rawPos < 0) ts->rawPos = 0;
  }
  ResetChunk(ts);

  cookie_io_functions_t functions{};
  functions.read = ReadText;
  functions.write = WriteText;
  functions.seek = SeekText;
  functions.close = CloseText;
  std::string streamMode(1, parsed.base);
  if (parsed.update) streamMode += '+';
  std::FILE* stream = fopencookie(ts, streamMode.c_str(), functions);
  if (stream == nullptr) {
    const int saved = errno;
    std::fclose(file);
    delete ts;
    errno = saved;
    return nullptr;
  }
  ts->stream = stream;
  setvbuf(stream, ts->buffer.data(), _IOFBF, kBufferSize);
  {
    std::lock_guard<std::mutex> lock(gOpenMutex);
    OpenStreams()[stream] = ts;
  }
  return stream;
}

int CommitTextStream(std::FILE* stream) {
  if (stream == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (std::fflush(stream) != 0) return -1;
  std::FILE* file = stream;
  {
    std::lock_guard<std::mutex> lock(gOpenMutex);
    auto it = OpenStreams().find(stream);
    if (it != OpenStreams().end()) file = it->second->file;
  }
  if (file != stream && std::fflush(file) != 0) return -1;
  if (Fault().bytesLeft == 0) {
    errno = Fault().error;
    return -1;
  }
  if (!sim::SyncEachFile()) return 0;
  return fsync(fileno(file)) == 0 ? 0 : -1;
}

#endif
