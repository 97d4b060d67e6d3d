// Loads the built Orvelle.dlu as the host does, through the platform's own loader, and checks
// what the host and the exports rely on: the four exports by name and by ordinal and their
// answers, the descriptor, the string table read through the real LoadStringA, dialog 101 and
// the version record as the platform's resource and version functions read them, and a
// ParameterBlock written (and read back) through a text-mode stream on the real file system.
//
//   wine_check.exe MODULE WORK_FOLDER
//
// Prints one line per check ("PASS ..." or "FAIL ...") and answers 1 when any check fails.

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/interface.h"
#include "host/text_stream.h"
#include "host/windows_api.h"
#include "paramfile/parameter_block.h"

namespace {

int failures = 0;

// Prints the outcome of one check; detail says what was found instead.
bool Check(bool ok, const std::string& what, const std::string& detail = "") {
  if (!ok) ++failures;
  if (ok || detail.empty()) {
    std::printf("%s %s\n", ok ? "PASS" : "FAIL", what.c_str());
  } else {
    std::printf("FAIL %s (%s)\n", what.c_str(), detail.c_str());
  }
  std::fflush(stdout);  // a crash later on must not swallow the lines already decided
  return ok;
}

void Info(const std::string& text) {
  std::printf("INFO %s\n", text.c_str());
  std::fflush(stdout);
}

std::string Quoted(const char* text) {
  if (!text) return "null";
  std::string quoted(1, '"');
  quoted.append(text).push_back('"');
  return quoted;
}

std::string Hex(unsigned long value) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%#lx", value);
  return buffer;
}

bool CheckText(const char* actual, const char* expected, const std::string& what) {
  return Check(actual && std::strcmp(actual, expected) == 0, what + " is \"" + expected + "\"",
               "found " + Quoted(actual));
}

// The platform answers a generic procedure pointer; converting through void (*)() is the
// conversion the compiler accepts between unrelated function types.
template <class Proc>
Proc AsProc(FARPROC proc) {
  return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(proc));
}

struct Exports {
  LibDescriptionProc libDescription = nullptr;
  LibNumberClassesProc libNumberClasses = nullptr;
  LibClassDescProc libClassDesc = nullptr;
  LibVersionProc libVersion = nullptr;
};

// Finds the four exports by name and checks that the same ordinals 1 to 4 lead to them.
Exports FindExports(HMODULE module) {
  static const char* const kNames[] = {"LibDescription", "LibNumberClasses", "LibClassDesc",
                                       "LibVersion"};
  FARPROC found[4] = {};
  for (int i = 0; i < 4; ++i) {
    const int ordinal = i + 1;
    found[i] = GetProcAddress(module, kNames[i]);
    Check(found[i] != nullptr, std::string("export ") + kNames[i] + " is found by name");
    FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
    Check(byOrdinal != nullptr && byOrdinal == found[i],
          "ordinal " + std::to_string(ordinal) + " is " + kNames[i],
          byOrdinal ? "it leads elsewhere" : "no export at that ordinal");
  }
  Check(GetProcAddress(module, MAKEINTRESOURCEA(5)) == nullptr, "no export at ordinal 5");
  Check(GetProcAddress(module, "DllMain") == nullptr, "the entry point is not exported");

  Exports exports;
  exports.libDescription = AsProc<LibDescriptionProc>(found[0]);
  exports.libNumberClasses = AsProc<LibNumberClassesProc>(found[1]);
  exports.libClassDesc = AsProc<LibClassDescProc>(found[2]);
  exports.libVersion = AsProc<LibVersionProc>(found[3]);
  return exports;
}

