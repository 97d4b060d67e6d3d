// The report as a plain HTML page: a summary line and one list item per scene with its files.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/output_file.h"
#include "report/batch_report.h"

namespace {

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A relative path as a link target: every byte but the unreserved ones and "/" percent-encoded.
std::string Href(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("-._~/", c) != nullptr) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string Link(const std::string& path) {
  return "<a href=\"" + Href(path) + "\">" + Escaped(path) + "</a>";
}

}  // namespace

bool WriteReportPage(const BatchReport& report, const std::string& path, std::string* error) {
  size_t failed = 0;
  for (const ReportAsset& asset : report.assets) failed += asset.error.empty() ? 0 : 1;
  std::string page =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Batch report</title>\n"
      "</head>\n<body>\n<h1>Batch report</h1>\n<p>" +
      std::to_string(report.assets.size()) + " scenes, " + std::to_string(failed) +
      " failed</p>\n<ul>\n";
  for (const ReportAsset& asset : report.assets) {
    page += "<li>" + Escaped(asset.scene);
    if (!asset.error.empty()) page += ": failed: " + Escaped(asset.error);
    for (const ReportPart& part : asset.parts) page += " " + Link(part.qln);
    for (const std::string* file : {&asset.gltf, &asset.picture, &asset.vue}) {
      if (!file->empty()) page += " " + Link(*file);
    }
    page += "</li>\n";
  }
  page += "</ul>\n</body>\n</html>\n";
  ReplaceFailure failure;
  if (ReplaceFileBytes(path, page.data(), page.size(), &failure)) return true;
  *error = failure.step == ReplaceFailure::kCreate
               ? "cannot create a file in " + failure.folder + ": " + std::strerror(failure.error)
               : "cannot write " + path + ": " + std::strerror(failure.error);
  return false;
}
