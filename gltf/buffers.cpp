// The one buffer of the model and its views and accessors.

#include <cstring>

#include "gltf/gltf_build.h"

// Grows the model's one buffer and records views and accessors over it; buffers[0] must exist
// beforehand. Reserving pads the end to a multiple of 4 (5 bytes become 8), then adds zeroed room,
// which appending fills by copying. Growth can move the storage, so addresses are worked out from
// a view's offset when needed.
int ReserveBufferView(GltfBuild& build, size_t size, int target) {
  std::vector<unsigned char>& data = build.model.buffers[0].data;
  // Every view starts on a 4-byte boundary, as float and 32-bit accessors need.
  data.resize((data.size() + 3) & ~size_t{3});
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = data.size();
  view.byteLength = size;
  view.target = target;
  data.resize(data.size() + size);
  build.model.bufferViews.push_back(std::move(view));
  return static_cast<int>(build.model.bufferViews.size()) - 1;
}

unsigned char* BufferViewBytes(GltfBuild& build, int view) {
  return build.model.buffers[0].data.data() +
         build.model.bufferViews[static_cast<size_t>(view)].byteOffset;
}

int AppendBufferView(GltfBuild& build, const void* bytes, size_t size, int target) {
  const int view = ReserveBufferView(build, size, target);
  // bytes must not point into the buffer itself, which the reservation may just have moved.
  if (size > 0) std::memcpy(BufferViewBytes(build, view), bytes, size);
  return view;
}

int AppendAccessor(GltfBuild& build, int view, int componentType, int type, size_t count,
                   std::vector<double> min, std::vector<double> max) {
  tinygltf::Accessor accessor;
  accessor.bufferView = view;
  accessor.byteOffset = 0;
  accessor.componentType = componentType;
  accessor.type = type;
  // Counts whole elements, not floats or bytes: 24 bytes of float VEC3 are 2.
  accessor.count = count;
  accessor.minValues = std::move(min);
  accessor.maxValues = std::move(max);
  build.model.accessors.push_back(std::move(accessor));
  return static_cast<int>(build.model.accessors.size()) - 1;
}
