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
#include <new>
#include <optional>

#include "base/file_bytes.h"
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

bool LoadJsonScene(const std::string& path, sim::Scene* scene, std::string* error) {
  if (!CheckInputFile(path, error)) return false;
  FileBytes bytes;
  std::string failure;
  if (!bytes.Read(path, failure, simdjson::SIMDJSON_PADDING)) {
    *error = path + ": " + failure;
    return false;
  }
  const std::string_view text = bytes.View();
  return LoadPadded(text, text.size() + simdjson::SIMDJSON_PADDING, path, scene, error);
}
