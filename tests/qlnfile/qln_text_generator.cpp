/*
 * Builds a random scene as JSON text and damages exported text in random places, with every choice
 * drawn from the generator the caller passes in. The scene side writes one root mesh and recurses
 * into children until the depth limit, a shared node budget or a draw stops it. The mutation side
 * splits the text into lines that keep their line ends, applies one to three edits to that list,
 * joins it again and sometimes cuts off the tail. Splitting and joining lose nothing, so any
 * difference in the result comes from the edits or the cut.
 */
#include "tests/qlnfile/qln_text_generator.h"

#include <string_view>
#include <vector>

namespace {

// A number from 0 to count - 1. count must be at least 1, because the distribution's lower bound
// may not exceed its upper one.
int Pick(std::mt19937& random, int count) {
  return std::uniform_int_distribution<int>(0, count - 1)(random);
}

// N is deduced from the array, so a list can grow without a count to keep in step. An entry listed
// twice is drawn twice as often.
template <size_t N>
const char* PickFrom(std::mt19937& random, const char* const (&choices)[N]) {
  return choices[Pick(random, static_cast<int>(N))];
}

// A JSON string of text (the names used hold no quote or backslash).
std::string Json(const std::string& text) { return "\"" + text + "\""; }

// The choice goes into the JSON unquoted, so each one has to be a valid JSON number. Some sit at
// the edge of six decimals: 0.0000004 rounds to 0.000000, but -0.0000006 to -0.000001.
std::string Coordinate(std::mt19937& random) {
  static const char* const kValues[] = {"0",          "1",       "-1",        "0.5",
                                        "-2.25",      "1000000", "0.0000004", "123456.789",
                                        "-0.0000006", "3e-7",    "16777217"};
  return PickFrom(random, kValues);
}

// A mesh whose faces use material ids below ids.
std::string Mesh(std::mt19937& random, int ids) {
  const int vertices = 3 + Pick(random, 4);
  std::string text = R"({"type": "mesh", "vertices": [)";
  for (int v = 0; v < vertices; ++v) {
    text += std::string(v ? ", " : "") + "[" + Coordinate(random) + ", " + Coordinate(random) +
            ", " + Coordinate(random) + "]";
  }
  const int faces = 1 + Pick(random, 4);
  // One loop fills all three lists, so smoothing and materialIds hold one entry per face, in the
  // order of the faces.
  std::string faceList, smoothing, idList;
  for (int f = 0; f < faces; ++f) {
    // The wrap keeps the indices in range, and with at least 3 vertices they always differ: for 4
    // vertices and a = 3 the face is 3, 0, 1.
    const int a = Pick(random, vertices), b = (a + 1) % vertices, c = (a + 2) % vertices;
    faceList += std::string(f ? ", " : "") + "[" + std::to_string(a) + ", " + std::to_string(b) +
                ", " + std::to_string(c) + "]";
    smoothing += std::string(f ? ", " : "") + std::to_string(Pick(random, 3));
    idList += std::string(f ? ", " : "") + std::to_string(Pick(random, ids));
  }
  text += "], \"faces\": [" + faceList + "], \"smoothing\": [" + smoothing +
          "], \"materialIds\": [" + idList + "]";
  // Half of the meshes get texture coordinates. All faces share the same three, but tvFaces still
  // needs one entry per face.
  if (Pick(random, 2) == 0) {
    text += ", \"tverts\": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], \"tvFaces\": [";
    for (int f = 0; f < faces; ++f) text += std::string(f ? ", " : "") + "[0, 1, 2]";
    text += "]";
  }
  return text + "}";
}

// One node and, by recursion, everything below it. budget is shared by reference through the whole
// tree, so it limits the scene's total and not each branch. The root is always a mesh called
// "Root"; of the others about one in three is a helper without material or object.
std::string Node(std::mt19937& random, int depth, int& budget, bool root) {
  static const char* const kNames[] = {"A",  "",   "a,b", "x,NONE", "NONE", "B",   "with space",
                                       "C,", ",D", ",",   "Box01",  "A",    "e,,f"};
  const bool mesh = root || Pick(random, 3) != 0;
  std::string text = "{\"name\": " + Json(root ? "Root" : PickFrom(random, kNames));
  if (mesh) {
    static const char* const kMaterials[] = {"Plain", "Mapped", "Multi"};
    const std::string material = PickFrom(random, kMaterials);
    // "Multi" has three sub-materials in GenerateSceneJson, so its faces may use ids 0 to 2; the
    // other two materials get id 0 only.
    text += ", \"material\": " + Json(material) +
            ", \"object\": " + Mesh(random, material == "Multi" ? 3 : 1);
  }
  if (Pick(random, 2) == 0) {
    text += ", \"transform\": [[1, 0, 0], [0, 0, 1], [0, -1, 0], [" + Coordinate(random) + ", " +
            Coordinate(random) + ", " + Coordinate(random) + "]]";
  }
  std::string children;
  while (depth < 3 && budget > 0 && Pick(random, 2) == 0) {
    // Paid before the recursion, so that the child's own descendants see what is left.
    --budget;
    children += std::string(children.empty() ? "" : ", ") + Node(random, depth + 1, budget, false);
  }
  if (!children.empty()) text += ", \"children\": [" + children + "]";
  return text + "}";
}

// The lines of text, each with its line end.
std::vector<std::string> Lines(const std::string& text) {
  // Only '\n' ends a line, so a '\r' stays in front of it. A last line without a line feed is kept
  // as it is, and a text that ends in one gets no empty line after it.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t feed = text.find('\n', start);
    size_t end = feed == std::string::npos ? text.size() : feed + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// The line without its line end, and the line end.
std::pair<std::string, std::string> Body(const std::string& line) {
  // All trailing '\r' and '\n' go to the second part, so a line whose end was doubled by an
  // earlier edit still has a clean body.
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r')) --end;
  return {line.substr(0, end), line.substr(end)};
}

// Splits at every comma, with no quoting: "a,,b" gives three fields and an empty body gives one
// empty field. The result is therefore never empty, which MutateOnce needs to pick a field.
std::vector<std::string> Fields(const std::string& body) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = body.find(',', start);
    fields.push_back(
        body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

// The reverse of Fields. No fields at all, as after dropping the only one, give an empty body.
std::string Join(const std::vector<std::string>& fields) {
  std::string body;
  for (size_t i = 0; i < fields.size(); ++i) body += (i ? "," : "") + fields[i];
  return body;
}

// A number in a form other than "%f"'s six decimals, or one no float holds.
const char* OtherNumber(std::mt19937& random) {
  static const char* const kNumbers[] = {"1",
                                         "1.0",
                                         "1e3",
                                         "-0.0000001",
                                         "nan",
                                         "inf",
                                         "-nan",
                                         "0x1p3",
                                         " 1.000000",
                                         "+1.000000",
                                         "1.0000000",
                                         "1.00000",
                                         ".000000",
                                         "-.500000",
                                         "1.000000 ",
                                         "1,000000",
                                         "--1.000000",
                                         "0.000000e0",
                                         "1.000000\r",
                                         "340282366920938463463374607431768211456.000000",
                                         "-340282356779733661637539395458142568448.000000",
                                         "0.0000005",
                                         "00.000000",
                                         "-0.000000"};
  return PickFrom(random, kNumbers);
}

// Applies one edit to one random line. Cases 0 to 5 change fields and fall out of the switch to be
// joined at the end; the others work on the line or the list and return themselves. Some draws
// leave the text as it was, for instance a value edit on a line without '='.
void MutateOnce(std::vector<std::string>& lines, std::mt19937& random) {
  if (lines.empty()) return;
  const size_t at = static_cast<size_t>(Pick(random, static_cast<int>(lines.size())));
  auto [body, end] = Body(lines[at]);
  std::vector<std::string> fields = Fields(body);
  const size_t f = static_cast<size_t>(Pick(random, static_cast<int>(fields.size())));
  switch (Pick(random, 14)) {
    case 0:  // a field dropped
      fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(f));
      break;
    case 1:  // a field emptied
      fields[f].clear();
      break;
    case 2:  // a field doubled
      fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(f), fields[f]);
      break;
    case 3:
    case 4:  // a number in another form
      fields[f] = OtherNumber(random);
      break;
    case 5: {  // a comma inside a field, or a name emptied
      static const char* const kNames[] = {"", ",", "NONE", "a,b", "Root", "x,NONE"};
      fields[f] = PickFrom(random, kNames);
      break;
    }
    case 6:  // the line cut
      // The + 1 lets the cut keep anything from nothing to the whole body; the line end stays in
      // each case.
      body = body.substr(0, static_cast<size_t>(Pick(random, static_cast<int>(body.size()) + 1)));
      lines[at] = body + end;
      return;
    case 7:  // the line removed
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
      return;
    case 8:  // the line repeated
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), lines[at]);
      return;
    case 9: {  // an entry's value changed
      const size_t equals = body.find('=');
      if (equals == std::string::npos) return;
      static const char* const kValues[] = {"-1",  "0",        "1",   "2",          "abc",
                                            "0x2", " 3",       "",    "4444",       "99999999999",
                                            "1.0", "0.500000", "nan", "1e39.000000"};
      lines[at] = body.substr(0, equals + 1) + PickFrom(random, kValues) + end;
      return;
    }
    case 10: {  // a digit of a count moved by one
      for (char& c : body) {
        // Only 1 to 8 qualify, so one step up or down still gives a single digit. The first such
        // digit in the line is the one moved.
        if (c >= '1' && c <= '8') {
          c = static_cast<char>(c + (Pick(random, 2) ? 1 : -1));
          break;
        }
      }
      lines[at] = body + end;
      return;
    }
    case 11:  // the line end lost or doubled
      // Without its end the line runs into the next one when the text is joined.
      lines[at] = body + (Pick(random, 2) ? "" : "\r\n\r\n");
      return;
    case 12: {  // a blank line or a comment line put in
      static const char* const kLines[] = {"\r\n", "; note\r\n", "  \r\n", "[Extra]\r\n"};
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), PickFrom(random, kLines));
      return;
    }
    default: {  // a block's name changed in letter case or cut
      if (body.empty() || body[0] != '[') return;
      lines[at] = (Pick(random, 2) ? body.substr(0, body.size() / 2) : "[object hierarchy]") + end;
      return;
    }
  }
  lines[at] = Join(fields) + end;
}

}  // namespace

