// The driver: the model built stage by stage, then written through tinygltf under temporary
// names and renamed into place.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <streambuf>
#include <utility>

#include "base/output_file.h"
#include "base/replace_target.h"
#include "base/temporary_files.h"
#include "base/writeback.h"
#include "gltf/gltf_build.h"
#include "paramfile/ascii_text.h"

namespace {

namespace fs = std::filesystem;

// Writes bytes to a new file at path (which must not exist) and flushes it to the disk.
bool WriteNewFile(const std::string& path, const void* bytes, size_t size, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = path + ": cannot be created: " + std::strerror(errno);
    return false;
  }
  if (const int failed = WriteSyncClose(fd, bytes, size); failed != 0) {
    error = path + ": cannot be written: " + std::strerror(failed);
    return false;
  }
  return true;
}

// Flushes a file that another writer made.
bool SyncFile(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    error = path + ": cannot be written: " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

// A fresh folder beside the output, ".OUT.tmp-XXXXXX", for everything before it is renamed into
// place; removed with what it holds when the write ends either way. It is held while it is in
// use, and those that killed runs left for the same output are removed when one is made.
class StagingFolder {
 public:
  explicit StagingFolder(const fs::path& folder, const std::string& name) {
    const std::string prefix = "." + name + ".tmp-";
    RemoveStaleTemporaries(folder.string(), [&prefix](const std::string& entry) {
      return entry.size() == prefix.size() + 6 && entry.compare(0, prefix.size(), prefix) == 0;
    });
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      std::string pattern = (folder / (prefix + "XXXXXX")).string();
      if (::mkdtemp(pattern.data()) == nullptr) return;
      if (HoldTemporary(pattern, &hold_)) {
        path_ = pattern;
      } else {
        // Another run's clean-up took it between its making and its hold.
        std::error_code ec;
        fs::remove_all(pattern, ec);
      }
    }
  }
  ~StagingFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
    ReleaseTemporary(&hold_);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const fs::path& Path() const { return path_; }  // empty when it could not be made

 private:
  fs::path path_;
  int hold_ = -1;
};

// The lock on OUT's name while the files of one output are renamed into place, so that two runs
// to one OUT leave the files of one of them, not a .gltf of one beside the .bin of the other.
class OutputNameLock {
 public:
  explicit OutputNameLock(const fs::path& out) : out_(out.string()), fd_(LockOutputName(out_)) {}
  ~OutputNameLock() { UnlockOutputName(out_, fd_); }
  OutputNameLock(const OutputNameLock&) = delete;
  OutputNameLock& operator=(const OutputNameLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  std::string out_;
  int fd_;
};

// Puts from in place of to. A file it replaces passes on its permissions, as the plug-in's and
// the preview's outputs do, so that replacing a file shared with others keeps it shared.
bool RenameInto(const fs::path& from, const fs::path& to, std::string& error) {
  std::error_code ec;
  const fs::file_status old = fs::status(to, ec);
  if (!ec && fs::is_regular_file(old)) fs::permissions(from, old.permissions(), ec);
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    error = to.string() + ": cannot be replaced: " + std::strerror(errno);
    return false;
  }
  return true;
}

// tinygltf writes no image itself: each keeps the URI the model gives it.
bool KeepImageUri(const std::string*, const std::string*, const tinygltf::Image* image, bool,
                  std::string* uri, void*) {
  *uri = image->uri;
  return true;
}

// Runs one of the library's writes of out; false with error when it failed or threw.
template <typename Write>
bool Serialize(const fs::path& out, Write write, std::string& error) {
  try {
    if (write()) return true;
    error = out.string() + ": the glTF library could not write the model";
  } catch (const std::exception& e) {
    error = out.string() + ": the glTF library could not write the model: " + e.what();
  }
  return false;
}

// A stream buffer over a new file: what the library writes reaches the file through a small
// buffer, and its large writes (the binary chunk) go straight, without a copy in memory.
class FileStreamBuffer : public std::streambuf {
 public:
  explicit FileStreamBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  FileStreamBuffer(const FileStreamBuffer&) = delete;
  FileStreamBuffer& operator=(const FileStreamBuffer&) = delete;
  ~FileStreamBuffer() override {
    if (fd_ >= 0) Finish();
  }

