/*
 * Translates between nodes and the text that names them on the command line. NodePath writes
 * escaped paths, and NamedNode reads them back through PathSteps and FollowSteps after trying the
 * exact name, with the node number as the last resort. NoSuchNode words the failure when that
 * search returns null. TopPickableNodes is a separate walk that applies the pick rule.
 */
#include "cli/node_path.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "cli/nearest.h"
#include "paramfile/ascii_text.h"
#include "shell/pick_rule.h"

namespace {

// The steps of path, unescaped; nullopt where a "\" escapes anything but "/" or "\" (no path
// that NodePath writes).
std::optional<std::vector<std::string>> PathSteps(const std::string& path) {
  // Starting with one empty step means that each "/" just opens the next: "a//b" gives "a", "" and
  // "b".
  std::vector<std::string> steps(1);
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\') {
      // The end test must come first, so that a trailing "\" does not look at a character past the
      // text.
      if (i + 1 == path.size() || (path[i + 1] != '/' && path[i + 1] != '\\')) return std::nullopt;
      steps.back() += path[++i];
    } else if (path[i] == '/') {
      steps.emplace_back();
    } else {
      steps.back() += path[i];
    }
  }
  return steps;
}

// The first node below one of candidates (depth first) reached by steps[at...].
sim::Node* FollowSteps(const std::vector<sim::Node*>& candidates,
                       const std::vector<std::string>& steps, size_t at) {
  for (sim::Node* node : candidates) {
    if (node->Name() != steps[at]) continue;
    if (at + 1 == steps.size()) return node;
    // A match whose subtree lacks the remaining steps does not end the search. With two nodes Car
    // of which the second alone has a child Wheel, "Car/Wheel" still finds that child.
    if (sim::Node* found = FollowSteps(node->Children(), steps, at + 1)) return found;
  }
  return nullptr;
}

// N of "#N" (decimal digits only), or 0.
size_t NodeNumber(const std::string& argument) {
  if (argument.size() < 2 || argument[0] != '#' ||
      argument.find_first_not_of("0123456789", 1) != std::string::npos)
    return 0;
  size_t number = 0;
  const auto [end, ec] =
      std::from_chars(argument.data() + 1, argument.data() + argument.size(), number);
  // A number too large for size_t sets ec and becomes 0, like "#0", so callers can treat 0 as no
  // number.
  return ec == std::errc() && end == argument.data() + argument.size() ? number : 0;
}

}  // namespace

std::string NodePathStep(const std::string& name) {
  std::string step;
  step.reserve(name.size());
  for (char c : name) {
    if (c == '/' || c == '\\') step += '\\';
    step += c;
  }
  return step;
}

std::string NodePath(sim::Node* node) {
  std::vector<sim::Node*> chain;
  for (sim::Node* at = node; at != nullptr && at->Parent() != nullptr; at = at->Parent())
    chain.push_back(at);
  // A node of the top level has the scene root as its parent; when the root itself is asked
  // for, its own name stands.
  if (chain.empty() && node != nullptr) return NodePathStep(node->Name());
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += NodePathStep((*it)->Name());
  }
  return path;
}

sim::Node* NamedNode(sim::Scene& scene, const std::string& argument) {
  if (sim::Node* node = scene.FindNode(argument)) return node;
  if (argument.find_first_of("/\\") != std::string::npos) {
    // A bad escape or a path that leads nowhere falls through to the number test.
    if (auto steps = PathSteps(argument)) {
      if (sim::Node* node = FollowSteps(scene.Root()->Children(), *steps, 0)) return node;
    }
  }
  if (const size_t number = NodeNumber(argument)) {
    const std::vector<sim::Node*> nodes = NumberedNodes(scene);
    // number is at least 1 here, so number - 1 cannot wrap.
    if (number <= nodes.size()) return nodes[number - 1];
  }
  return nullptr;
}

std::string NoSuchNode(sim::Scene& scene, const std::string& sceneName,
                       const std::string& argument) {
  std::string text = sceneName + ": no node is named " + Quoted(argument);
  if (const size_t number = NodeNumber(argument))
    text += " (the scene has nodes #1 to #" + std::to_string(NumberedNodes(scene).size()) + ")";
  // Names compared without letter case, so that a name typed in another case is nearest.
  std::vector<std::string> names, lowered;
  for (sim::Node* node : NumberedNodes(scene)) {
    const std::string& name = node->Name();
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    names.push_back(name);
    lowered.push_back(LowerAscii(name));
  }
  std::vector<std::string> near;
  // Names that differ in case alone, such as "Box" and "box", share one lowered form, which
  // NearestNames can then return twice. The search in near keeps each original spelling from being
  // listed again.
  for (const std::string& found : NearestNames(LowerAscii(argument), lowered)) {
    for (size_t i = 0; i < lowered.size(); ++i) {
      if (lowered[i] == found &&
          std::find(near.begin(), near.end(), Quoted(names[i])) == near.end())
        near.push_back(Quoted(names[i]));
    }
  }
  if (!near.empty()) text += " (did you mean " + ListOfWords(near) + "?)";
  return text;
}

std::vector<sim::Node*> TopPickableNodes(sim::Scene& scene) {
  std::vector<sim::Node*> picked;
  // The vector is a stack, so children go on in reverse and the first child comes off first.
  std::vector<sim::Node*> pending(scene.Root()->Children().rbegin(),
                                  scene.Root()->Children().rend());
  while (!pending.empty()) {
    sim::Node* node = pending.back();
    pending.pop_back();
    if (JudgePickNode(node) == PICK_ACCEPTED) {
      picked.push_back(node);
      // Skipping the children of an accepted node keeps pickable nodes below it out of the result.
      continue;
    }
    pending.insert(pending.end(), node->Children().rbegin(), node->Children().rend());
  }
  return picked;
}
