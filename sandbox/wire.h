#pragma once
// Plain byte records between a sandboxed child and its parent: numbers in the machine's own
// layout (parent and child are one program on one machine), floats bit for bit, texts and
// arrays after their lengths. The reader trusts nothing: a child that went wrong may send
// anything, so every read is checked against what is left and a short record reads as failed.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class WireWriter {
 public:
  template <class T>
  void Value(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void Text(std::string_view text) {
    Value<uint64_t>(text.size());
    bytes_.append(text);
  }
  template <class T>
  void Array(const std::vector<T>& values) {
    static_assert(std::is_trivially_copyable_v<T>);
    Value<uint64_t>(values.size());
    if (!values.empty())
      bytes_.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
  }
  // Room for bytes more at once, so that a large record is not copied again as it grows.
  void Reserve(size_t bytes) { bytes_.reserve(bytes_.size() + bytes); }
  std::string& Bytes() { return bytes_; }

 private:
  std::string bytes_;
};

class WireReader {
 public:
  explicit WireReader(std::string_view bytes) : rest_(bytes) {}
  // False once any read came short; every later read then gives zeros and empties.
  bool Ok() const { return ok_; }
  bool AtEnd() const { return ok_ && rest_.empty(); }
  void Fail() {
    ok_ = false;
    rest_ = {};
  }

  template <class T>
  T Value() {
    static_assert(std::is_trivially_copyable_v<T>);
    T value{};
    if (!Take(sizeof value)) return value;
    std::memcpy(&value, rest_.data() - sizeof value, sizeof value);
    return value;
  }
  // The next value, left to be read again; zero when the record is shorter.
  template <class T>
  T Peek() const {
    static_assert(std::is_trivially_copyable_v<T>);
    T value{};
    if (ok_ && rest_.size() >= sizeof value) std::memcpy(&value, rest_.data(), sizeof value);
    return value;
  }
  std::string Text() {
    const uint64_t size = Value<uint64_t>();
    if (size > rest_.size()) {
      Fail();
      return {};
    }
    std::string text(rest_.substr(0, size));
    rest_.remove_prefix(size);
    return text;
  }
  template <class T>
  std::vector<T> Array() {
    static_assert(std::is_trivially_copyable_v<T>);
    const uint64_t count = Value<uint64_t>();
    if (count > rest_.size() / sizeof(T)) {
      Fail();
      return {};
    }
    std::vector<T> values(count);
    if (count) std::memcpy(values.data(), rest_.data(), count * sizeof(T));
    rest_.remove_prefix(count * sizeof(T));
    return values;
  }
  // A count of records of at least minBytes each: more than what is left can hold is a fault.
  uint64_t Count(size_t minBytes) {
    const uint64_t count = Value<uint64_t>();
    if (count > rest_.size() / (minBytes ? minBytes : 1)) Fail();
    return ok_ ? count : 0;
  }

 private:
  bool Take(size_t size) {
    if (!ok_ || rest_.size() < size) {
      Fail();
      return false;
    }
    rest_.remove_prefix(size);
    return true;
  }
  std::string_view rest_;
  bool ok_ = true;
};