  // Writes what is buffered, syncs and closes the file: 0, or the errno of the first failure.
  int Finish() {
    Flush();
    const int closed = WriteSyncClose(std::exchange(fd_, -1), nullptr, 0);
    return error_ != 0 ? error_ : closed;
  }

 protected:
  int_type overflow(int_type c) override {
    if (!Flush()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    if (count < epptr() - pptr()) {
      std::memcpy(pptr(), text, static_cast<size_t>(count));
      pbump(static_cast<int>(count));
      return count;
    }
    return Flush() && WriteAll(text, static_cast<size_t>(count)) ? count : 0;
  }

  int sync() override { return Flush() ? 0 : -1; }

 private:
  bool Flush() {
    const bool written = WriteAll(pbase(), static_cast<size_t>(pptr() - pbase()));
    setp(buffer_, buffer_ + sizeof buffer_);
    return written;
  }

  // Writes in blocks of Writeback::kBlock at most, starting the disk's writeback of each.
  bool WriteAll(const char* p, size_t left) {
    while (left > 0 && error_ == 0) {
      const size_t room = static_cast<size_t>(Writeback::kBlock - written_ % Writeback::kBlock);
      const ssize_t n = ::write(fd_, p, std::min(left, room));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? errno : ENOSPC;
      } else {
        p += n;
        left -= static_cast<size_t>(n);
        written_ += n;
        writeback_.Written(fd_, written_);
      }
    }
    return error_ == 0;
  }

  int fd_;
  int error_ = 0;
  int64_t written_ = 0;  // bytes written so far
  Writeback writeback_;
  char buffer_[1 << 16];
};

bool WriteGlb(const GltfBuild& build, const fs::path& out, std::string& error) {
  StagingFolder staging(out.parent_path(), out.filename().string());
  if (staging.Path().empty()) {
    error = out.parent_path().string() +
            ": no temporary file can be made there: " + std::strerror(errno);
    return false;
  }
  const fs::path temporary = staging.Path() / out.filename();
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = temporary.string() + ": cannot be created: " + std::strerror(errno);
    return false;
  }
  // The file is written as the library serializes the model, not gathered in memory first.
  FileStreamBuffer buffer(fd);
  std::ostream stream(&buffer);
  tinygltf::TinyGLTF writer;
  std::string serializeError;
  const bool serialized = Serialize(
      out, [&] { return writer.WriteGltfSceneToStream(&build.model, stream, false, true); },
      serializeError);
  if (const int failed = buffer.Finish(); failed != 0) {
    error = temporary.string() + ": cannot be written: " + std::strerror(failed);
    return false;
  }
  // A stream that failed is a write that failed, as the library does not say so itself.
  if (!serialized || !stream) {
    error =
        serialized ? out.string() + ": the glTF library could not write the model" : serializeError;
    return false;
  }
  return RenameInto(temporary, out, error);
}

