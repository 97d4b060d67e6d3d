// The QLN checker on arbitrary bytes, read from a file as `orvelle check` reads one: it answers
// in time (run.sh gives each input a short time limit, so that a path slower than linear fails
// the run), never crashes, and every problem it reports is formatted whole.
//   bash fuzz/run.sh                       (every target, for its budget)
//   build-fuzz/fuzz_qln_checker -timeout=3 build-fuzz/corpus/fuzz_qln_checker \
//       fuzz/corpus/qln_checker tests/data/qln tests/data/cli

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "check/qln_checker.h"

namespace {

const std::string& InputPath() {
  static const std::string path = "/tmp/fuzz_qln_checker_" + std::to_string(getpid()) + ".qln";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(InputPath().c_str(), "wb");
  if (file == nullptr) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) return 0;
  const std::vector<QlnProblem> problems = CheckQlnFile(InputPath(), 50);
  // At most the limit, the problem that says checking stopped, and three about line ends.
  if (problems.size() > 50 + 1 + 3) __builtin_trap();
  for (const QlnProblem& problem : problems) {
    if (problem.message.empty() || FormatQlnProblem(problem).empty()) __builtin_trap();
  }
  return 0;
}
