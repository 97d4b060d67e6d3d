/*
 * Reads one file's bytes with the checker, with the section readers and with ReadQlnBytes, and
 * returns the first disagreement in words, or an empty string when there is none.
 * QlnReadersDisagreement collects the checker's problems and the section readers' model, passes
 * both to WholeReadDisagreement, and then holds the section readers against the checker directly.
 * Difference compares two models and BrokenInvariant examines one model alone; both stop at the
 * first fault they meet. The helpers share no state: what they need comes in as arguments and the
 * answer is the returned text.
 */
#include "tests/qlnfile/qln_agreement.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "base/text_parts.h"
#include "check/qln_checker.h"
#include "paramfile/ascii_text.h"
#include "paramfile/number_text.h"
#include "paramfile/parameter_block.h"
#include "qlnfile/qln_file.h"

namespace {

std::string Number(int64_t value) {
  std::string text;
  AppendInt(text, value);
  return text;
}

bool AllFinite(const float* values, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

// What of the model's promises does not hold in file: empty when all do.
std::string BrokenInvariant(const QlnFile& file) {
  for (size_t m = 0; m < file.materials.size(); ++m) {
    const QlnMaterial& material = file.materials[m];
    // An absent value is no fault. The presence test has to come first, because it guards the
    // dereference after it.
    if ((material.alpha && !std::isfinite(*material.alpha)) ||
        (material.specularPower && !std::isfinite(*material.specularPower))) {
      return "material " + Number(static_cast<int64_t>(m)) + " holds a value that is not finite";
    }
  }
  std::unordered_set<std::string> above;
  // Starting at 0 also refuses a first node whose line is 0 or less, and the <= below refuses two
  // nodes on one line.
  int64_t lastLine = 0;
  for (size_t k = 0; k < file.nodes.size(); ++k) {
    const QlnNode& node = file.nodes[k];
    if (node.line <= lastLine) return "node lines out of order at node " + Quoted(node.name);
    lastLine = node.line;
    if (!AllFinite(node.transform, 12))
      return "node " + Quoted(node.name) + ": transform not finite";
    // The checker passes a parent only when it is a node above the line.
    if (k > 0 && above.count(node.parent) == 0) {
      return "node " + Quoted(node.name) + " at line " + Number(node.line) + ": parent " +
             Quoted(node.parent) + " is no node above";
    }
    // Inserted only after the parent test, so a node that names itself as its parent is refused
    // unless an earlier node has the same name. Repeated names are no fault here: the set simply
    // keeps one.
    above.insert(node.name);
  }
  for (size_t s = 0; s < file.surfaces.size(); ++s) {
    const QlnSurface& surface = file.surfaces[s];
    const std::string where = "surface " + Number(static_cast<int64_t>(s)) + ": ";
    for (int32_t index : surface.materials) {
      if (index < 0 || static_cast<size_t>(index) >= file.materials.size()) {
        return where + "material index " + Number(index) + " out of range";
      }
    }
    for (const QlnVertex& v : surface.vertices) {
      if (!AllFinite(v.position, 3) || !AllFinite(v.normal, 3) || !AllFinite(v.texture, 3) ||
          !AllFinite(v.vertexColour, 3) || !AllFinite(v.materialColour, 3)) {
        return where + "a vertex value is not finite";
      }
    }
    // Every surface needs one run per node, so a node with no vertices in this surface still has a
    // run, with a count of 0.
    if (surface.runs.size() != file.nodes.size()) {
      return where + Number(static_cast<int64_t>(surface.runs.size())) + " runs for " +
             Number(static_cast<int64_t>(file.nodes.size())) + " nodes";
    }
    // The run of every vertex, from the runs consecutive from 0.
    std::vector<size_t> runOf(surface.vertices.size());
    // The first vertex that no run has claimed yet. Runs of 4, 0 and 3 vertices must start at 0, 4
    // and 4, and they leave next at 7, which must then be the vertex count.
    int64_t next = 0;
    for (size_t r = 0; r < surface.runs.size(); ++r) {
      const QlnRun& run = surface.runs[r];
      // The end of the run is tested before the loop below writes to runOf, which keeps that loop
      // inside the vector.
      if (run.firstVertex != next || run.vertexCount < 0 ||
          next + run.vertexCount > static_cast<int64_t>(surface.vertices.size())) {
        return where + "run " + Number(static_cast<int64_t>(r)) + " does not follow the one before";
      }
      for (int64_t v = next; v < next + run.vertexCount; ++v) runOf[static_cast<size_t>(v)] = r;
      next += run.vertexCount;
    }
    // Runs that stop early would leave the last vertices with the 0 that runOf was filled with, as
    // if they belonged to run 0. This must be ruled out before the faces rely on runOf.
    if (next != static_cast<int64_t>(surface.vertices.size())) {
      return where + "the runs add up to " + Number(next) + " vertices, not " +
             Number(static_cast<int64_t>(surface.vertices.size()));
    }
    for (size_t f = 0; f < surface.faces.size(); ++f) {
      const QlnFace& face = surface.faces[f];
      // All three indices are tested before any of them is used to look into runOf.
      for (int32_t v : face.vertex) {
        if (v < 0 || static_cast<size_t>(v) >= surface.vertices.size()) {
          return where + "face " + Number(static_cast<int64_t>(f)) + " index out of range";
        }
      }
      // Corner 0 agreeing with corners 1 and 2 is enough for all three. With runs of 4 and 3
      // vertices, a face 2,3,4 is refused: vertex 4 belongs to run 1.
      if (runOf[static_cast<size_t>(face.vertex[0])] !=
              runOf[static_cast<size_t>(face.vertex[1])] ||
          runOf[static_cast<size_t>(face.vertex[0])] !=
              runOf[static_cast<size_t>(face.vertex[2])]) {
        return where + "face " + Number(static_cast<int64_t>(f)) + " joins two runs";
      }
    }
  }
  return "";
}

// (An empty vector's data may be null, which memcmp must not be given.)
bool SameBits(const void* a, const void* b, size_t size) {
  return size == 0 || std::memcmp(a, b, size) == 0;
}

// Where two readings of one file differ, in words: empty when they are the same, bit for bit.
std::string Difference(const QlnFile& a, const QlnFile& b) {
  // Each list's size is compared before its elements, so one index serves both models.
  if (a.materials.size() != b.materials.size()) return "the materials' count";
  for (size_t m = 0; m < a.materials.size(); ++m) {
    const QlnMaterial& x = a.materials[m];
    const QlnMaterial& y = b.materials[m];
    // Presence is compared before the value, so y's value is dereferenced only when both have one.
    // Comparing bits tells 0.0 from -0.0 and lets a NaN equal the same NaN, where == would do the
    // opposite.
    if (x.textureMap != y.textureMap || x.textureFormat != y.textureFormat ||
        x.alpha.has_value() != y.alpha.has_value() ||
        (x.alpha && !SameBits(&*x.alpha, &*y.alpha, sizeof(float))) ||
        x.specularPower.has_value() != y.specularPower.has_value() ||
        (x.specularPower && !SameBits(&*x.specularPower, &*y.specularPower, sizeof(float))) ||
        x.line != y.line) {
      return "material " + Number(static_cast<int64_t>(m));
    }
  }
  if (a.nodes.size() != b.nodes.size()) return "the nodes' count";
  for (size_t k = 0; k < a.nodes.size(); ++k) {
    const QlnNode& x = a.nodes[k];
    const QlnNode& y = b.nodes[k];
    if (x.name != y.name || x.parent != y.parent || x.line != y.line ||
        !SameBits(x.transform, y.transform, sizeof x.transform)) {
      return "node " + Number(static_cast<int64_t>(k));
    }
  }
  if (a.surfaces.size() != b.surfaces.size()) return "the surfaces' count";
  for (size_t s = 0; s < a.surfaces.size(); ++s) {
    const QlnSurface& x = a.surfaces[s];
    const QlnSurface& y = b.surfaces[s];
    const std::string where = "surface " + Number(static_cast<int64_t>(s)) + ": ";
    if (x.materials != y.materials) return where + "materials";
    if (x.line != y.line || x.vertexLine != y.vertexLine || x.faceLine != y.faceLine) {
      return where + "lines";
    }
    // The byte count comes from x alone, so the sizes must be known to match before SameBits runs.
    if (x.vertices.size() != y.vertices.size() ||
        !SameBits(x.vertices.data(), y.vertices.data(), x.vertices.size() * sizeof(QlnVertex))) {
      return where + "vertices";
    }
    if (x.faces.size() != y.faces.size() ||
        !SameBits(x.faces.data(), y.faces.data(), x.faces.size() * sizeof(QlnFace))) {
      return where + "faces";
    }
    if (x.runs.size() != y.runs.size() ||
        !SameBits(x.runs.data(), y.runs.data(), x.runs.size() * sizeof(QlnRun))) {
      return where + "runs";
    }
  }
  return "";
}

// ReadQlnBytes, which takes the data lines' values as the checker read them, against the
// checker and the section readers: it refuses exactly what the checker refuses, with one error
// for each of its problems, and reads a file the checker passes as the section readers do.
std::string WholeReadDisagreement(std::string_view bytes, const std::vector<QlnProblem>& problems,
                                  bool sectionsRead, const QlnFile& sections) {
  QlnFile file;
  std::vector<ReadError> errors;
  const bool read = ReadQlnBytes(bytes, file, errors);
  if (!problems.empty()) {
    if (read) return "ReadQlnBytes reads a file the checker refuses";
    if (errors.size() != problems.size()) return "ReadQlnBytes's errors are not the checker's";
    for (size_t i = 0; i < errors.size(); ++i) {
      if (errors[i].reason != problems[i].message || errors[i].block != problems[i].block ||
          (problems[i].line != 0 && errors[i].line != problems[i].line)) {
        return "ReadQlnBytes's error " + FormatReadError("line", errors[i]) +
               " is not the checker's " + FormatQlnProblem(problems[i]);
      }
    }
    return "";
  }
  if (!read) return "ReadQlnBytes refuses a file the checker passes";
  // Without a sound model from the section readers there is nothing to compare with, and the two
  // whole-file readers have already agreed.
  if (!sectionsRead) return "";
  const std::string difference = Difference(file, sections);
  return difference.empty() ? "" : "ReadQlnBytes and the section readers differ in " + difference;
}

}  // namespace

std::string QlnReadersDisagreement(std::string_view bytes) {
  // The limit is far beyond what a file can reach, because WholeReadDisagreement compares the
  // number of problems and needs the full list.
  const std::vector<QlnProblem> problems = CheckQlnText(bytes, SIZE_MAX / 2);
  const std::string_view text = TextOfBytes(bytes);
  ParameterBlock input;
  input.OpenForInput(text, 0);
  QlnFile file;
  std::vector<ReadError> errors;
  // A section that fails keeps the later ones from being read, so file is a whole model only when
  // read is true.
  const bool read = ReadMaterialTable(input, file.materials, errors) &&
                    ReadObjectHierarchy(input, file.nodes, errors) &&
                    ReadSurfaces(input, file.surfaces, errors);
  // The section readers count lines from a header on the first line; a file without one has
  // lines of no block, which the checker refuses on their own.
  const size_t firstFeed = text.find('\n');
  // The first block's offset must be the byte after the first line feed: for "[LOD 0]\nx=1" the
  // feed is at 7 and the offset must be 8. With no line feed at all, it must be the end of the
  // text.
  const bool headerFirst = !input.blocks.empty() &&
                           input.blocks[0].offset == (firstFeed == std::string_view::npos
                                                          ? static_cast<int64_t>(text.size())
                                                          : static_cast<int64_t>(firstFeed) + 1);
  std::string listed;
  for (size_t i = 0; i < problems.size() && i < 8; ++i) {
    listed += "\n  checker: " + FormatQlnProblem(problems[i]);
  }
  // The section readers' model is offered for comparison only if the first line is a header, since
  // otherwise its line numbers could differ for that reason alone.
  if (std::string whole = WholeReadDisagreement(bytes, problems, read && headerFirst, file);
      !whole.empty()) {
    return whole + listed;
  }
  if (!headerFirst) {
    return problems.empty() ? "the checker passes a file that does not begin with a block" : "";
  }
  if (!read) {
    if (errors.empty()) return "the model refuses the file without saying why";
    // Only the first error has to be matched, by line and not by wording, and the matching problem
    // may stand anywhere in the checker's list.
    const ReadError& error = errors.front();
    for (const QlnProblem& problem : problems) {
      if (problem.line == error.line) return "";
    }
    return "the model refuses at " + FormatReadError("line", error) +
           ", where the checker finds nothing" + listed;
  }
  // The relation runs one way here: the checker may refuse a file that the section readers accept.
  // The invariants are therefore demanded only of a file it passes.
  if (!problems.empty()) return "";
  const std::string broken = BrokenInvariant(file);
  return broken.empty() ? "" : "the checker passes the file, but in the model's reading " + broken;
}
