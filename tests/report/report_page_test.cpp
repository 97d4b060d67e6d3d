// The report page: names and paths from the scenes can neither make markup nor another URL; the
// entries of a failed scene and of one without a picture; the summary's figures; the file
// replaced whole.
#include "report/report_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "report/batch_report.h"
#include "tests/report/outside_tool.h"

namespace {

// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string kFffd = "\xEF\xBF\xBD";

struct TextCase {
  std::string text;
  std::string html;
};

// Malformed UTF-8 is replaced byte by byte, so the three bytes of a surrogate give three
// replacement characters. A well-formed character that is not allowed gives just one, as the two
// bytes of the C1 control do.
TEST(ReportPageText, EscapesMarkupAndReplacesWhatAPageMayNotHold) {
  const TextCase cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\"onerror=alert(1)", "&quot;onerror=alert(1)"},
      {"' onload='x", "&#39; onload=&#39;x"},
      {"a&amp;b", "a&amp;amp;b"},
      {"Stühle \xF0\x9F\xAA\x91 #2", "Stühle \xF0\x9F\xAA\x91 #2"},  // UTF-8 as it is
      {"tab\there\nline", "tab\there\nline"},
      {"cut \xC3", "cut " + kFffd},                         // a sequence cut short
      {"\xC0\xAF", kFffd + kFffd},                          // an overlong "/"
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // a surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // past U+10FFFF
      {std::string("a\0b", 3), "a" + kFffd + "b"},
      {"\x1B[31mred", kFffd + "[31mred"},
      {"\x7F\xC2\x85", kFffd + kFffd},              // DEL and a C1 control
      {"\xEF\xBF\xBE\xEF\xB7\x90", kFffd + kFffd},  // noncharacters U+FFFE, U+FDD0
  };
  for (const TextCase& c : cases) EXPECT_EQ(HtmlText(c.text), c.html) << c.text;
}

// Turns each %XX back into its byte, to compare a URL with the path it came from. Every escape is
// decoded once: "%2520" gives "%20" and not a blank. Other characters are copied.
std::string PercentDecoded(const std::string& url) {
  std::string out;
  for (size_t i = 0; i < url.size(); ++i) {
    if (url[i] == '%' && i + 2 < url.size()) {
      out += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
      // Skips the two digits just read; the loop's own step passes the '%'.
      i += 2;
    } else {
      out += url[i];
    }
  }
  return out;
}

// file is filled only where the URL drops slashes, at the start, at the end or doubled, and so
// cannot decode to path itself.
struct UrlCase {
  std::string path;
  std::string url;
  std::string file;  // the path the URL names, when not path itself
};

TEST(ReportPageUrl, EncodesEverySegmentAndStaysRelative) {
  const UrlCase cases[] = {
      {"chair/Seat_1-a.b~c.qln", "chair/Seat_1-a.b~c.qln", ""},
      {"my chair/seat 1.qln", "my%20chair/seat%201.qln", ""},
      {"a#b/c?d.png", "a%23b/c%3Fd.png", ""},
      {"100%/x%20.png", "100%25/x%2520.png", ""},
      {"Stühle/ü.png", "St%C3%BChle/%C3%BC.png", ""},
      {"bad \xC3.png", "bad%20%C3.png", ""},
      {"javascript:alert(1)", "javascript%3Aalert%281%29", ""},
      {"data:text/html,<b>", "data%3Atext/html%2C%3Cb%3E", ""},
      {"C:/textures/wood.bmp", "C%3A/textures/wood.bmp", ""},
      {"//evil.example/x.png", "evil.example/x.png", "evil.example/x.png"},
      {"/etc/passwd", "etc/passwd", "etc/passwd"},
      {"a//b/", "a/b", "a/b"},
      {"a\\b.png", "a%5Cb.png", ""},
      {"x\"onerror='y'.png", "x%22onerror%3D%27y%27.png", ""},
      {"+&;=@$!*,.png", "%2B%26%3B%3D%40%24%21%2A%2C.png", ""},
  };
  for (const UrlCase& c : cases) {
    const std::string url = RelativeUrl(c.path);
    EXPECT_EQ(url, c.url) << c.path;
    // The round trip shows that the escapes lose nothing, even for the stray byte \xC3, which is
    // no valid UTF-8 but may stand in a file name.
    EXPECT_EQ(PercentDecoded(url), c.file.empty() ? c.path : c.file) << c.path;
  }
}

