#pragma once
// A scene as the asset library's loader builds it, as bytes: how a sandboxed child that loaded
// a file hands the scene to the parent, which builds the same scene again. It holds what that
// loader sets and nothing more: materials (values, bitmap and procedural maps, sub-material
// slots), nodes in depth-first order (name, parent, object kind, renderable, material, fixed
// transform and keys, triangle mesh), the loader's notes and the images the file embeds. Floats
// pass bit for bit.

#include <string>
#include <string_view>

#include "host/sim/scene.h"
#include "loaders/scene_notes.h"

// The outcome of a load: the scene and notes when loaded, the loader's message otherwise.
std::string WriteSceneLoad(bool loaded, const std::string& error, sim::Scene& scene,
                           const SceneNotes& notes);

enum class SceneLoadRead { Loaded, Refused, Malformed };

// Reads what WriteSceneLoad wrote. Loaded: scene (new) and notes hold it; Refused: *error is the
// loader's message and notes (may be null) the files it read; Malformed: the bytes are not such a
// record, or name an index out of range, and *error says what (the scene must then not be used).
// Nothing in the bytes is trusted.
SceneLoadRead ReadSceneLoad(std::string_view bytes, sim::Scene* scene, SceneNotes* notes,
                            std::string* error);
