#include "vue/export_vue.h"

#include <cmath>
#include <cstring>
#include <string>

#include "host/windows_api.h"
#include "paramfile/ascii_text.h"
#include "paramfile/number_text.h"
#include "paramfile/output_file.h"

namespace {

bool Finite(const Point3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

void AppendRow(std::string* line, const Point3& row) {
  for (int i = 0; i < 3; ++i) {
    AppendFixed6(*line, row[i]);
    *line += ' ';
  }
}

// The export's one message box, owned by the host's main window (ip null: no owner).
void ShowError(Interface* ip, const std::string& text) {
  MessageBoxA(ip ? ip->GetMAXHWnd() : nullptr, text.c_str(), "VUE Export Error", MB_OK);
}

}  // namespace

void ExportVue(Interface* ip, Tab<INode*>* nodes, int startFrame, int endFrame, int nthFrames) {
  if (!nodes) return;

  char path[256] = "";
  OPENFILENAMEA record;
  std::memset(&record, 0, sizeof(record));
  record.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  // One entry whose display text is "*.VUE" and whose pattern is empty; the literal's own
  // terminator ends the list.
  record.lpstrFilter = "*.VUE\0";
  record.nFilterIndex = 0;
  record.lpstrFile = path;
  record.nMaxFile = sizeof(path);
  record.lpstrTitle = "Save VUE File As...";
  if (!GetSaveFileNameA(&record)) return;

  // Every name is checked before the file is created, so a refused export leaves an existing
  // file as it was.
  for (int i = 0; i < nodes->Count(); ++i) {
    INode* node = (*nodes)[i];
    if (node == nullptr) continue;
    if (const char* c = UnwritableCharacter(node->GetName(), false)) {
      ShowError(ip, std::string("Object ") + node->GetName() +
                        " has a name that a VUE file cannot hold (" + c + ")");
      return;
    }
  }

  OutputFile out;
  if (!OpenOutputFile(path, &out)) {
    ShowError(ip, std::string("Unable to create file ") + path);
    return;
  }
  std::FILE* file = out.stream;

  const int step = nthFrames < 1 ? 1 : nthFrames;
  int frameCounter = 0;
  // Wide counter: a step past the largest int must end the loop, not wrap.
  for (long long f = startFrame; f <= endFrame; f += step) {
    std::fprintf(file, "FRAME %d\n", frameCounter);
    if (INode* bad = WriteVueFrame(nodes, file, static_cast<int>(f))) {
      DiscardOutputFile(&out);
      ShowError(ip, std::string("Object ") + bad->GetName() +
                        " has a transform that a float cannot hold (not a finite number) at "
                        "frame " +
                        std::to_string(f));
      return;
    }
    ++frameCounter;
  }
  // A full disk shows only when the buffered lines reach it; a cut file must not pass for a
  // whole one, nor replace one.
  if (!CommitOutputFile(&out)) ShowError(ip, std::string("Unable to write file ") + path);
}

INode* WriteVueFrame(Tab<INode*>* nodes, std::FILE* file, int frame) {
  if (!nodes) return nullptr;
  const TimeValue t = static_cast<TimeValue>(static_cast<long long>(frame) * GetTicksPerFrame());
  std::string line;
  for (int i = 0; i < nodes->Count(); ++i) {
    INode* node = (*nodes)[i];
    if (!node) continue;
    const Matrix3 nodeTM = node->GetNodeTM(t);
    const Matrix3 objectTM = node->GetObjectTM(t);
    if (!Finite(objectTM.GetRow(0)) || !Finite(objectTM.GetRow(1)) || !Finite(objectTM.GetRow(2)) ||
        !Finite(nodeTM.GetTrans())) {
      return node;
    }
    // The name is data: copied as it is, never read as a format.
    line = "transform \"";
    line += node->GetName();
    line += "\" ";
    AppendRow(&line, objectTM.GetRow(0));
    AppendRow(&line, objectTM.GetRow(1));
    AppendRow(&line, objectTM.GetRow(2));
    AppendRow(&line, nodeTM.GetTrans());
    line.back() = '\n';
    std::fwrite(line.data(), 1, line.size(), file);
  }
  return nullptr;
}
