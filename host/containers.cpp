// The storage of the host's growable table.

#include "host/containers.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

int TBInsertAt(TabHeader** header, int at, int num, const void* items, int elementSize, int extra) {
  if (header == nullptr || num < 0 || elementSize <= 0) return -1;
  const int count = *header ? (*header)->count : 0;
  const int capacity = *header ? (*header)->capacity : 0;
  if (at < 0 || at > count) return -1;
  if (extra < 0) extra = 0;

  // Counts are ints: refuse a table that would outgrow them, and a block that would outgrow
  // the address space.
  const long long needed = static_cast<long long>(count) + num;
  if (needed > INT_MAX) return -1;
  // A null header enters here even when num is 0, so the code below can dereference *header. With
  // count 3, capacity 4, num 2 and extra 5, needed is 5 and the new capacity 10; with num 1 the
  // block is kept and extra is ignored.
  if (needed > capacity || *header == nullptr) {
    long long newCapacity = needed + extra;
    if (newCapacity > INT_MAX) newCapacity = needed;
    const unsigned long long bytes =
        kTabItemOffset + static_cast<unsigned long long>(newCapacity) * elementSize;
    if (bytes > SIZE_MAX / 2) return -1;
    // On a null header realloc acts as malloc. When it fails the old block stays valid, so *header
    // is replaced only after the null check.
    void* block = std::realloc(*header, static_cast<std::size_t>(bytes));
    if (block == nullptr) return -1;
    *header = static_cast<TabHeader*>(block);
    (*header)->count = count;
    (*header)->capacity = static_cast<int>(newCapacity);
  }

  char* base = reinterpret_cast<char*>(*header) + kTabItemOffset;
  const std::size_t size = static_cast<std::size_t>(elementSize);
  if (num > 0) {
    // Source and destination may overlap, hence memmove: with count 5, at 2 and num 1, items 2 to
    // 4 move to 3 to 5.
    std::memmove(base + (at + static_cast<std::size_t>(num)) * size, base + at * size,
                 static_cast<std::size_t>(count - at) * size);
    if (items != nullptr) {
      std::memcpy(base + at * size, items, static_cast<std::size_t>(num) * size);
    } else {
      // Null items asks for num zero-filled entries.
      std::memset(base + at * size, 0, static_cast<std::size_t>(num) * size);
    }
  }
  (*header)->count = count + num;
  return at;
}

void TBFree(TabHeader* header) { std::free(header); }
