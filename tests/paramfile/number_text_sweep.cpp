// Every finite float through FormatFixed6 against the C library's "%f"; slow (minutes), so it
// runs only when asked: in a build configured with -DORVELLE_SLOW_TESTS=ON,
//   ctest --test-dir build -L slow
// or directly, optionally with a first and last bit pattern in hexadecimal:
//   build/number_text_sweep [first last]

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "paramfile/number_text.h"

namespace {

// Checks bit patterns first..last; answers the number that differ, printing the first few.
uint64_t SweepRange(uint64_t first, uint64_t last) {
  uint64_t mismatches = 0;
  char ours[kFixed6MaxLength + 1];
  char reference[kFixed6MaxLength + 8];
  for (uint64_t bits = first; bits <= last; ++bits) {
    const uint32_t pattern = static_cast<uint32_t>(bits);
    float v;
    std::memcpy(&v, &pattern, sizeof v);
    if (!std::isfinite(v)) continue;
    FormatFixed6(v, ours);
    std::snprintf(reference, sizeof reference, "%f", static_cast<double>(v));
    if (std::strcmp(ours, reference) != 0 && ++mismatches <= 5) {
      std::fprintf(stderr, "0x%08" PRIx32 ": \"%s\" instead of \"%s\"\n", pattern, ours, reference);
    }
  }
  return mismatches;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t first = 0;
  uint64_t last = 0xFFFFFFFFu;
  if (argc == 3) {
    first = std::strtoull(argv[1], nullptr, 16);
    last = std::strtoull(argv[2], nullptr, 16);
  } else if (argc != 1 || last < first) {
    std::fprintf(stderr, "usage: %s [first last]\n", argv[0]);
    return 2;
  }
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<uint64_t> mismatches(threads);
  std::vector<std::thread> workers;
  const uint64_t span = (last - first) / threads + 1;
  for (unsigned t = 0; t < threads; ++t) {
    const uint64_t begin = first + t * span;
    const uint64_t end = t + 1 == threads ? last : begin + span - 1;
    workers.emplace_back([&mismatches, t, begin, end] { mismatches[t] = SweepRange(begin, end); });
  }
  uint64_t total = 0;
  for (unsigned t = 0; t < threads; ++t) {
    workers[t].join();
    total += mismatches[t];
  }
  std::printf("number_text_sweep: 0x%08" PRIx64 "..0x%08" PRIx64 ": %" PRIu64 " mismatches\n",
              first, last, total);
  return total == 0 ? 0 : 1;
}