// A folder of the test's own, removed afterwards.
class ReportPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "report-page-XXXXXX").string();
    // mkdtemp writes the folder's final name over the X's in pattern, so dir can be set only after
    // it.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Writes the report to index.html and returns the bytes read back. Each call within a test
  // replaces the page of the call before. It uses EXPECT because gtest's ASSERT macros work only
  // in functions that return void.
  std::string Page(const BatchReport& report) {
    const std::string path = (dir / "index.html").string();
    std::string error;
    EXPECT_TRUE(WriteReportPage(report, path, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  std::filesystem::path dir;
};

// Every name and path of an asset set to name.
BatchReport NamedEverywhere(const std::string& name) {
  ReportAsset asset;
  asset.scene = name + ".json";
  asset.folder = name;
  asset.parts = {{name, name + "/" + name + ".qln", 12, 24}, {"", name + "/part.qln", 2, 4}};
  asset.gltf = name + "/" + name + ".glb";
  asset.picture = name + "/" + name + ".png";
  asset.vue = name + "/" + name + ".vue";
  asset.textures = {name + "/" + name + ".bmp"};
  asset.nodes = 3;
  asset.triangles = 14;
  asset.warnings = {name + ": a warning"};
  // The failed scene keeps all files of the first, so its entry has as many links; the URL count
  // in the test below relies on this.
  ReportAsset failed = asset;
  failed.error = name + ": cannot be read";
  return BatchReport{{asset, failed}};
}

// Names that try to open a tag, leave an attribute, start a comment, change the URL's scheme or
// host, or bring in bytes a page may not hold. The last one gives its length of 28 bytes because
// it contains a NUL, where a plain literal would end.
std::vector<std::string> HostileNames() {
  return {
      "<script>alert(1)</script>",
      "\"onerror=\"alert(1)",
      "' onmouseover='alert(1)' x='",
      "</article><img src=x onerror=alert(1)>",
      "javascript:alert(1)",
      "//evil.example",
      "a b#c?d=e%41&amp;",
      "Stühle <b>\xC3",
      "<!--",
      std::string("nul\0 esc\x1B del\x7F nel\xC2\x85 \xEF\xBF\xBE \xED\xA0\x80", 28),
  };
}

// The page's markup: each tag's name and its attributes' names, values left out.
std::vector<std::string> Markup(const std::string& page) {
  // Gives one entry per tag in page order: <a href="x"> becomes "a href" and </a> becomes "/a". A
  // name that broke out of its text or its quotes would add an entry or an attribute name, and so
  // change the list.
  std::vector<std::string> tags;
  // A quoted value may hold '>' without ending the tag.
  static const std::regex kTag(R"(<(/?[A-Za-z0-9!]+)((?:\s+[^\s=>]+(?:="[^"]*")?)*)\s*>)");
  static const std::regex kAttribute(R"(([^\s=>]+)(?:="[^"]*")?)");
  for (std::sregex_iterator t(page.begin(), page.end(), kTag), end; t != end; ++t) {
    std::string tag = (*t)[1];
    const std::string attributes = (*t)[2];
    for (std::sregex_iterator a(attributes.begin(), attributes.end(), kAttribute); a != end; ++a)
      tag += " " + (*a)[1].str();
    tags.push_back(tag);
  }
  return tags;
}

