#pragma once
// Independent work items, run for the plug-in by the host. The plug-in itself starts no thread
// and takes no lock: it hands the host a list of items, each of which writes only what is its
// own, and gets control back once all have run. The host may run them one after the other on
// the calling thread (as the Windows build does) or side by side on threads of its own.

#include <utility>

#include "host/host_export.h"

// Runs work(context, item) once for every item from 0 to count - 1, in any order and perhaps
// at the same time on several threads, and returns when all have run; count < 1 runs none.
// work is non-null; it must not call host operations other than the pure math of
// host/geometry.h, and must not call RunWorkItems. An exception that an item throws (memory
// running out) ends the call: items not yet begun are not run, and once those under way have
// ended it is thrown again here, on the calling thread (the first, when several throw).
// context is passed through, not owned.
HOST_API void RunWorkItems(int count, void (*work)(void* context, int item), void* context);

// The same for a callable item(int) (a lambda), which is borrowed for the call.
template <class Item>
void RunWorkItems(int count, Item&& item) {
  using Callable = std::remove_reference_t<Item>;
  RunWorkItems(
      count, [](void* context, int i) { (*static_cast<Callable*>(context))(i); },
      const_cast<void*>(static_cast<const void*>(&item)));
}
