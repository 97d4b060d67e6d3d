#pragma once
// The host's string and growable table.

#include <cstddef>
#include <string>

#include "host/host_export.h"

// The host's string type, owning its text.
class CStr {
 public:
  CStr() = default;
  CStr(const char* s) : text_(s ? s : "") {}  // NOLINT: converts like the host's string
  const char* data() const { return text_.c_str(); }
  operator const char*() const { return text_.c_str(); }  // NOLINT
  int Length() const { return static_cast<int>(text_.size()); }

 private:
  std::string text_;
};

// The storage of a host table: a count, a capacity and the items, in one block.
struct TabHeader {
  int count;
  int capacity;
  // the items follow at kTabItemOffset from the start of the block
};
inline constexpr std::size_t kTabItemOffset = (sizeof(TabHeader) + alignof(std::max_align_t) - 1) /
                                              alignof(std::max_align_t) * alignof(std::max_align_t);

// Inserts num items of elementSize bytes at position at (0 to count) of the table *header,
// allocating the header when it is null and growing its capacity to count + num + extra when
// it is full. Answers the position of the first inserted item, or -1 when at is out of range
// or storage cannot be obtained (the table is then unchanged).
HOST_API int TBInsertAt(TabHeader** header, int at, int num, const void* items, int elementSize,
                        int extra);
// Frees the storage of a table (null is allowed).
HOST_API void TBFree(TabHeader* header);

// The host's growable table of plain (trivially copyable) items.
template <class T>
class Tab {
 public:
  Tab() = default;
  Tab(const Tab& other) { *this = other; }
  Tab& operator=(const Tab& other) {
    if (this != &other) {
      SetCount(0);
      if (other.Count() > 0) Append(other.Count(), other.Addr(0));
    }
    return *this;
  }
  ~Tab() { TBFree(header_); }

  int Count() const { return header_ ? header_->count : 0; }
  int Capacity() const { return header_ ? header_->capacity : 0; }
  bool HasStorage() const { return header_ != nullptr; }
  T& operator[](int i) { return Addr(0)[i]; }
  const T& operator[](int i) const { return Addr(0)[i]; }
  T* Addr(int i) { return Items() + i; }
  const T* Addr(int i) const { return Items() + i; }

  // Inserts num items at position at; answers the position, or -1.
  int Insert(int at, int num, const T* items) {
    return TBInsertAt(&header_, at, num, items, static_cast<int>(sizeof(T)), 0);
  }
  // Appends num items, reserving room for allocExtra more when the table grows.
  int Append(int num, const T* items, int allocExtra = 0) {
    return TBInsertAt(&header_, Count(), num, items, static_cast<int>(sizeof(T)), allocExtra);
  }
  // Sets the count down (never up beyond the items held); keeps the storage.
  void SetCount(int n) {
    if (header_ && n >= 0 && n <= header_->count) header_->count = n;
  }
  void ZeroCount() { SetCount(0); }

 private:
  T* Items() const {
    return header_ ? reinterpret_cast<T*>(reinterpret_cast<char*>(header_) + kTabItemOffset)
                   : nullptr;
  }
  TabHeader* header_ = nullptr;
};
