#pragma once
// The plain reading of a JSON scene, kept as the loader's reference: nlohmann-json reads the
// whole document, then each field is taken by the format's rules, one after the other, with no
// shortcut. The loader must give the same scene for every text this accepts, and refuse every
// text this refuses.

#include <string>
#include <string_view>

#include "host/sim/scene.h"

namespace scenetest {

// Loads text into scene (new). false with *error: "NAME:LINE:COLUMN: ..." for text that is not
// JSON (or holds a field twice: "NAME: /pointer: ..."), "NAME: /pointer: ..." for a wrong value.
bool LoadReferenceScene(std::string_view text, const std::string& displayName, sim::Scene* scene,
                        std::string* error);

}  // namespace scenetest
