#pragma once
// What a batch run made of each scene file: the data behind OUTDIR/report.json and
// OUTDIR/index.html. Plain data, filled by the batch and read by the two writers. Every path is
// relative to the output folder, written with "/", so that the folder can be moved or served
// as it is. Nothing here depends on when or where the batch ran: two runs of one library give
// the same report, byte for byte.

#include <string>
#include <vector>

// One exported node of a scene: a top-most pickable node, as `qln --all` picks them.
struct ReportPart {
  std::string node;  // the node's name in the scene (may be empty)
  std::string qln;   // its QLN file
  long long triangles = 0;
  long long vertices = 0;
};

// One scene file of the batch.
struct ReportAsset {
  std::string scene;   // the scene file's path below its input folder (its own name for a file)
  std::string folder;  // the folder holding its outputs
  std::vector<ReportPart> parts;
  std::string gltf;                   // the parts joined in one glTF file; empty when not made
  std::string picture;                // a PNG picture of the parts together; empty when not made
  std::string vue;                    // the VUE file of the scene's animation; empty when not made
  std::vector<std::string> textures;  // texture files copied beside the parts
  long long nodes = 0;                // nodes in the scene
  long long triangles = 0;            // triangles of all parts together
  std::vector<std::string> warnings;  // one line each, as the command prints them
  std::string error;                  // why the scene was not exported; empty when it was
};

struct BatchReport {
  std::vector<ReportAsset> assets;  // in the order the batch found the scene files
};

// Write report as JSON / as an HTML page (pictures shown, files linked, a summary at the top)
// to path, replacing it whole. False with a message in error when it cannot be written.
bool WriteReportJson(const BatchReport& report, const std::string& path, std::string* error);
bool WriteReportPage(const BatchReport& report, const std::string& path, std::string* error);
