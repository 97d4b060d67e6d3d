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

// Whether the loader's error and the reference's (for the same text, both from displayName)
// name one place: the same JSON pointer for a wrong value; for text that is not JSON, both a
// syntax error, at places with nothing but one token's bytes or white space between them (the
// two readings take the parser's position before or after the token it did not expect), or at
// any place where the reference's parser gives none (a number out of range).
bool SamePlace(std::string_view text, const std::string& displayName, const std::string& loader,
               const std::string& reference);

}  // namespace scenetest