std::string GenerateSceneJson(std::mt19937& random) {
  // Six nodes besides the root, so a scene has at most seven.
  int budget = 6;
  return R"({"materials": [
    {"name": "Plain", "diffuse": [0.8, 0.6, 0.4]},
    {"name": "Mapped", "diffuse": [1, 1, 1], "transparency": 0.25, "specularPower": 12.5,
     "maps": {"1": "wood.bmp", "2": "shine.bmp", "9": "sky.bmp"}},
    {"name": "Multi", "diffuse": [1, 1, 1], "subMaterials": ["Plain", null, "Mapped"]}],
  "nodes": [)" +
         Node(random, 0, budget, true) + "]}";
}

std::string MutateQlnText(const std::string& text, std::mt19937& random) {
  std::vector<std::string> lines = Lines(text);
  const int count = 1 + Pick(random, 3);
  for (int i = 0; i < count; ++i) MutateOnce(lines, random);
  std::string out;
  for (const std::string& line : lines) out += line;
  // Now and then the file itself ends early, anywhere.
  if (Pick(random, 8) == 0 && !out.empty()) {
    // The new length is below the old one, so at least one byte is lost and the text may become
    // empty.
    out.resize(static_cast<size_t>(Pick(random, static_cast<int>(out.size()))));
  }
  return out;
}
