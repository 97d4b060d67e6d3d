// The report page as a reader sees it: opened from its folder in headless Chromium, every picture
// loads (through names that need their URLs encoded), the asset without one shows the
// placeholder, a hostile node name stays text, nothing is fetched from outside the folder, and
// the screenshot shows the page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "report/batch_report.h"
#include "tests/report/outside_tool.h"

namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A picture of width x height: a grey ground with a block of colour in its middle half.
void WritePicture(const fs::path& path, int width, int height, const unsigned char colour[3]) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool inside =
          x >= width / 4 && x < width * 3 / 4 && y >= height / 4 && y < height * 3 / 4;
      unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
      for (int c = 0; c < 3; ++c)
        p[c] = inside ? colour[c] : static_cast<unsigned char>(90 + y % 40);
    }
  }
  fs::create_directories(path.parent_path());
  ASSERT_NE(stbi_write_png(path.c_str(), width, height, 3, pixels.data(), width * 3), 0) << path;
}

const unsigned char kMagenta[3] = {230, 20, 170};
const unsigned char kTeal[3] = {10, 160, 150};

TEST(ReportPageBrowser, PicturesLoadPlaceholderShowsAndTheScreenshotIsThePage) {
  const std::string chromium = ORVELLE_CHROMIUM;
  ASSERT_EQ(MissingProgram(chromium, "Chromium (Debian's package chromium)"), "");
  ASSERT_EQ(MissingProgram(ORVELLE_REPORT_PAGE_TOOL_DIR "/node_modules/playwright-core",
                           "The browser driver (tools/report-page)"),
            "");

  std::string pattern = (fs::temp_directory_path() / "report-browser-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;

  // The second picture's folder and file need every kind of escape in their URL.
  const std::string oddFolder = "St\xC3\xBChle #2 100%";
  WritePicture(dir / "chair" / "chair.png", 160, 120, kMagenta);
  WritePicture(dir / oddFolder / "bild ?.png", 200, 100, kTeal);

  ReportAsset chair;
  chair.scene = "chair.3ds";
  chair.folder = "chair";
  chair.parts = {{"Seat", "chair/Seat.qln", 1200, 700}};
  chair.picture = "chair/chair.png";
  chair.gltf = "chair/chair.glb";
  chair.nodes = 2;
  chair.triangles = 1200;
  ReportAsset odd;
  odd.scene = oddFolder + ".obj";
  odd.folder = oddFolder;
  odd.parts = {
      {"<img src=x onerror=\"document.title='injected'\">", oddFolder + "/part.qln", 1234000, 9}};
  odd.picture = oddFolder + "/bild ?.png";
  odd.nodes = 1;
  odd.triangles = 1234000;
  odd.warnings = {"<script>document.title='injected'</script>"};
  ReportAsset broken;
  broken.scene = "broken.3ds";
  broken.folder = "broken";
  broken.error = "broken.3ds: not a 3DS file";
  const BatchReport report{{chair, odd, broken}};

  const fs::path page = dir / "index.html", shot = dir / "shot.png", log = dir / "browser.log";
  std::string error;
  ASSERT_TRUE(WriteReportPage(report, page.string(), &error)) << error;

  const std::string command = ShellQuoted(ORVELLE_NODE) + " " +
                              ShellQuoted(ORVELLE_REPORT_PAGE_TOOL_DIR "/open_page.js") + " " +
                              ShellQuoted(chromium) + " " + ShellQuoted(page.string()) + " " +
                              ShellQuoted(shot.string()) + " 2>" + ShellQuoted(log.string());
  std::string output;
  ASSERT_EQ(RunCapturing(command, &output), 0) << command << "\n" << output << FileText(log);
  const nlohmann::json shown = nlohmann::json::parse(output, nullptr, false);
  ASSERT_FALSE(shown.is_discarded()) << output;

  EXPECT_EQ(shown["title"], "Batch report: 3 scenes");
  EXPECT_EQ(shown["scripts"], 0);
  // Each picture loaded at its own size, in a box of 4:3 whatever its shape.
  ASSERT_EQ(shown["images"].size(), 2u) << shown.dump(2);
  const int sizes[2][2] = {{160, 120}, {200, 100}};
  for (size_t i = 0; i < 2; ++i) {
    const nlohmann::json& image = shown["images"][i];
    EXPECT_TRUE(image["complete"].get<bool>()) << image.dump();
    EXPECT_EQ(image["naturalWidth"], sizes[i][0]) << image.dump();
    EXPECT_EQ(image["naturalHeight"], sizes[i][1]) << image.dump();
    EXPECT_GT(image["width"].get<double>(), 100) << image.dump();
    EXPECT_NEAR(image["height"].get<double>(), image["width"].get<double>() * 3 / 4, 1.0)
        << image.dump();
  }
  EXPECT_EQ(shown["placeholders"], nlohmann::json::array({"no picture"}));
  const std::string header = shown["header"];
  EXPECT_NE(header.find("1,235,200"), std::string::npos) << header;  // triangles in all
  // Only the page and its pictures were asked for, all from its folder.
  std::set<std::string> requests;
  const std::string folder = "file://" + dir.string() + "/";
  for (const auto& url : shown["requests"]) {
    const std::string text = url;
    EXPECT_EQ(text.rfind(folder, 0), 0u) << text;
    requests.insert(text.substr(folder.size()));
  }
  EXPECT_EQ(requests, (std::set<std::string>{"index.html", "chair/chair.png",
                                             "St%C3%BChle%20%232%20100%25/bild%20%3F.png"}));

  // The screenshot: the viewport's size, and the pictures' colours are on it.
  int width = 0, height = 0, channels = 0;
  unsigned char* pixels = stbi_load(shot.c_str(), &width, &height, &channels, 3);
  ASSERT_NE(pixels, nullptr) << shot << ": " << stbi_failure_reason();
  EXPECT_EQ(width, shown["viewport"]["width"]);
  EXPECT_EQ(height, shown["viewport"]["height"]);
  std::set<unsigned> colours;
  bool magenta = false, teal = false;
  const auto near = [](const unsigned char* p, const unsigned char c[3]) {
    for (int k = 0; k < 3; ++k)
      if (std::abs(p[k] - c[k]) > 3) return false;
    return true;
  };
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    const unsigned char* p = pixels + i * 3;
    colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
    magenta = magenta || near(p, kMagenta);
    teal = teal || near(p, kTeal);
  }
  stbi_image_free(pixels);
  EXPECT_GT(colours.size(), 16u);
  EXPECT_TRUE(magenta) << "the first picture is not on the screenshot " << shot;
  EXPECT_TRUE(teal) << "the second picture is not on the screenshot " << shot;

  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
