#pragma once
// A progress line on a terminal while an export runs: nodes, surfaces and frames written so far,
// counted from what the plug-in writes and sends to the debugger output.

#include <chrono>
#include <cstdio>
#include <string>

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
