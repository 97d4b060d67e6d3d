/*
 * Turns batch records into JSON text and reads a single scene's record back. Both writers build an
 * asset through AssetJson, so a scene looks the same in its own record and in the whole report.
 * ReadAssetJson requires each key that AssetJson writes, so a field added, renamed or removed in
 * one must change in the other. The report's totals are not stored in the records but summed from
 * the assets when the report is written.
 */
#include "report/report_json.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/file_bytes.h"
#include "base/output_file.h"
#include "report/batch_report.h"

namespace {

// Fields in the order of the records' declarations, so that the text reads as they do.
using Json = nlohmann::ordered_json;

// The library reads a braced list of pairs that start with a string as an object. The parts start
// as an explicit array, so that a scene without parts gives [] and not null.
Json AssetJson(const ReportAsset& asset) {
  Json parts = Json::array();
  for (const ReportPart& part : asset.parts) {
    parts.push_back({{"node", part.node},
                     {"qln", part.qln},
                     {"triangles", part.triangles},
                     {"vertices", part.vertices}});
  }
  return {{"scene", asset.scene},       {"folder", asset.folder},   {"parts", parts},
          {"gltf", asset.gltf},         {"picture", asset.picture}, {"vue", asset.vue},
          {"textures", asset.textures}, {"nodes", asset.nodes},     {"triangles", asset.triangles},
          {"warnings", asset.warnings}, {"error", asset.error}};
}

// The text of json as written: two spaces an indent, names and paths as UTF-8 where they are,
// a byte that is not UTF-8 replaced (the report is read by browsers and JSON readers).
std::string JsonText(const Json& json) {
  // The library's default handler throws on a byte that is not UTF-8, which one odd node name
  // would be enough to cause.
  return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool WriteText(const std::string& text, const std::string& path, std::string* error) {
  return ReplaceFileSaying(path, text.data(), text.size(), error);
}

}  // namespace

bool WriteReportJson(const BatchReport& report, const std::string& path, std::string* error) {
  long long failed = 0, parts = 0, triangles = 0;
  Json assets = Json::array();
  for (const ReportAsset& asset : report.assets) {
    // A non-empty error is what marks a scene as failed; whatever parts and triangles it has still
    // count in the sums.
    failed += asset.error.empty() ? 0 : 1;
    parts += static_cast<long long>(asset.parts.size());
    triangles += asset.triangles;
    assets.push_back(AssetJson(asset));
  }
  // The keys keep this order, so the totals stand ahead of the long list of assets.
  const Json json = {{"scenes", static_cast<long long>(report.assets.size())},
                     {"failed", failed},
                     {"parts", parts},
                     {"triangles", triangles},
                     {"assets", assets}};
  return WriteText(JsonText(json), path, error);
}

bool WriteAssetJson(const ReportAsset& asset, const std::string& path, std::string* error) {
  return WriteText(JsonText(AssetJson(asset)), path, error);
}

bool ReadAssetJson(const std::string& path, ReportAsset* asset, std::string* error) {
  FileBytes file;
  std::string reason;
  // A file that cannot be read leaves *asset as it was, since the reset comes after this. A record
  // that fails further on leaves it partly filled, so callers use it only after true.
  if (!file.Read(path, reason)) {
    *error = path + ": " + reason;
    return false;
  }
  *asset = ReportAsset{};
  try {
    // Broken JSON, a missing key and a value of the wrong type each throw a type derived from the
    // exception caught below, so the fields need no checks of their own. Keys that are not asked
    // for are ignored.
    const Json json = Json::parse(file.View());
    asset->scene = json.at("scene").get<std::string>();
    asset->folder = json.at("folder").get<std::string>();
    for (const Json& part : json.at("parts")) {
      // The values go by position into ReportPart: swapping the two strings or the two numbers
      // would still compile.
      asset->parts.push_back({part.at("node").get<std::string>(), part.at("qln").get<std::string>(),
                              part.at("triangles").get<long long>(),
                              part.at("vertices").get<long long>()});
    }
    asset->gltf = json.at("gltf").get<std::string>();
    asset->picture = json.at("picture").get<std::string>();
    asset->vue = json.at("vue").get<std::string>();
    asset->textures = json.at("textures").get<std::vector<std::string>>();
    asset->nodes = json.at("nodes").get<long long>();
    asset->triangles = json.at("triangles").get<long long>();
    asset->warnings = json.at("warnings").get<std::vector<std::string>>();
    asset->error = json.at("error").get<std::string>();
  } catch (const nlohmann::json::exception& e) {
    *error = path + ": not a scene's record of a batch run: " + e.what();
    return false;
  }
  return true;
}
