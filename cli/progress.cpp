/*
 * Tells the user on standard error how work is going: warnings, and one terminal line rewritten in
 * place. ProgressLine shows a step by its name, with a percentage when its caller reports one.
 * ExportProgress gets no such reports; it counts nodes, surfaces and frames from the bytes written
 * to streams and from the debugger text, and redraws as they arrive. Redraws are spaced out, and
 * short steps with a figure show nothing. The stream hooks and the warning record are shared by
 * the whole program, so one object at a time can hold them.
 */
#include "cli/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "host/sim/debug_output.h"
#include "host/sim/streams.h"
#include "loaders/scene_file.h"

namespace {

constexpr auto kQuietTime = std::chrono::milliseconds(500);  // small steps show nothing
constexpr auto kRedrawTime = std::chrono::milliseconds(100);
constexpr size_t kLongestWatchedLine = 512;
// Scene files from this size on take a moment to read, whichever loader reads them.
constexpr std::uintmax_t kLargeSceneFile = 4u << 20;
constexpr char kNodeMessage[] = "Writing node :";

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string& s, const char* suffix) {
  // The length is tested first; without that, s.size() - n would wrap round for a short s.
  const size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Reports everything as taken, since a smaller count would make stdio treat the write as failed.
ssize_t WriteDebugText(void* cookie, const char* data, size_t size) {
  static_cast<ExportProgress*>(cookie)->OnDebugText(data, size);
  return static_cast<ssize_t>(size);
}

}  // namespace

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

namespace {
bool gQuiet = false;
std::vector<std::string>* gWarnings = nullptr;  // the WarningRecord that lives
}  // namespace

void SetQuiet(bool quiet) { gQuiet = quiet; }
bool Quiet() { return gQuiet; }

// Quiet mutes only standard error; a living WarningRecord gets the text either way.
void Warn(const std::string& text) {
  if (gWarnings != nullptr) gWarnings->push_back(text);
  if (!gQuiet) std::fprintf(stderr, "orvelle: warning: %s\n", text.c_str());
}

// into is borrowed and must outlive the record. Records do not nest: the end of one sets gWarnings
// to null, whatever was there before.
WarningRecord::WarningRecord(std::vector<std::string>* into) { gWarnings = into; }
WarningRecord::~WarningRecord() { gWarnings = nullptr; }

std::FILE* ProgressTerminal() { return !gQuiet && IsTerminal(stderr) ? stderr : nullptr; }

std::chrono::milliseconds ProgressQuietTime() {
  // Looked up once, on the first call. The variable only has to exist; its value does not matter.
  static const bool atOnce = std::getenv("ORVELLE_PROGRESS_AT_ONCE") != nullptr;
  return atOnce ? std::chrono::milliseconds(0) : kQuietTime;
}

ProgressLine::ProgressLine(std::string what, bool coarse)
    : terminal_(ProgressTerminal()), what_(std::move(what)) {
  start_ = std::chrono::steady_clock::now();
  // Set back by one redraw interval, so that the first Update is not held up by it.
  lastDrawn_ = start_ - kRedrawTime;
  if (coarse) Draw("orvelle: " + what_);
}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Update(double fraction) {
  const int percent = static_cast<int>(std::min(std::max(fraction, 0.0), 1.0) * 100);
  const auto now = std::chrono::steady_clock::now();
  if (percent == percentDrawn_ || now - start_ < ProgressQuietTime() ||
      now - lastDrawn_ < kRedrawTime)
    return;
  lastDrawn_ = now;
  percentDrawn_ = percent;
  Draw("orvelle: " + what_ + " " + std::to_string(percent) + "%");
}

void ProgressLine::Clear() {
  // drawn_ becomes true only where terminal_ is not null, so no further test is needed here.
  if (!drawn_) return;
  std::fputs("\r\033[K", terminal_);
  std::fflush(terminal_);
  drawn_ = false;
}

void ProgressLine::Draw(const std::string& line) {
  if (!terminal_) return;
  // The erase code after the text removes what a longer line left behind.
  std::fputs(("\r" + line + "\033[K").c_str(), terminal_);
  std::fflush(terminal_);
  drawn_ = true;
}

// terminal must not be null, since Render writes to it untested. The hooks set below hold this
// object's address until the destructor takes them away.
ExportProgress::ExportProgress(std::FILE* terminal, int nodeCount, int frameCount)
    : terminal_(terminal), nodeCount_(nodeCount), frameCount_(frameCount) {
  start_ = std::chrono::steady_clock::now();
  lastDrawn_ = start_ - kRedrawTime;
  sim::SetStreamWriteObserver([this](const char* data, size_t size) { OnWritten(data, size); });
  // The debugger output is watched through a stream of our own that counts what it is given.
  cookie_io_functions_t functions{};
  functions.write = WriteDebugText;
  debugEcho_ = fopencookie(this, "w", functions);
  if (debugEcho_) {
    // Unbuffered, so that a message is counted when it is sent and not when a buffer fills.
    std::setvbuf(debugEcho_, nullptr, _IONBF, 0);
    sim::SetDebugEcho(debugEcho_);
  }
}