std::string LoadedText(HMODULE module, UINT id) {
  char buffer[256];
  const int length = LoadStringA(module, id, buffer, sizeof(buffer));
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

void CheckStringTable(HMODULE module) {
  static const char* const kTexts[] = {"Veskaro Export Tools", "Veskaro", "Orvelle", "Parameters"};
  for (UINT id = 1; id <= 4; ++id) {
    const std::string text = LoadedText(module, id);
    CheckText(text.c_str(), kTexts[id - 1], "LoadStringA of string " + std::to_string(id));
  }
  char buffer[16] = "unchanged";
  Check(LoadStringA(module, 5, buffer, sizeof(buffer)) == 0, "LoadStringA of string 5 finds none");
}

void CheckExportAnswers(HMODULE module, const Exports& exports) {
  const char* description = exports.libDescription();
  CheckText(description, LoadedText(module, 1).c_str(), "LibDescription (string 1)");
  Check(exports.libNumberClasses() == 1, "LibNumberClasses is 1",
        "found " + std::to_string(exports.libNumberClasses()));
  Check(exports.libVersion() == 0x0BB80700ul, "LibVersion is 0x0BB80700 (196609792)",
        "found " + Hex(exports.libVersion()));
  Check(exports.libClassDesc(1) == nullptr, "LibClassDesc(1) is null");
  Check(exports.libClassDesc(-1) == nullptr, "LibClassDesc(-1) is null");
}

void CheckDescriptor(HMODULE module, const Exports& exports) {
  ClassDesc* descriptor = exports.libClassDesc(0);
  if (!Check(descriptor != nullptr, "LibClassDesc(0) is a descriptor")) return;
  Check(exports.libClassDesc(0) == descriptor, "LibClassDesc(0) answers the same descriptor again");
  Check(descriptor->IsPublic() == 1, "the descriptor is public");
  Check(descriptor->SuperClassID() == 0x1020, "the super class is UTILITY_CLASS_ID (0x1020)",
        "found " + Hex(descriptor->SuperClassID()));
  const Class_ID id = descriptor->ClassID();
  Check(id == Class_ID(0x3FBAED09, 0x456D6A9F), "the class ID is (0x3FBAED09, 0x456D6A9F)",
        "found (" + Hex(id.PartA()) + ", " + Hex(id.PartB()) + ")");
  CheckText(descriptor->InternalName(), "Orvelle", "the internal name");
  Check(descriptor->HInstance() == module, "the descriptor's instance is the loaded module");
  void* utility = descriptor->Create(FALSE);
  Check(utility != nullptr && descriptor->Create(TRUE) == utility,
        "creating twice answers the same utility object");

  const char* className = descriptor->ClassName();
  CheckText(className, LoadedText(module, 3).c_str(), "the class name (string 3)");
  const char* category = descriptor->Category();
  CheckText(category, LoadedText(module, 2).c_str(), "the category (string 2)");
  // The module loads every text into one buffer: the class name's pointer now shows the category.
  Check(className == category, "the class name and category share the one text buffer");
}

// The dialog template as the platform's resource functions hand it out: the host's custom
// control classes must be named exactly as registered, which the resource compiler may change.
void CheckDialogTemplate(HMODULE module) {
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(101), MAKEINTRESOURCEA(5));  // RT_DIALOG
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (!Check(bytes != nullptr, "FindResourceA and LoadResource find dialog 101")) return;
  const std::string dialog(bytes, SizeofResource(module, found));
  for (const char* name : {"CustEdit", "SpinnerControl", "CustButton"}) {
    std::string wide;  // the template's texts are UTF-16
    for (const char* c = name; *c; ++c) wide += std::string{*c, '\0'};
    Check(dialog.find(wide + std::string(2, '\0')) != std::string::npos,
          std::string("dialog 101 names the class \"") + name + "\" in that case");
  }
}

// The version record as the platform's version functions read it.
void CheckVersionRecord(const char* modulePath) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(modulePath, &ignored);
  std::string record(size, '\0');
  if (!Check(size > 0 && GetFileVersionInfoA(modulePath, 0, size, record.data()),
             "GetFileVersionInfoA reads the version record")) {
    return;
  }
  void* value = nullptr;
  UINT length = 0;
  if (Check(VerQueryValueA(record.data(), "\\", &value, &length) &&
                length >= sizeof(VS_FIXEDFILEINFO),
            "VerQueryValueA finds the fixed part")) {
    const VS_FIXEDFILEINFO* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    Check(fixed->dwFileVersionMS == 0x00030000 && fixed->dwFileVersionLS == 0 &&
              fixed->dwProductVersionMS == 0x00030000 && fixed->dwProductVersionLS == 0,
          "the numeric file and product versions are 3.0.0.0");
  }
  if (Check(VerQueryValueA(record.data(), "\\VarFileInfo\\Translation", &value, &length) &&
                length >= 4,
            "VerQueryValueA finds the translation")) {
    const WORD* translation = static_cast<const WORD*>(value);
    Check(translation[0] == 0x0409 && translation[1] == 1200,
          "the translation is US English, Unicode",
          "found " + Hex(translation[0]) + ", " + std::to_string(translation[1]));
  }
  static const char* const kFields[][2] = {{"FileDescription", "Veskaro Export Tools"},
                                           {"FileVersion", "3.0.0.0"},
                                           {"ProductVersion", "3.0.0.0"},
                                           {"InternalName", "Orvelle"},
                                           {"OriginalFilename", "Orvelle.dlu"},
                                           {"ProductName", "3D Studio MAX"},
                                           {"Comments", "TECH: "}};
  for (const auto& field : kFields) {
    const std::string query = std::string("\\StringFileInfo\\040904b0\\") + field[0];
    const char* text = nullptr;
    if (VerQueryValueA(record.data(), query.c_str(), &value, &length)) {
      text = static_cast<const char*>(value);
    }
    CheckText(text, field[1], std::string("VerQueryValueA of ") + field[0]);
  }
}

