#pragma once
// Generated QLN texts for the differential tests of the checker and the QLN file model: whole
// exports of generated scenes, and those exports mutated where a writer or an editor could go
// wrong (fields dropped, emptied or doubled, numbers in other forms, names with commas or
// empty, entries changed, lines cut, repeated or removed).

#include <cstdint>
#include <random>
#include <string>

// A JSON scene of a few nodes below one mesh node named "Root": names that hold commas, blanks,
// "NONE" or nothing; helpers and meshes of a few faces, some with materials and maps.
std::string GenerateSceneJson(std::mt19937& random);

// text changed in one to three places, each chosen by random.
std::string MutateQlnText(const std::string& text, std::mt19937& random);
