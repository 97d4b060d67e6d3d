#pragma once
// The JSON scene format: a file of materials and a node tree, loaded into the host stand-in's
// scene (see the README for every field).

#include <string>
#include <string_view>

#include "host/sim/scene.h"

// Loads the JSON scene file at path into scene, which must be new (no nodes, no materials).
// Answers true when the whole file loaded. Otherwise answers false with *error set to a message
// that names the file and the place: "FILE:LINE:COLUMN: ..." for a syntax error, "FILE: /json/
// pointer: ..." for a value that is wrong; the scene then holds a partial load that must not be
// used. scene and error are non-null.
bool LoadJsonScene(const std::string& path, sim::Scene* scene, std::string* error);

// The same over the text of a file; displayName stands for the file in messages.
bool LoadJsonSceneText(std::string_view text, const std::string& displayName, sim::Scene* scene,
                       std::string* error);
