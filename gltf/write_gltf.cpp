// The driver: the model built stage by stage, then written through tinygltf into staged files
// (base/output_file.h) that are renamed into place once all are written.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <utility>

#include "base/output_file.h"
#include "base/replace_target.h"
#include "base/writeback.h"
#include "gltf/gltf_build.h"
#include "paramfile/ascii_text.h"

namespace {

namespace fs = std::filesystem;

// The error of a file that could not be staged or put in place.
std::string StageError(const fs::path& target, const ReplaceFailure& failure) {
  if (failure.step == ReplaceFailure::kCreate) {
    return failure.folder +
           ": no temporary file can be made there: " + std::strerror(failure.error);
  }
  return target.string() + ": cannot be written: " + std::strerror(failure.error);
}

// Stages bytes as the new contents of target.
bool StageBytes(StagedFile& staged, const fs::path& target, const void* bytes, size_t size,
                std::string& error) {
  ReplaceFailure failure;
  if (staged.Stage(
          target.string(), [&](int fd) { return WriteAll(fd, bytes, size); }, &failure)) {
    return true;
  }
  error = StageError(target, failure);
  return false;
}

// Puts a staged file in place of target. A file it replaces passes on its permissions, as the
// plug-in's and the preview's outputs do, so that replacing a file shared with others keeps it
// shared.
bool CommitStaged(StagedFile& staged, const fs::path& target, std::string& error) {
  ReplaceFailure failure;
  if (staged.Commit(&failure)) return true;
  error = target.string() + ": cannot be replaced: " + std::strerror(failure.error);
  return false;
}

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

// A stream buffer over a new file (borrowed): what the library writes reaches the file through
// a small buffer, and its large writes (the binary chunk) go straight, without a copy in memory.
class FileStreamBuffer : public std::streambuf {
 public:
  explicit FileStreamBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  FileStreamBuffer(const FileStreamBuffer&) = delete;
  FileStreamBuffer& operator=(const FileStreamBuffer&) = delete;

  // Writes what is buffered: 0, or the errno of the first failure.
  int Finish() {
    Flush();
    return error_;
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
  StagedFile staged;
  ReplaceFailure failure;
  bool serialized = false, streamSound = false;
  std::string serializeError;
  // The file is written as the library serializes the model, not gathered in memory first.
  const bool written = staged.Stage(
      out.string(),
      [&](int fd) {
        FileStreamBuffer buffer(fd);
        std::ostream stream(&buffer);
        tinygltf::TinyGLTF writer;
        serialized = Serialize(
            out, [&] { return writer.WriteGltfSceneToStream(&build.model, stream, false, true); },
            serializeError);
        const int failed = buffer.Finish();
        streamSound = static_cast<bool>(stream);
        return failed;
      },
      &failure);
  if (!written) {
    error = StageError(out, failure);
    return false;
  }
  // A stream that failed is a write that failed, as the library does not say so itself.
  if (!serialized || !streamSound) {
    error =
        serialized ? out.string() + ": the glTF library could not write the model" : serializeError;
    return false;
  }
  return CommitStaged(staged, out, error);
}

// The .gltf JSON of the model as the library writes it to a file beside its buffer file: the
// model is serialized without its buffers (which a stream would embed), and the buffers' entries
// are put back as a file writer puts them, with their URIs (keys in the library's order).
bool GltfJsonText(GltfBuild& build, const fs::path& out, std::string& text, std::string& error) {
  tinygltf::Model& model = build.model;
  std::vector<tinygltf::Buffer> buffers = std::move(model.buffers);
  model.buffers.clear();
  std::ostringstream stream;
  tinygltf::TinyGLTF writer;
  writer.SetImageWriter(KeepImageUri, nullptr);
  const bool serialized = Serialize(
      out, [&] { return writer.WriteGltfSceneToStream(&model, stream, true, false); }, error);
  model.buffers = std::move(buffers);
  if (!serialized) return false;
  nlohmann::json json = nlohmann::json::parse(stream.str(), nullptr, false);
  if (json.is_discarded()) {
    error = out.string() + ": the glTF library could not write the model";
    return false;
  }
  if (!model.buffers.empty()) {
    nlohmann::json& entries = json["buffers"] = nlohmann::json::array();
    for (const tinygltf::Buffer& buffer : model.buffers) {
      entries.push_back({{"byteLength", buffer.data.size()}, {"uri", buffer.uri}});
    }
  }
  text = json.dump(2) + "\n";
  return true;
}

bool WriteGltfWithBin(GltfBuild& build, const fs::path& out, const std::string& binName,
                      std::string& error) {
  std::string json;
  if (!GltfJsonText(build, out, json, error)) return false;
  const bool hasBin = !build.model.buffers.empty() && !build.model.buffers[0].uri.empty();
  // Every file is written whole before any is put in place.
  StagedFile bin, text;
  std::vector<StagedFile> extras(build.extraFiles.size());
  const fs::path binPath = out.parent_path() / binName;
  if (hasBin && !StageBytes(bin, binPath, build.model.buffers[0].data.data(),
                            build.model.buffers[0].data.size(), error)) {
    return false;
  }
  for (size_t i = 0; i < extras.size(); ++i) {
    const ExtraFile& file = build.extraFiles[i];
    if (!StageBytes(extras[i], out.parent_path() / file.name, file.bytes.data(), file.bytes.size(),
                    error)) {
      return false;
    }
  }
  if (!StageBytes(text, out, json.data(), json.size(), error)) return false;
  const OutputNameLock lock(out);
  if (!lock.Held()) {
    error =
        out.parent_path().string() + ": no lock file can be made there: " + std::strerror(errno);
    return false;
  }
  // What the JSON refers to is in place before the JSON itself.
  if (hasBin && !CommitStaged(bin, binPath, error)) return false;
  for (size_t i = 0; i < extras.size(); ++i) {
    if (!CommitStaged(extras[i], out.parent_path() / build.extraFiles[i].name, error)) {
      return false;
    }
  }
  return CommitStaged(text, out, error);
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
