// The JSON scene loader, a driver over its stages. A fast pass walks the text (json_walk) and
// builds the scene straight from it, reading the fields of each object in the order they are
// written. It is the only reading of a good file, so it checks all of the text: a value it
// leaves unread is passed over so that what follows it is checked, every array or object it
// passes over by its brackets is read in full later, and the long lists of a mesh are cut from
// the walked text (json_long_list) and swept from their text byte by byte (json_number_list),
// side by side on threads.
//
// A failing file is read at most twice more: once by the error pass (json_error_pass), whose
// syntax error or field given twice comes first, and, only for a wrong value, once more by the
// walk in checking order, whose first wrong value is the one reported.

#include "loaders/json_scene.h"

#include <simdjson.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>

#include "loaders/json_error_pass.h"
#include "loaders/json_long_list.h"
#include "loaders/json_number_list.h"
#include "loaders/json_walk.h"
#include "loaders/scene_file.h"

namespace {

bool LoadPadded(std::string_view text, size_t capacity, const std::string& displayName,
                sim::Scene* scene, std::string* error) {
  std::optional<std::string> valueError;
  std::string fastFault;
  auto describe = [&displayName](const ValueError& e) {
    return displayName + ": " + (e.path.empty() ? std::string("/") : e.path) + ": " + e.message;
  };
  bool readAgain = false;  // a wrong value met in field order: its message comes from a re-read
  // A NUL byte is never JSON text; the error pass places it.
  if (text.find('\0') == std::string_view::npos) {
    try {
      // The walk reads every value it passes over far enough to check the text around it, and
      // reads again in full every container it skipped: text it walks whole is JSON.
      // The long lists are cut from the text the walk reads, and swept from the original.
      WalkedText walked;
      CutLongLists(text, capacity, &walked);
      WalkScene(walked.text.data(), walked.text.size(), walked.capacity, ReadingOrder::Fields,
                *scene, walked.cuts.empty() ? nullptr : &walked);
      return true;
    } catch (const ValueError& e) {
      valueError = describe(e);
      readAgain = true;
    } catch (const NotForFastPass&) {
    } catch (const simdjson::simdjson_error& e) {
      if (e.error() == simdjson::MEMALLOC) throw std::bad_alloc();
      fastFault = e.error() == simdjson::DEPTH_ERROR
                      ? "nested more than " + std::to_string(kMaxDepth) + " levels deep"
                      : e.what();
    }
  }
  // The one error pass: a syntax error or a field given twice comes before any wrong value.
  *error = ScanForFaults(text, displayName);
  if (!error->empty()) return false;
  if (readAgain) {
    // The text is JSON without fields given twice: the first wrong value in checking order.
    try {
      sim::Scene scratch;
      WalkScene(text.data(), text.size(), capacity, ReadingOrder::Checking, scratch, nullptr);
    } catch (const ValueError& e) {
      valueError = describe(e);
    } catch (const NotForFastPass&) {
    } catch (const simdjson::simdjson_error&) {
    }
  }
  if (valueError) {
    *error = *valueError;
  } else {
    // Text that both passes read as JSON, yet the fast pass could not walk (a document beyond
    // its size limit).
    *error = displayName + ": cannot be read: " + (fastFault.empty() ? "too large" : fastFault);
  }
  return false;
}

}  // namespace

bool LoadJsonSceneText(std::string_view text, const std::string& displayName, sim::Scene* scene,
                       std::string* error) {
  const simdjson::padded_string padded(text);
  return LoadPadded(std::string_view(padded.data(), padded.size()),
                    padded.size() + simdjson::SIMDJSON_PADDING, displayName, scene, error);
}

namespace {

// The file at path read whole into *buffer, with the parser's padding behind its *size bytes,
// into memory backed before it is filled. false for anything but a plain read of a file of the
// length it had (it cannot be opened or read, or it grew meanwhile): such a file is read as
// every loader reads one, which says what is wrong.
bool ReadPaddedFile(const std::string& path, std::unique_ptr<char[]>* buffer, size_t* size) {
  std::error_code ec;
  const std::uintmax_t length = std::filesystem::file_size(path, ec);
  if (ec || length > kLargestInputFile) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  const size_t room = static_cast<size_t>(length) + 1;  // one byte more, to see a file that grew
  buffer->reset(new (std::nothrow) char[room + simdjson::SIMDJSON_PADDING]);
  if (!*buffer) {
    std::fclose(file);
    throw std::bad_alloc();
  }
  BackWithMemory(buffer->get(), room);
  *size = std::fread(buffer->get(), 1, room, file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed || *size == room) return false;
  std::memset(buffer->get() + *size, ' ', simdjson::SIMDJSON_PADDING);
  return true;
}

}  // namespace

bool LoadJsonScene(const std::string& path, sim::Scene* scene, std::string* error) {
  if (!CheckInputFile(path, error)) return false;
  std::unique_ptr<char[]> buffer;
  size_t length = 0;
  if (ReadPaddedFile(path, &buffer, &length)) {
    return LoadPadded(std::string_view(buffer.get(), length), length + simdjson::SIMDJSON_PADDING,
                      path, scene, error);
  }
  buffer.reset();
  std::string text;
  if (!ReadWholeFile(path, &text, error, simdjson::SIMDJSON_PADDING)) return false;
  const size_t size = text.size();
  text.append(simdjson::SIMDJSON_PADDING, ' ');
  return LoadPadded(std::string_view(text.data(), size), text.size(), path, scene, error);
}