// The page for the harmless name "chair" is the model. The hostile reports have the same shape, so
// their tags and attributes must be the same list.
TEST_F(ReportPageTest, HostileNamesMakeNeitherMarkupNorAnotherUrl) {
  const std::vector<std::string> markup = Markup(Page(NamedEverywhere("chair")));
  // Keeps the comparisons below from passing on an almost empty list, should the pattern no longer
  // match the page.
  ASSERT_GT(markup.size(), 40u);
  for (const std::string& name : HostileNames()) {
    const std::string page = Page(NamedEverywhere(name));
    EXPECT_EQ(Markup(page), markup) << name;
    EXPECT_EQ(page.find("<script"), std::string::npos) << name;
    EXPECT_EQ(page.find("<!--"), std::string::npos) << name;
    // Every '<' opens one of the page's own tags.
    size_t opened = 0;
    // Counts every '<', also one that kTag would not match, so a stray one in the text makes the
    // numbers differ.
    for (char c : page) opened += c == '<';
    EXPECT_EQ(opened, markup.size()) << name;
    // Every link and picture: a relative URL of unreserved characters and escapes, or a
    // scene of the page itself.
    static const std::regex kUrl(R"((?:href|src)="([^"]*)\")");
    // A colon has to be escaped, which rules out a scheme such as javascript:, and no segment may
    // be empty, which rules out a leading '/' or "//".
    static const std::regex kRelative(
        R"(([A-Za-z0-9._~-]|%[0-9A-F]{2})+(/([A-Za-z0-9._~-]|%[0-9A-F]{2})+)*|#scene-[0-9]+)");
    // Counted as well as matched, since the loop alone would also pass on a page without any URL.
    size_t urls = 0;
    for (std::sregex_iterator u(page.begin(), page.end(), kUrl), end; u != end; ++u, ++urls)
      EXPECT_TRUE(std::regex_match((*u)[1].str(), kRelative)) << name << ": " << (*u)[1];
    // Per asset: the picture twice, two parts, glTF, VUE, texture; the failed scene's.
    EXPECT_EQ(urls, 2u * 7 + 1) << name;
  }
}

// The page's entry of asset number n (from 1).
std::string Entry(const std::string& page, int n) {
  // The class is matched without its closing quote, so that "card failed" is found too. When the
  // page has fewer than n entries the result is empty, which fails a search for expected text but
  // satisfies a check that something is absent.
  const size_t start = page.find("<article class=\"card");
  size_t at = start;
  for (int k = 1; k < n && at != std::string::npos; ++k) at = page.find("<article", at + 1);
  if (at == std::string::npos) return "";
  return page.substr(at, page.find("</article>", at) - at);
}

// One scene with everything, one without picture or VUE file, and one that failed. The summary
// test depends on the sums: 1234 + 1233333 = 1234567 triangles, 2 + 1 parts and 2 + 1 warnings,
// with nothing added by the failed scene.
BatchReport ThreeScenes() {
  ReportAsset chair;
  chair.scene = "furniture/chair.3ds";
  chair.folder = "furniture/chair";
  chair.parts = {{"Seat", "furniture/chair/Seat.qln", 1200, 700},
                 {"Back", "furniture/chair/Back.qln", 34, 30}};
  chair.gltf = "furniture/chair/chair.glb";
  chair.picture = "furniture/chair/chair.png";
  chair.vue = "furniture/chair/chair.vue";
  chair.textures = {"furniture/chair/wood.bmp"};
  chair.nodes = 5;
  chair.triangles = 1234;
  chair.warnings = {"Seat: 2 degenerate faces left out", "Back: no texture coordinates"};
  ReportAsset lamp;
  lamp.scene = "lamp.obj";
  lamp.folder = "lamp";
  lamp.parts = {{"Lamp", "lamp/Lamp.qln", 1233333, 600000}};
  lamp.gltf = "lamp/lamp.glb";
  lamp.nodes = 1;
  lamp.triangles = 1233333;
  lamp.warnings = {"Lamp: the preview could not be drawn"};
  ReportAsset broken;
  broken.scene = "broken.3ds";
  broken.folder = "broken";
  broken.error = "broken.3ds: not a 3DS file (chunk 0x4D4D missing)";
  return BatchReport{{chair, lamp, broken}};
}

TEST_F(ReportPageTest, SummaryCountsScenesFailuresPartsTrianglesAndWarnings) {
  const std::string page = Page(ThreeScenes());
  EXPECT_NE(page.find("id=\"scenes\">3<"), std::string::npos);
  EXPECT_NE(page.find("id=\"failed\">1<"), std::string::npos);
  EXPECT_NE(page.find("id=\"parts\">3<"), std::string::npos);
  EXPECT_NE(page.find("id=\"triangles\">1,234,567<"), std::string::npos);
  EXPECT_NE(page.find("id=\"warnings\">3<"), std::string::npos);
  // The failed scene is named at the top, with a link to its entry.
  EXPECT_NE(page.find("<a href=\"#scene-3\">broken.3ds</a>"), std::string::npos);
  EXPECT_NE(Entry(page, 3).find("id=\"scene-3\""), std::string::npos);

  // A report without scenes still makes a page, with a zero and no entries.
  const std::string empty = Page(BatchReport{});
  EXPECT_NE(empty.find("id=\"scenes\">0<"), std::string::npos);
  EXPECT_EQ(empty.find("<article"), std::string::npos);
}

TEST_F(ReportPageTest, EntriesShowPictureOrPlaceholderLinksAndError) {
  const std::string page = Page(ThreeScenes());
  const std::string chair = Entry(page, 1), lamp = Entry(page, 2), broken = Entry(page, 3);

  EXPECT_NE(chair.find("<img class=\"picture\" src=\"furniture/chair/chair.png\" width=\"1024\" "
                       "height=\"768\""),
            std::string::npos);
  EXPECT_EQ(chair.find("no picture"), std::string::npos);
  EXPECT_NE(chair.find("<h2>furniture/chair.3ds</h2>"), std::string::npos);
  EXPECT_NE(chair.find("5 nodes · 1,234 triangles · 2 parts"), std::string::npos);
  EXPECT_NE(chair.find("<a href=\"furniture/chair/Seat.qln\">Seat</a></td><td class=\"n\">1,200<"
                       "/td><td class=\"n\">700<"),
            std::string::npos);
  EXPECT_NE(chair.find("<a href=\"furniture/chair/chair.glb\">chair.glb</a>"), std::string::npos);
  EXPECT_NE(chair.find("<a href=\"furniture/chair/chair.vue\">chair.vue</a>"), std::string::npos);
  EXPECT_NE(chair.find("<a href=\"furniture/chair/wood.bmp\">wood.bmp</a>"), std::string::npos);
  EXPECT_NE(chair.find("<li>Back: no texture coordinates</li>"), std::string::npos);
  // Looks for the bare word, so no name or warning of the chair in ThreeScenes may contain
  // "error".
  EXPECT_EQ(chair.find("error"), std::string::npos);

  EXPECT_EQ(lamp.find("<img"), std::string::npos);
  EXPECT_NE(lamp.find("<div class=\"no-picture\">no picture</div>"), std::string::npos);
  // A count of one takes the singular, unlike the chair's "5 nodes" and "2 parts".
  EXPECT_NE(lamp.find("1 node · 1,233,333 triangles · 1 part"), std::string::npos);
  // Upper case finds the label of the link, which must go when the scene has no such file.
  EXPECT_EQ(lamp.find("VUE"), std::string::npos);

  EXPECT_NE(broken.find("<article class=\"card failed\""), std::string::npos);
  EXPECT_NE(broken.find("<p class=\"error\"><strong>Not exported</strong>broken.3ds: not a 3DS "
                        "file (chunk 0x4D4D missing)</p>"),
            std::string::npos);
  EXPECT_NE(broken.find("no picture"), std::string::npos);
  EXPECT_EQ(broken.find("<h3>"), std::string::npos);              // no parts, files or warnings
  EXPECT_EQ(broken.find("class=\"counts\""), std::string::npos);  // nothing of it was read
}

TEST_F(ReportPageTest, ReplacesTheFileWholeTheSameBytesEachTime) {
  const std::string path = (dir / "index.html").string();
  {
    std::ofstream old(path, std::ios::binary);
    // A long old file, so that any of it left behind the new content would show up as a run of x.
    old << std::string(200000, 'x');
  }
  const std::string first = Page(ThreeScenes());
  EXPECT_EQ(first.rfind("<!DOCTYPE html>\n", 0), 0u);
  // A run of 101 x's, far more than the page's own text contains.
  EXPECT_EQ(first.find('x' + std::string(100, 'x')), std::string::npos);
  // Equal bytes also mean that nothing which changes between runs, such as the time, gets into the
  // page.
  EXPECT_EQ(Page(ThreeScenes()), first);
  // index.html is the only entry, so writing leaves no temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

  std::string error;
  // The folder is not created for the caller: the write fails, and the message has to name the
  // place.
  EXPECT_FALSE(WriteReportPage(ThreeScenes(), (dir / "missing" / "index.html").string(), &error));
  EXPECT_NE(error.find((dir / "missing").string()), std::string::npos) << error;
}

// Writes every report to its own file and has the checker read them all in one run, so that Java
// starts only once. The hostile names are in the pages; the files themselves are called hostile-0,
// hostile-1 and so on.
TEST_F(ReportPageTest, PagesAreValidHtmlWhateverTheNames) {
  const std::string java = ORVELLE_JAVA;
  const std::string checker =
      ORVELLE_REPORT_PAGE_TOOL_DIR "/node_modules/vnu-jar/build/dist/vnu.jar";
  // A tool that is absent fails the test, with the message on how to install it, and does not skip
  // it.
  ASSERT_EQ(MissingProgram(java, "Java (Debian's default-jre-headless)"), "");
  ASSERT_EQ(MissingProgram(checker, "The Nu Html Checker (tools/report-page)"), "");

  std::vector<std::pair<std::string, BatchReport>> reports = {{"three", ThreeScenes()},
                                                              {"empty", BatchReport{}}};
  const std::vector<std::string> names = HostileNames();
  for (size_t i = 0; i < names.size(); ++i)
    reports.emplace_back("hostile-" + std::to_string(i), NamedEverywhere(names[i]));
  // --Werror makes the checker's warnings fail the run too, not just its errors.
  std::string command = ShellQuoted(java) + " -jar " + ShellQuoted(checker) + " --Werror";
  for (const auto& [name, report] : reports) {
    const std::string path = (dir / (name + ".html")).string();
    std::string error;
    ASSERT_TRUE(WriteReportPage(report, path, &error)) << error;
    command += " " + ShellQuoted(path);
  }
  std::string output;
  // RunCapturing collects standard output only, so 2>&1 is needed to get messages from the error
  // stream into the failure text.
  EXPECT_EQ(RunCapturing(command + " 2>&1", &output), 0) << command << "\n" << output;
}

}  // namespace
