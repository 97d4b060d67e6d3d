#pragma once
// The JSON pointers (RFC 6901) that the JSON scene loader's messages name places by.

#include <cstddef>
#include <string>
#include <string_view>

// The pointer of member key of the value at path, with '~' and '/' in key escaped.
std::string MemberPointer(const std::string& path, std::string_view key);

// The pointer of element index of the array at path.
std::string ElementPointer(const std::string& path, size_t index);
