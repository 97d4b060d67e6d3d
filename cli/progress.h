#pragma once
// A progress line on a terminal while an export runs: nodes, surfaces and frames written so far,
// counted from what the plug-in writes and sends to the debugger output.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "host/sim/scene.h"
#include "loaders/scene_notes.h"

class ExportProgress {
 public:
  // Watches the plug-in's text streams and debugger output until destruction and keeps a line on
  // terminal (non-null) up to date once the export has run for a moment. nodeCount is the number
  // of nodes the export will write (0: none to count); frameCount the number of VUE frames.
  ExportProgress(std::FILE* terminal, int nodeCount, int frameCount);
  ~ExportProgress();  // stops watching and clears the line
  ExportProgress(const ExportProgress&) = delete;
  ExportProgress& operator=(const ExportProgress&) = delete;

  // Fed with what the plug-in writes and sends (public for the watchers and the tests).
  void OnWritten(const char* data, size_t size);
  void OnDebugText(const char* data, size_t size);
  // The line as it stands, e.g. "orvelle: 3 of 12 nodes, 5 of 40 surfaces".
  std::string Line() const;

  int nodesWritten = 0;
  int surfacesWritten = 0;
  int surfaceCount = -1;  // known once the plug-in has written "NumberOfSurfaces"
  int framesWritten = 0;

 private:
  void OnLine(const std::string& line);
  void Render();

  std::FILE* terminal_;
  std::FILE* debugEcho_ = nullptr;
  int nodeCount_;
  int frameCount_;
  std::string partialLine_;  // the start of a line written in pieces (headers only)
  bool lineIsHeader_ = false;
  bool atLineStart_ = true;
  bool afterLodHeader_ = false;
  std::string debugCarry_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDrawn_;
  bool drawn_ = false;
};

// True when stream is a terminal.
bool IsTerminal(std::FILE* stream);

// -q: no warnings and no progress; errors still print.
void SetQuiet(bool quiet);
bool Quiet();
// "orvelle: warning: TEXT" on standard error, unless quiet; kept by the WarningRecord that
// lives, if any, quiet or not.
void Warn(const std::string& text);

// Every warning given while it lives, in order, kept in *into (borrowed); one at a time.
class WarningRecord {
 public:
  explicit WarningRecord(std::vector<std::string>* into);
  ~WarningRecord();
  WarningRecord(const WarningRecord&) = delete;
  WarningRecord& operator=(const WarningRecord&) = delete;
};

// Where progress goes: standard error when it is a terminal and the command is not quiet, else
// null.
std::FILE* ProgressTerminal();

// How long a step runs before its progress shows: a moment, so that quick steps show nothing
// (none when ORVELLE_PROGRESS_AT_ONCE is set, for the tests).
std::chrono::milliseconds ProgressQuietTime();

// One step's progress line while it lives: "orvelle: loading grid.obj 42%", cleared at the end.
// Nothing without a ProgressTerminal().
class ProgressLine {
 public:
  // what: "loading grid.obj". coarse: a step that reports no fraction, shown at once.
  explicit ProgressLine(std::string what, bool coarse = false);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Update(double fraction);  // 0 to 1
  void Clear();                  // the line gone now, e.g. before the step's results print

 private:
  void Draw(const std::string& line);

  std::FILE* terminal_;
  std::string what_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDrawn_;
  int percentDrawn_ = -1;
  bool drawn_ = false;
};

// LoadSceneFile with a progress line on a terminal while it reads (show false: none), cleared
// when it returns.
bool LoadSceneWithProgress(const std::string& path, const SceneLoadOptions& options,
                           sim::Scene* scene, SceneNotes* notes, std::string* error, bool show);
