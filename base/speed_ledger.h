#pragma once
// The speed ledger: one switch for each mechanism that only buys time, so that what each one buys
// can be measured against the same build without it (bench/ledger_bench.cpp). A measuring aid
// only: every switch is on unless the environment variable ORVELLE_LEDGER_OFF names it (a
// comma-separated list, e.g. "parts,writeback"), read the first time a switch is asked for.
// The outputs are the same, byte for byte, with any switch off. Header only, so that the host's
// text streams, below this library, follow it too.

#include <cstdlib>
#include <string_view>

enum class Speedup {
  kParts,        // "parts": long passes cut into parts run side by side as work items
  kWriteback,    // "writeback": the disk's writeback started while an output is written
  kChunkHiding,  // "chunkhiding": .3ds mesh arrays read from the bytes, hidden from lib3ds
  kEarlySync,    // "earlysync": a large output's data synced while it is written
  kHeapReuse,    // "heapreuse": a large scene's arrays on a heap that keeps freed memory
};
inline constexpr int kSpeedupCount = 5;

// Its name in ORVELLE_LEDGER_OFF.
inline const char* SpeedupName(Speedup speedup) {
  constexpr const char* kNames[kSpeedupCount] = {"parts", "writeback", "chunkhiding", "earlysync",
                                                 "heapreuse"};
  return kNames[static_cast<int>(speedup)];
}

// Whether the mechanism is on (not named in ORVELLE_LEDGER_OFF).
inline bool SpeedupOn(Speedup speedup) {
  struct Switches {
    bool off[kSpeedupCount] = {};
    Switches() {
      const char* list = std::getenv("ORVELLE_LEDGER_OFF");
      for (std::string_view rest = list != nullptr ? list : ""; !rest.empty();) {
        const size_t comma = rest.find(',');
        for (int k = 0; k < kSpeedupCount; ++k) {
          if (rest.substr(0, comma) == SpeedupName(static_cast<Speedup>(k))) off[k] = true;
        }
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      }
    }
  };
  static const Switches switches;
  return !switches.off[static_cast<int>(speedup)];
}
