#include "cli/node_path.h"

#include <algorithm>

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
