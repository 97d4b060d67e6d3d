#pragma once
// One scene's record of a batch run, OUTDIR/<folder>/asset.json: a ReportAsset as JSON, written
// by the run that converted the scene and read back by the one that gathers the report, so that
// a batch spread over processes or machines reports as one run would.

#include <string>

#include "report/batch_report.h"

// The name of the record in a scene's folder.
inline constexpr const char* ASSET_RECORD_NAME = "asset.json";

// Writes asset to path, replacing it whole; false with a message in *error.
bool WriteAssetJson(const ReportAsset& asset, const std::string& path, std::string* error);

// Reads the record at path into *asset; false with a message naming the file in *error when it
// cannot be read or is not such a record.
bool ReadAssetJson(const std::string& path, ReportAsset* asset, std::string* error);
