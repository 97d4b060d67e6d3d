// Fuzz target: the QLN checker against the QLN file model's own section reading over arbitrary
// bytes (tests/qlnfile/qln_agreement.h): a line the model refuses the checker refuses too, with
// a problem on that line, and a file the checker passes the model reads whole, its invariants
// holding. A disagreement is printed and aborts.
//
//   bash fuzz/run.sh                       (every target, for its budget)
//   build-fuzz/fuzz_qln_differential build-fuzz/corpus/fuzz_qln_differential fuzz/corpus/qlnfile \
//       tests/data/qln tests/data/cli

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/sim/debug_output.h"
#include "tests/qlnfile/qln_agreement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string disagreement =
      QlnReadersDisagreement(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!disagreement.empty()) {
    std::fprintf(stderr, "fuzz_qln_differential: %s\n", disagreement.c_str());
    std::abort();
  }
  sim::ClearDebugMessages();
  return 0;
}