bool WriteGltfWithBin(const GltfBuild& build, const fs::path& out, const std::string& binName,
                      std::string& error) {
  StagingFolder staging(out.parent_path(), out.filename().string());
  if (staging.Path().empty()) {
    error = out.parent_path().string() +
            ": no temporary folder can be made there: " + std::strerror(errno);
    return false;
  }
  const fs::path json = staging.Path() / out.filename();
  tinygltf::TinyGLTF writer;
  writer.SetImageWriter(KeepImageUri, nullptr);
  if (!Serialize(
          out,
          [&] {
            return writer.WriteGltfSceneToFile(&build.model, json.string(), false, false, true,
                                               false);
          },
          error)) {
    return false;
  }
  // The library does not report a short write: sizes and the JSON's completeness are checked.
  std::error_code ec;
  const bool hasBin = !build.model.buffers.empty() && !build.model.buffers[0].uri.empty();
  const fs::path bin = staging.Path() / (hasBin ? build.model.buffers[0].uri : "");
  if (hasBin && fs::file_size(bin, ec) != build.model.buffers[0].data.size()) {
    error = (out.parent_path() / binName).string() + ": cannot be written";
    return false;
  }
  std::ifstream in(json, std::ios::binary);
  if (!nlohmann::json::accept(in)) {
    error = out.string() + ": cannot be written";
    return false;
  }
  for (const ExtraFile& file : build.extraFiles) {
    if (!WriteNewFile((staging.Path() / file.name).string(), file.bytes.data(), file.bytes.size(),
                      error)) {
      return false;
    }
  }
  if ((hasBin && !SyncFile(bin.string(), error)) || !SyncFile(json.string(), error)) return false;
  const OutputNameLock lock(out);
  if (!lock.Held()) {
    error =
        out.parent_path().string() + ": no lock file can be made there: " + std::strerror(errno);
    return false;
  }
  // What the JSON refers to is in place before the JSON itself.
  if (hasBin && !RenameInto(bin, out.parent_path() / binName, error)) return false;
  for (const ExtraFile& file : build.extraFiles) {
    if (!RenameInto(staging.Path() / file.name, out.parent_path() / file.name, error)) return false;
  }
  return RenameInto(json, out, error);
}

bool SameFile(const fs::path& a, const std::string& b) {
  std::error_code ec;
  return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

}  // namespace

bool WriteGltfFile(const QlnFile& qln, const VueFile* vue, const GltfOptions& options,
                   const std::string& outPath, std::vector<std::string>& warnings,
                   std::string& error) {
  fs::path out(outPath);
  const std::string extension = LowerAscii(out.extension().string());
  if (extension != ".glb" && extension != ".gltf") {
    error = outPath + ": the output must end in .glb or .gltf";
    return false;
  }
  if (!(options.fps > 0) || !std::isfinite(options.fps)) {
    error = "frames per second must be a number above 0";
    return false;
  }
  // A symbolic link is followed: its target is replaced, the link stays.
  if (std::string refusal = OutputPathRefusal(outPath); !refusal.empty()) {
    error = refusal;
    return false;
  }
  out = FollowLinks(outPath);
  if (out.parent_path().empty()) out = fs::path(".") / out;

  GltfBuild build;
  build.binary = extension == ".glb";
  build.outFolder = out.parent_path().string();
  build.outStem = out.stem().string();
  build.model.asset.version = "2.0";
  build.model.asset.generator = "orvelle gltf 3.0.0";
  const std::string binName = build.outStem + ".bin";
  build.model.buffers.emplace_back();
  if (!build.binary) build.model.buffers[0].uri = UriOfPath(binName);

  if (!AddNodes(qln, options, build, error)) return false;
  // Materials before meshes: each primitive names its surface's material.
  AddMaterials(qln, options, build);
  AddMeshes(qln, build);
  if (vue != nullptr && !AddAnimation(qln, *vue, options, build, error)) return false;
  build.model.defaultScene = 0;
  // A file without geometry or animation has no data: an empty buffer is not allowed.
  if (build.model.buffers[0].data.empty()) build.model.buffers.clear();

  // Nothing the write would replace may be an input.
  std::vector<fs::path> targets = {out};
  if (!build.binary && !build.model.buffers.empty()) targets.push_back(out.parent_path() / binName);
  for (const ExtraFile& file : build.extraFiles) targets.push_back(out.parent_path() / file.name);
  std::vector<std::string> inputs = options.inputPaths;
  inputs.push_back(options.qlnPath);
  for (const fs::path& target : targets) {
    if (std::string refusal = OutputPathRefusal(target.string()); !refusal.empty()) {
      error = refusal;
      return false;
    }
    for (const std::string& input : inputs) {
      if (!input.empty() && SameFile(target, input)) {
        error = target.string() + ": is an input file; it would be overwritten";
        return false;
      }
    }
  }

  const bool written =
      build.binary ? WriteGlb(build, out, error) : WriteGltfWithBin(build, out, binName, error);
  if (written) warnings.insert(warnings.end(), build.warnings.begin(), build.warnings.end());
  return written;
}
