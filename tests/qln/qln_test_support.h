#pragma once
// What the QLN tests share: temporary files, exports through the stand-in host, reading a file
// back with ParameterBlock, and the checker after every export.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/scene.h"
#include "host/sim/scene.h"
#include "paramfile/parameter_block.h"

namespace qlntest {

// A fresh, empty folder for the running test.
std::string TempDir();
std::string ReadBytes(const std::string& path);  // the bytes on disk; "" when absent
void WriteBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// text with every line feed as carriage return and line feed, as text mode puts it on disk.
std::string CrLf(std::string_view text);

// Resets the recorded dialogs and debugger output, answers the save dialog with path and runs
// the export of root with a host application over scene. When the export wrote the file (the
// dialog answered, no message box), expects the checker to find nothing in it.
void ExportTo(sim::Scene& scene, INode* root, const std::string& path);
// The same, and expects the export to have written the file: no message box.
void ExportAndCheck(sim::Scene& scene, INode* root, const std::string& path);

// The checker's problems in the file, one formatted line each.
std::vector<std::string> CheckerProblems(const std::string& path);

// The lines of data block name, without line ends, read with ParameterBlock.
std::vector<std::string> DataLines(const std::string& path, const std::string& name);
// The entry lines of entry block name as read back ("key=value", line end dropped).
std::vector<std::string> EntryLines(const std::string& path, const std::string& name);
// The header names of the file, in file order.
std::vector<std::string> BlockNames(const std::string& path);

// The bytes on disk after write ran on a ParameterBlock attached to a text stream.
std::string WrittenBytes(const std::function<void(ParameterBlock&)>& write);

// A one-triangle mesh (corners (0,0,0), (1,0,0), (0,1,0)) on node.
void OneTriangle(sim::Node& node);

}  // namespace qlntest
