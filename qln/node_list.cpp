#include "qln/node_list.h"

#include <algorithm>

#include "paramfile/ascii_text.h"

namespace {

// The sorted children of node, as one group.
void SortedChildren(INode* node, std::vector<INode*>& children) {
  children.clear();
  int count = node->NumberOfChildren();
  for (int i = 0; i < count; ++i) {
    INode* child = node->GetChildNode(i);
    if (child != nullptr) children.push_back(child);
  }
  std::sort(children.begin(), children.end(),
            [](INode* a, INode* b) { return CompareNodeNames(a, b) < 0; });
}

}  // namespace

int CompareNodeNames(INode* a, INode* b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a->GetName());
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b->GetName());
  for (;; ++p, ++q) {
    const auto c = static_cast<unsigned char>(LowerAscii(static_cast<char>(*p)));
    const auto d = static_cast<unsigned char>(LowerAscii(static_cast<char>(*q)));
    if (c != d || c == '\0') return static_cast<int>(c) - static_cast<int>(d);
  }
}

void CollectChildren(INode* node, std::vector<INode*>& nodeList) {
  // Each node appends its whole sorted group of children, then the nodes below each child
  // follow in turn. An explicit stack of groups keeps deep hierarchies off the call stack.
  struct Group {
    size_t next, end;  // positions in nodeList of the group's children not yet descended into
  };
  std::vector<INode*> children;
  std::vector<Group> stack;
  auto appendChildren = [&](INode* parent) {
    SortedChildren(parent, children);
    size_t start = nodeList.size();
    nodeList.insert(nodeList.end(), children.begin(), children.end());
    stack.push_back(Group{start, nodeList.size()});
  };
  appendChildren(node);
  while (!stack.empty()) {
    Group& top = stack.back();
    if (top.next == top.end) {
      stack.pop_back();
      continue;
    }
    INode* child = nodeList[top.next++];
    appendChildren(child);  // may move stack's storage: top is not used after this
  }
}

std::vector<INode*> BuildNodeList(INode* root) {
  std::vector<INode*> nodeList{root};
  CollectChildren(root, nodeList);
  return nodeList;
}
