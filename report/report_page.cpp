// OUTDIR/index.html: the batch report as one page that needs nothing beside the files it links
// (its style inline, no scripts), so that it opens from the folder as it is or served.
#include "report/report_page.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "base/output_file.h"
#include "report/batch_report.h"

namespace {

// Spelled as its three UTF-8 bytes, matching the charset the page declares.
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the UTF-8 sequence at text[i] and its code point; 0 when it is not one
// (overlong, a surrogate, past U+10FFFF, cut short).
size_t Utf8Sequence(std::string_view text, size_t i, uint32_t* code) {
  // Plain char may be signed, and bytes from 0x80 up would then fail the range tests below.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length;
  // least is the smallest code point that needs this length; anything below it was written longer
  // than necessary.
  uint32_t c, least;
  if (lead < 0x80) {
    *code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // Leads 0xC0 and 0xC1 are left out because they could only begin overlong forms; 0x80 to 0xBF
    // are continuation bytes, not leads.
    length = 2, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    // A lead above 0xF4 would start past U+10FFFF.
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  // Checked before the loop, which then reads no byte beyond the text.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 130, then 8364, which
    // is U+20AC.
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  // The lead alone does not rule these out: E0 80 80 decodes to 0, below 0x800, and ED A0 80 to
  // the surrogate U+D800.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *code = c;
  return length;
}

// Characters that are a parse error wherever they stand in an HTML page.
bool NotInPage(uint32_t c) {
  // Tab and the line ends are the control characters that may stand in a page, so they pass before
  // the control range is refused.
  if (c == '\t' || c == '\n' || c == '\r') return false;
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  // The mask drops the plane and the lowest bit, so it catches the last two code points of every
  // plane, such as U+FFFE and U+1FFFF.
  return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// 1234567 as "1,234,567": the same on every machine, whatever its locale.
std::string Count(long long n) {
  // Negated as unsigned, because the lowest long long has no positive counterpart and negating it
  // as signed would overflow.
  const unsigned long long magnitude =
      n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  const std::string digits = std::to_string(magnitude);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits still to come are a multiple of three: in 1234567 before the 2
    // (six left) and before the 5 (three left). The test for i > 0 keeps 123456 from starting with
    // one.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return n < 0 ? "-" + grouped : grouped;
}

// Just 1 takes the singular, so zero reads "0 parts".
std::string Plural(long long n, const char* one, const char* many) {
  return Count(n) + " " + (n == 1 ? one : many);
}

// A file of an asset named as the reader sees it in the asset's folder: the path without the
// folder in front when it is below it.
std::string Shown(const ReportAsset& asset, const std::string& path) {
  // With folder "car", "car/car.gltf" is shown as "car.gltf". The test for "/" keeps "cart/a.gltf"
  // whole, and the size test keeps a bare "car/" from being shown as nothing.
  const std::string& folder = asset.folder;
  if (!folder.empty() && path.size() > folder.size() + 1 && path.starts_with(folder) &&
      path[folder.size()] == '/')
    return path.substr(folder.size() + 1);
  return path;
}

// Takes both arguments raw and escapes them here; text that is already markup would show its tags
// as characters.
std::string Link(const std::string& path, const std::string& text) {
  return "<a href=\"" + HtmlText(RelativeUrl(path)) + "\">" + HtmlText(text) + "</a>";
}

// Light and plain: cards in a grid as wide as the window allows, pictures in a box of the
// preview's 4:3 so that the grid stands still while they load.
constexpr char kStyle[] = R"(
:root { color-scheme: light; }
* { box-sizing: border-box; }
body { margin: 0; font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "Noto Sans", sans-serif;
  color: #1d2330; background: #eef0f4; }
header { background: #fff; border-bottom: 1px solid #d6dae2; padding: 18px 28px 20px; }
h1 { margin: 0 0 12px; font-size: 22px; font-weight: 650; }
.summary { display: flex; flex-wrap: wrap; gap: 10px; margin: 0; }
.figure { min-width: 120px; padding: 8px 14px; border: 1px solid #d6dae2; border-radius: 8px;
  background: #f8f9fb; }
.figure dt { font-size: 12px; color: #5b6475; text-transform: uppercase; letter-spacing: .04em; }
.figure dd { margin: 0; font-size: 22px; font-weight: 650; font-variant-numeric: tabular-nums; }
.figure.bad { border-color: #e0a1a1; background: #fdf1f1; }
.figure.bad dd { color: #b42318; }
.failed-list { margin: 12px 0 0; color: #b42318; }
.failed-list a { color: #b42318; }
main { display: grid; grid-template-columns: repeat(auto-fill, minmax(300px, 1fr)); gap: 18px;
  padding: 22px 28px 32px; }
.card { display: flex; flex-direction: column; background: #fff; border: 1px solid #d6dae2;
  border-radius: 10px; overflow: hidden; }
.card.failed { border: 2px solid #d92d20; }
.frame { display: block; background: #dfe3ea; border-bottom: 1px solid #d6dae2; }
.picture { display: block; width: 100%; height: auto; aspect-ratio: 4 / 3; object-fit: contain; }
.no-picture { display: flex; align-items: center; justify-content: center; width: 100%;
  aspect-ratio: 4 / 3; color: #6b7385; font-size: 14px; letter-spacing: .03em;
  background: repeating-linear-gradient(45deg, #e6e9ef 0 10px, #edf0f4 10px 20px); }
.body { padding: 12px 14px 14px; display: flex; flex-direction: column; gap: 8px; }
h2 { margin: 0; font-size: 16px; font-weight: 650; overflow-wrap: anywhere; }
.counts { margin: 0; color: #5b6475; font-size: 13px; }
.error { margin: 0; padding: 8px 10px; border-left: 4px solid #d92d20; background: #fdecea;
  color: #8a1c13; white-space: pre-wrap; overflow-wrap: anywhere; }
.error strong { display: block; font-size: 12px; text-transform: uppercase; letter-spacing: .05em; }
h3 { margin: 4px 0 0; font-size: 12px; color: #5b6475; text-transform: uppercase;
  letter-spacing: .05em; }
table { width: 100%; border-collapse: collapse; font-size: 13px; }
th, td { padding: 3px 4px; border-bottom: 1px solid #eceef2; text-align: left; vertical-align: top; }
th { font-weight: 600; color: #5b6475; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td { overflow-wrap: anywhere; }
.unnamed { color: #8a92a3; font-style: italic; }
ul { margin: 0; padding-left: 18px; font-size: 13px; }
li { overflow-wrap: anywhere; }
a { color: #1f5fbf; }
.warnings li { color: #7a4d00; }
.warnings { background: #fff7e0; border-radius: 6px; padding: 6px 8px 6px 24px; }
@media (max-width: 560px) { header { padding: 14px 12px; } main { padding: 14px 12px; gap: 14px; } }
)";

// The id and label go in as they are, without HtmlText, so they must be literals free of markup
// characters, as those in AddSummary are.
void AddFigure(std::string& page, const char* id, const char* label, long long n, bool bad) {
  page += std::string("<div class=\"figure") + (bad ? " bad" : "") + "\"><dt>" + label +
          "</dt><dd id=\"" + id + "\">" + Count(n) + "</dd></div>\n";
}

// Counts failures, parts and triangles by the same rules as WriteReportJson, so that page and JSON
// agree; a change to one belongs in the other.
void AddSummary(std::string& page, const BatchReport& report) {
  long long failed = 0, parts = 0, triangles = 0, warnings = 0;
  for (const ReportAsset& asset : report.assets) {
    failed += asset.error.empty() ? 0 : 1;
    parts += static_cast<long long>(asset.parts.size());
    triangles += asset.triangles;
    warnings += static_cast<long long>(asset.warnings.size());
  }
  page += "<header>\n<h1>Batch report</h1>\n<dl class=\"summary\">\n";
  AddFigure(page, "scenes", "Scenes", static_cast<long long>(report.assets.size()), false);
  AddFigure(page, "failed", "Scenes failed", failed, failed > 0);
  AddFigure(page, "parts", "Parts", parts, false);
  AddFigure(page, "triangles", "Triangles in all", triangles, false);
  AddFigure(page, "warnings", "Warnings", warnings, false);
  page += "</dl>\n";
  if (failed > 0) {
    page += "<p class=\"failed-list\">Failed: ";
    bool first = true;
    // Goes by index, not by asset, because the link target is the asset's place in the whole list:
    // if the third scene is the first to fail, its link is still "#scene-3", the id AddAsset gives
    // its card.
    for (size_t i = 0; i < report.assets.size(); ++i) {
      if (report.assets[i].error.empty()) continue;
      // The comma depends on whether a name was already written, not on i, since scenes that
      // succeeded are skipped.
      if (!first) page += ", ";
      first = false;
      page += "<a href=\"#scene-" + std::to_string(i + 1) + "\">" +
              HtmlText(report.assets[i].scene) + "</a>";
    }
    page += "</p>\n";
  }
  page += "</header>\n";
}

void AddPicture(std::string& page, const ReportAsset& asset) {
  // A box of the same shape stands in for the picture, so that cards with and without one line up
  // in the grid.
  if (asset.picture.empty()) {
    page += "<div class=\"frame\"><div class=\"no-picture\">no picture</div></div>\n";
    return;
  }
  // The preview's own size, 1024x768, for the box before the picture is in.
  const std::string url = HtmlText(RelativeUrl(asset.picture));
  // The url is already escaped and serves both as link and as image source, so a click opens the
  // picture by itself. The alt text is joined first and escaped as a whole.
  page += "<a class=\"frame\" href=\"" + url + "\"><img class=\"picture\" src=\"" + url +
          "\" width=\"1024\" height=\"768\" alt=\"" + HtmlText("picture of " + asset.scene) +
          "\"></a>\n";
}

void AddParts(std::string& page, const ReportAsset& asset) {
  // Leaves out the heading too, so a scene without parts shows no empty table.
  if (asset.parts.empty()) return;
  page +=
      "<h3>Parts</h3>\n<table class=\"parts\">\n<tr><th>Node</th><th class=\"n\">Triangles</th>"
      "<th class=\"n\">Vertices</th></tr>\n";
  for (const ReportPart& part : asset.parts) {
    page += "<tr><td>";
    // From here on the text is HTML, either the span or an escaped name. That is why the link
    // below is put together by hand: Link would escape the span.
    const std::string text =
        part.node.empty() ? "<span class=\"unnamed\">unnamed</span>" : HtmlText(part.node);
    if (part.qln.empty())
      page += text;
    else
      page += "<a href=\"" + HtmlText(RelativeUrl(part.qln)) + "\">" + text + "</a>";
    page += "</td><td class=\"n\">" + Count(part.triangles) + "</td><td class=\"n\">" +
            Count(part.vertices) + "</td></tr>\n";
  }
  page += "</table>\n";
}

void AddFiles(std::string& page, const ReportAsset& asset) {
  // This test must name each kind of file listed below; a kind added there alone would not show
  // for a scene that has nothing else.
  if (asset.gltf.empty() && asset.vue.empty() && asset.textures.empty()) return;
  page += "<h3>Files</h3>\n<ul class=\"files\">\n";
  if (!asset.gltf.empty())
    page += "<li>glTF: " + Link(asset.gltf, Shown(asset, asset.gltf)) + "</li>\n";
  if (!asset.vue.empty())
    page += "<li>VUE: " + Link(asset.vue, Shown(asset, asset.vue)) + "</li>\n";
  // One entry for each copied texture, in the order the asset holds them.
  for (const std::string& texture : asset.textures)
    page += "<li>Texture: " + Link(texture, Shown(asset, texture)) + "</li>\n";
  page += "</ul>\n";
}

// Puts together one card. The index counts from 0 and the id from 1, as in the links of
// AddSummary; the two must keep the same numbering.
void AddAsset(std::string& page, const ReportAsset& asset, size_t index) {
  const bool failed = !asset.error.empty();
  page += "<article class=\"card" + std::string(failed ? " failed" : "") + "\" id=\"scene-" +
          std::to_string(index + 1) + "\">\n";
  AddPicture(page, asset);
  page += "<div class=\"body\">\n<h2>" +
          (asset.scene.empty() ? "<span class=\"unnamed\">no name</span>" : HtmlText(asset.scene)) +
          "</h2>\n";
  // The error comes ahead of the counts, and the rest still follows, so a scene that failed
  // partway shows the parts and files it has.
  if (failed)
    page += "<p class=\"error\"><strong>Not exported</strong>" + HtmlText(asset.error) + "</p>\n";
  // A scene that failed before anything of it was read has no figures to show.
  if (!failed || asset.nodes > 0 || !asset.parts.empty())
    page += "<p class=\"counts\">" + Plural(asset.nodes, "node", "nodes") + " · " +
            Plural(asset.triangles, "triangle", "triangles") + " · " +
            Plural(static_cast<long long>(asset.parts.size()), "part", "parts") + "</p>\n";
  AddParts(page, asset);
  AddFiles(page, asset);
  // Tested first so that a scene without warnings gets neither the heading nor the tinted box.
  if (!asset.warnings.empty()) {
    page += "<h3>Warnings</h3>\n<ul class=\"warnings\">\n";
    for (const std::string& warning : asset.warnings)
      page += "<li>" + HtmlText(warning) + "</li>\n";
    page += "</ul>\n";
  }
  page += "</div>\n</article>\n";
}

}  // namespace

// Works by code point, so a multi-byte character is copied or replaced as a unit. The result fits
// both element text and quoted attribute values, which is how the functions above use it.
std::string HtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The loop head does not advance i; both ways through the body do, by at least one byte.
  for (size_t i = 0; i < text.size();) {
    uint32_t code = 0;
    const size_t length = Utf8Sequence(text, i, &code);
    if (length == 0 || NotInPage(code)) {
      out += kReplacement;
      // After a malformed sequence one byte is skipped and the next is tried as a new lead: E2
      // followed by "A" gives one replacement and then the "A". A well-formed character that is
      // refused is skipped whole and gives a single replacement.
      i += length == 0 ? 1 : length;
      continue;
    }
    switch (code) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // Both quote marks are escaped because the result also goes inside href, src and alt values.
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // The original bytes are copied, not encoded again from code.
        out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

// Encodes segment by segment so that "/" stays a separator. Empty segments are dropped, so the
// result does not start with a slash: "/a//b c" becomes "a/b%20c". A colon becomes %3A, so a name
// that holds one is not taken for a URL scheme.
std::string RelativeUrl(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url;
  size_t start = 0;
  // The last segment has no slash after it: end is then the path's size and start becomes one
  // more, which ends the loop. An empty path makes one pass and gives an empty URL.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      // Written ahead of a segment, not after it, so that a trailing slash in the path leaves none
      // in the URL.
      if (!url.empty()) url += '/';
      for (size_t i = start; i < end; ++i) {
        // Unsigned keeps c >> 4 within 0 to 15, the range of kHex. Bytes are encoded singly, so an
        // e with an acute accent, C3 A9 in UTF-8, becomes %C3%A9.
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
          url += static_cast<char>(c);
        } else {
          url += '%';
          url += kHex[c >> 4];
          url += kHex[c & 15];
        }
      }
    }
    start = end + 1;
  }
  return url;
}

// Builds the page in memory and hands it over in one call, so the file is not touched until the
// text is complete. The style goes in unescaped, since a style element's content is not read for
// character references.
bool WriteReportPage(const BatchReport& report, const std::string& path, std::string* error) {
  const size_t scenes = report.assets.size();
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Batch "
      "report: " +
      Plural(static_cast<long long>(scenes), "scene", "scenes") + "</title>\n<style>" + kStyle +
      "</style>\n</head>\n<body>\n";
  AddSummary(page, report);
  page += "<main>\n";
  // Cards keep the report's order, and the index passed on becomes the anchor the summary links
  // to.
  for (size_t i = 0; i < scenes; ++i) AddAsset(page, report.assets[i], i);
  page += "</main>\n</body>\n</html>\n";

  return ReplaceFileSaying(path, page.data(), page.size(), error);
}
