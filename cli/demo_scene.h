#pragma once
// `orvelle demo`: a scene built into the program, exported both ways.

#include <cstdio>
#include <string>

#include "cli/exit_status.h"
#include "host/sim/scene.h"

// Builds the demo scene into scene (new): a table ("Table", a multi-material top with textures
// on several channels and a missing sub-material) with four legs, a glass lamp animated over
// frames 0 to 30 with a helper below it, and a camera; smoothing groups and vertex colours.
void BuildDemoScene(sim::Scene* scene);

// The nodes the demo exports: the QLN root and the VUE nodes, and the VUE frame range.
inline constexpr const char* kDemoQlnNode = "Table";
inline constexpr const char* kDemoVueNodes[] = {"Table", "Lamp"};
inline constexpr int kDemoStartFrame = 0, kDemoEndFrame = 30, kDemoNthFrames = 5;

// Writes dir/demo.qln and dir/demo.vue (dir is made when missing) through the plug-in at
// modulePath, and names them on out.
Outcome DemoCommand(const std::string& dir, const std::string& modulePath, bool verbose,
                    std::FILE* out);