ExportProgress::~ExportProgress() {
  sim::SetStreamWriteObserver({});
  if (debugEcho_) {
    // The echo is unhooked before its stream is closed, so that no debugger text goes to a closed
    // stream.
    sim::SetDebugEcho(nullptr);
    std::fclose(debugEcho_);
  }
  if (drawn_) {
    std::fputs("\r\033[K", terminal_);
    std::fflush(terminal_);
  }
}

// Data comes in pieces cut anywhere, so the state of the current line is kept in members between
// calls. A line reaches OnLine only when its newline arrives.
void ExportProgress::OnWritten(const char* data, size_t size) {
  const char* end = data + size;
  while (data < end) {
    if (atLineStart_) {
      // Only headers, the surface count after "[LOD 0]" and VUE frame lines are of interest.
      lineIsHeader_ = *data == '[' || *data == 'F' || afterLodHeader_;
      partialLine_.clear();
      atLineStart_ = false;
    }
    const char* newline =
        static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(end - data)));
    const char* stop = newline ? newline : end;
    // Text is added only while fewer than 512 bytes are held, so at most 511 + 512 = 1023 bytes of
    // a long line are kept.
    if (lineIsHeader_ && partialLine_.size() < kLongestWatchedLine) {
      partialLine_.append(data, std::min(static_cast<size_t>(stop - data), kLongestWatchedLine));
    }
    data = stop;
    if (newline) {
      ++data;
      atLineStart_ = true;
      if (lineIsHeader_) {
        // For lines ending in CR LF: OnLine compares the whole line with "[LOD 0]", which a
        // trailing CR would spoil.
        if (!partialLine_.empty() && partialLine_.back() == '\r') partialLine_.pop_back();
        OnLine(partialLine_);
      }
    }
  }
}

void ExportProgress::OnLine(const std::string& line) {
  // The count is looked for only in the line right after "[LOD 0]". 17 is the length of the
  // prefix, so "NumberOfSurfaces=12" gives 12.
  if (afterLodHeader_) {
    afterLodHeader_ = false;
    if (StartsWith(line, "NumberOfSurfaces=")) surfaceCount = std::atoi(line.c_str() + 17);
  }
  if (line == "[LOD 0]") {
    afterLodHeader_ = true;
  } else if (StartsWith(line, "[LOD ") && EndsWith(line, " - Object Pointer List]")) {
    ++surfacesWritten;
  } else if (StartsWith(line, "FRAME ")) {
    ++framesWritten;
  }
  Render();
}

void ExportProgress::OnDebugText(const char* data, size_t size) {
  // A message may come in pieces: keep the end of the last piece that could start one.
  std::string text = debugCarry_;
  text.append(data, size);
  for (size_t at = text.find(kNodeMessage); at != std::string::npos;
       at = text.find(kNodeMessage, at + 1)) {
    ++nodesWritten;
  }
  // The message has 14 characters, so 13 are kept: one cut in two is found with the next piece,
  // while a whole one never stays behind to be counted twice.
  const size_t keep = sizeof kNodeMessage - 2;
  debugCarry_ = text.size() > keep ? text.substr(text.size() - keep) : text;
  Render();
}

// Gives, for example, "orvelle: writing 3 of 10 nodes, 5 of 40 surfaces". A part whose total is
// not known is left out.
std::string ExportProgress::Line() const {
  std::string line = "orvelle: writing";
  const char* separator = " ";
  auto part = [&](int done, int total, const char* what) {
    line += separator;
    line += std::to_string(done);
    if (total >= 0) line += " of " + std::to_string(total);
    line += what;
    separator = ", ";
  };
  if (nodeCount_ > 0) part(nodesWritten, nodeCount_, " nodes");
  if (surfaceCount >= 0) part(surfacesWritten, surfaceCount, " surfaces");
  if (frameCount_ > 0) part(framesWritten, frameCount_, " frames");
  return line;
}

void ExportProgress::Render() {
  const auto now = std::chrono::steady_clock::now();
  // Counting goes on while drawing is held back, so the next line drawn is up to date.
  if (now - start_ < ProgressQuietTime() || now - lastDrawn_ < kRedrawTime) return;
  lastDrawn_ = now;
  std::fputs(("\r" + Line() + "\033[K").c_str(), terminal_);
  std::fflush(terminal_);
  drawn_ = true;
}

bool LoadSceneWithProgress(const std::string& path, const SceneLoadOptions& options,
                           sim::Scene* scene, SceneNotes* notes, std::string* error, bool show) {
  // The asset library says how far it has come; the other loaders say nothing on the way, so
  // a large file of theirs shows the step without a figure.
  std::error_code ec;
  // On failure file_size returns the largest value, which would pass for a large file; hence the
  // test of ec.
  const bool large = std::filesystem::file_size(path, ec) >= kLargeSceneFile && !ec;
  const bool byLibrary = SceneFileKindOf(path) == SceneFileKind::Assimp;
  std::optional<ProgressLine> progress;
  if (show && ProgressTerminal() && (byLibrary || large))
    progress.emplace("loading " + path, !byLibrary);
  SceneLoadOptions withProgress = options;
  // Set on a copy, so the caller's options stay unchanged. The callback refers to the local
  // progress, which lives until LoadSceneFile has returned.
  if (progress && byLibrary) withProgress.progress = [&](double f) { progress->Update(f); };
  return LoadSceneFile(path, withProgress, scene, notes, error);
}
