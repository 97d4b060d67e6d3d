/*
 * Binds a command's scene options to the fields of one SceneLoadOptions. The parser writes through
 * the caller's pointer when the arguments are parsed, not when the options are declared, so the
 * struct must outlive the parse. Validators run before a value is stored or a callback is called.
 */
#pragma once
// The command-line options that adjust how a scene file that the Open Asset Import Library
// reads is taken: one definition for every command that loads a scene.

#include <CLI/CLI.hpp>
#include <cmath>
#include <string>

#include "loaders/scene_notes.h"

inline void AddSceneLoadOptions(CLI::App* command, SceneLoadOptions* options) {
  // Taking axis[0] needs a non-empty string; the IsMember check ensures it, since it lets through
  // just "y" or "z" before the callback runs.
  command
      ->add_option_function<std::string>(
          "--up", [options](const std::string& axis) { options->up = axis[0]; },
          "the file's up axis, y or z, whatever the file states (glTF, FBX, OBJ, ... files)")
      ->check(CLI::IsMember({"y", "z"}));
  command
      ->add_option("--scale", options->scale,
                   "multiply positions and translations by F (default 1)")
      ->type_name("F")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // Text without a leading number reads as 0 and fails f > 0. The upper bound lies just
            // under the largest float.
            const double f = std::strtod(text.c_str(), nullptr);
            return std::isfinite(f) && f > 0 && f < 3.4e38 ? "" : "must be a number above 0";
          },
          "F > 0", "scale"));
  command->add_option("--animation", options->animation,
                      "the animation to sample into the nodes' keys (default: the file's first)");
  command
      ->add_option_function<float>(
          "--smooth-angle", [options](const float& degrees) { options->smoothAngle = degrees; },
          "for meshes without normals: faces meeting at less than DEG degrees are smooth "
          "(default 30; glTF: flat, as glTF defines)")
      ->type_name("DEG")
      ->check(CLI::Range(0.0f, 180.0f));
  command
      ->add_option("--load-timeout", options->loadSeconds,
                   "seconds the Open Asset Import Library may take to read the file (default 60; "
                   "it reads in a sandboxed child process, stopped then)")
      ->type_name("S")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // strtod also accepts "inf" and "nan", hence the isfinite test; an empty result means
            // the value is accepted.
            const double s = std::strtod(text.c_str(), nullptr);
            return std::isfinite(s) && s > 0 && s <= 1e6 ? "" : "must be a number above 0";
          },
          "S > 0", "seconds"));
}
