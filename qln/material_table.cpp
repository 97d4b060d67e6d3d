#include "qln/material_table.h"

#include <string_view>
#include <unordered_map>

#include "paramfile/ascii_text.h"
#include "paramfile/number_text.h"
#include "qln/node_mesh.h"

namespace {

const Class_ID kBitmapTexClass(BMTEX_CLASS_ID, 0);
const int kLayerChannels[] = {ID_DI, ID_SP, ID_RL};
// Every key an entry set can hold; an entry set holds no other.
const char* const kEntryKeys[] = {"TextureMap", "TextureFormat", "Alpha", "SpecularPower"};

// The entry set's keys and values without regard to case, in a fixed key order: two sets that
// SameEntries finds equal have the same text, so the table is searched by hash.
std::string EntrySetText(const ParameterBlock& entries) {
  std::string text;
  std::string value;
  for (const char* key : kEntryKeys) {
    if (!entries.GetValue(key, value)) continue;
    text += key;
    text += '\x1f';
    for (char c : value) text += LowerAscii(c);
    text += '\x1e';
  }
  return text;
}

// Fills the scratch block with the entry set of map on channel of material; false when the
// map contributes nothing (no bitmap file).
bool AssembleEntrySet(Mtl* material, int channel, Texmap* map, ParameterBlock& scratch) {
  std::string fileName;
  if (!TextureFileName(map, fileName)) return false;
  scratch.Clear();
  scratch.SetValue("TextureMap", fileName.c_str());
  if (channel == ID_SP) {
    scratch.SetFloat("SpecularPower", material->GetSpecularPower());
    scratch.SetFloat("Alpha", 0.0f);
    return true;
  }
  if (channel == ID_DI && material->GetSubTexmap(ID_OP) != nullptr) {
    scratch.SetInt("TextureFormat", 4444);
  }
  float transparency = material->GetXParency();
  if (transparency > 0.0f) scratch.SetFloat("Alpha", 1.0f - transparency);
  return true;
}

// The material table with its lookup by content.
struct TableBuilder {
  std::vector<ParameterBlock>& table;
  std::unordered_map<std::string, int32_t> byText;

  // The material index of the scratch block's entry set, appending it when it is new.
  int32_t IndexOf(const ParameterBlock& scratch) {
    std::string text = EntrySetText(scratch);
    auto found = byText.find(text);
    if (found != byText.end() && SameEntries(scratch, table[found->second])) return found->second;
    int32_t index = static_cast<int32_t>(table.size());
    table.emplace_back();
    table.back().Clear();
    table.back().CopyEntries(scratch);
    byText.emplace(std::move(text), index);
    return index;
  }
};

void FillSlotIndices(MaterialSlot& slot, ParameterBlock& scratch, TableBuilder& builder) {
  for (int channel : kLayerChannels) {
    Texmap* map = slot.material->GetSubTexmap(channel);
    if (map == nullptr || !AssembleEntrySet(slot.material, channel, map, scratch)) continue;
    slot.materialIndices.push_back(builder.IndexOf(scratch));
    slot.indexCount += 1;
  }
}

// Which material IDs the node's faces use, by ID (empty without a mesh).
std::vector<bool> UsedMaterialIds(INode* node) {
  std::vector<bool> used;
  Mesh* mesh = GetNodeTriMesh(node);
  if (mesh == nullptr) return used;
  for (const Face& face : mesh->faces) {
    uint16_t id = face.getMatID();
    if (id >= used.size()) used.resize(static_cast<size_t>(id) + 1, false);
    used[id] = true;
  }
  return used;
}

}  // namespace

int TextureFileName(Texmap* map, std::string& name) {
  name.clear();
  if (map->ClassID() != kBitmapTexClass) return 0;
  std::string_view path = static_cast<BitmapTex*>(map)->GetMapName();
  size_t slash = path.find_last_of("\\/");
  if (slash != std::string_view::npos) {
    path.remove_prefix(slash + 1);
  } else if (path.size() >= 2 && path[1] == ':') {
    path.remove_prefix(2);
  }
  name.assign(path);
  return 1;
}

std::vector<std::string> SlotTextureNames(const MaterialSlot& slot) {
  std::vector<std::string> names;
  std::string name;
  for (int channel : kLayerChannels) {
    Texmap* map = slot.material->GetSubTexmap(channel);
    if (map != nullptr && TextureFileName(map, name)) names.push_back(name);
  }
  return names;
}

void BuildMaterialTable(const std::vector<INode*>& nodeList, ParameterBlock& scratch,
                        std::vector<ParameterBlock>& materialTable,
                        std::vector<SlotList>& slotLists) {
  TableBuilder builder{materialTable, {}};
  slotLists.assign(nodeList.size(), SlotList());
  for (size_t n = 0; n < nodeList.size(); ++n) {
    INode* node = nodeList[n];
    Mtl* material = node->GetMtl();
    if (material == nullptr) continue;
    int count = material->NumSubMtls();
    if (count == 0) count = 1;
    SlotList& slots = slotLists[n];
    std::vector<bool> usedIds;
    bool facesCounted = false;
    for (int t = 0; t < count; ++t) {
      Mtl* sub = material->GetSubMtl(t);
      MaterialSlot slot;
      if (sub == nullptr) {
        // A missing sub-material (and so a plain material) counts as used without its faces.
        slot.material = material;
      } else {
        if (!facesCounted) {
          usedIds = UsedMaterialIds(node);
          facesCounted = true;
        }
        if (static_cast<size_t>(t) >= usedIds.size() || !usedIds[t]) continue;
        slot.material = sub;
      }
      FillSlotIndices(slot, scratch, builder);
      slots.push_back(std::move(slot));
    }
  }
}

void WriteMaterialBlocks(ParameterBlock& output, const std::vector<ParameterBlock>& materialTable) {
  output.Clear();
  output.SetBlockName("Materials");
  output.SetInt("NumberOfMaterials", static_cast<int32_t>(materialTable.size()));
  output.WriteBlock();
  std::string name;
  for (size_t m = 0; m < materialTable.size(); ++m) {
    output.Clear();
    output.CopyEntries(materialTable[m]);
    name = "Material - ";
    AppendInt(name, static_cast<int64_t>(m));
    output.SetBlockName(name.c_str());
    output.WriteBlock();
  }
}