// Reads a whole file as bytes, without any translation of line ends.
std::string ReadBytes(const std::string& path) {
  std::string bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.append(buffer, n);
  std::fclose(file);
  return bytes;
}

std::string Printable(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// A comma-decimal locale of the C library, when the system has one.
bool UseCommaDecimalLocale() {
  static const char* const kNames[] = {"German_Germany.1252", "de-DE", "German", "de_DE.UTF-8"};
  for (const char* name : kNames) {
    if (std::setlocale(LC_ALL, name)) {
      char probe[32];
      std::snprintf(probe, sizeof(probe), "%f", 0.5);
      if (std::strcmp(probe, "0,500000") == 0) {
        Info(std::string("process locale is ") + name + ", where \"%f\" writes 0.5 as 0,500000");
        return true;
      }
    }
  }
  std::setlocale(LC_ALL, "C");
  Info("no comma-decimal locale available; numbers are checked in the C locale only");
  return false;
}

void CheckParameterFile(const std::string& folder) {
  const std::string path = folder + "\\parameters.txt";
  const bool commaLocale = UseCommaDecimalLocale();
  std::FILE* file = OpenTextStream(path.c_str(), "w");
  if (!Check(file != nullptr, "a text-mode stream opens " + path + " for writing")) return;
  {
    ParameterBlock block;
    block.OpenForOutput(file);
    block.Clear();
    block.SetBlockName("Materials");
    block.SetInt("NumberOfMaterials", 2);
    block.SetFloat("Scale", 0.75f);
    block.WriteBlock();
    block.StartDataBlock("Object Hierarchy");
    block.WriteDataLine("a,b\n");
    block.WriteDataLine("100%s,-3\n");
  }
  Check(std::fclose(file) == 0, "the stream closes");
  std::setlocale(LC_ALL, "C");

  const std::string expected =
      "[Materials]\r\nNumberOfMaterials=2\r\nScale=0.750000\r\n"
      "[Object Hierarchy]\r\na,b\r\n100%s,-3\r\n";
  const std::string bytes = ReadBytes(path);
  Check(bytes == expected,
        std::string("the file on disk ends every line in CR LF and holds the block as written") +
            (commaLocale ? " (a point decimal under a comma-decimal locale)" : ""),
        "found \"" + Printable(bytes) + "\"");

  // Reading back goes through the platform's text-mode translation and its file positions.
  std::FILE* input = OpenTextStream(path.c_str(), "r");
  if (!Check(input != nullptr, "a text-mode stream opens the file for reading")) return;
  ParameterBlock reader;
  reader.OpenForInput(input, 0);
  std::string value;
  Check(reader.ReadBlock("Object Hierarchy") == 1 && reader.ReadBlock("Materials") == 1 &&
            reader.GetValue("NumberOfMaterials", value) == 1 && value == "2",
        "the blocks read back out of order through a text-mode stream",
        "NumberOfMaterials reads \"" + value + "\"");
  // FindDataBlock answers the block's line count, ReadDataLine the line's token count.
  std::string line;
  const int lineCount = reader.FindDataBlock("Object Hierarchy");
  const int tokenCount = reader.ReadDataLine(&line);
  Check(lineCount == 2 && tokenCount == 2 && line == "a,b\n",
        "the data block reads back, its first line without the carriage return",
        std::to_string(lineCount) + " lines, first \"" + Printable(line) + "\" of " +
            std::to_string(tokenCount) + " tokens");
  std::fclose(input);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wine_check MODULE WORK_FOLDER\n");
    return 2;
  }
  char modulePath[MAX_PATH];
  char folder[MAX_PATH];
  if (!GetFullPathNameA(argv[1], MAX_PATH, modulePath, nullptr) ||
      !GetFullPathNameA(argv[2], MAX_PATH, folder, nullptr)) {
    std::fprintf(stderr, "wine_check: cannot resolve the paths given\n");
    return 2;
  }

  HMODULE module = LoadLibraryA(modulePath);
  if (!Check(module != nullptr, std::string("LoadLibraryA loads ") + modulePath,
             "error " + std::to_string(GetLastError()))) {
    return 1;
  }
  const Exports exports = FindExports(module);
  if (exports.libDescription && exports.libNumberClasses && exports.libClassDesc &&
      exports.libVersion) {
    CheckStringTable(module);
    CheckDialogTemplate(module);
    CheckExportAnswers(module, exports);
    CheckDescriptor(module, exports);
  }
  Check(FreeLibrary(module) != 0, "FreeLibrary unloads the module (its static objects destroyed)");
  Check(GetModuleHandleA(modulePath) == nullptr, "the module is no longer loaded");

  CheckVersionRecord(modulePath);
  CheckParameterFile(folder);
  return failures ? 1 : 0;
}
