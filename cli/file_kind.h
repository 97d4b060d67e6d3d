#pragma once
// Which of the plug-in's two file formats a file is, for the readers that take either.

#include <string>

enum class ExportFileKind { Qln, Vue };

// A VUE file when its first line that holds anything begins with "FRAME", a QLN file when it
// begins with a block header "["; otherwise (an empty file, or neither) the extension decides:
// ".vue" (case ignored) is a VUE file, anything else a QLN file. A file that cannot be read is
// taken by its extension.
ExportFileKind KindOfExportFile(const std::string& path);
