#pragma once
// Simulator face: watching what the plug-in writes through text-mode streams.

#include <cstddef>
#include <functional>

#include "host/host_export.h"

namespace sim {

// observer is called with every chunk written to a text-mode stream from OpenTextStream, as the
// program wrote it (line feeds not yet turned into carriage return and line feed), when the
// stream hands its buffer on; an empty function turns it off.
HOST_API void SetStreamWriteObserver(
    std::function<void(const char* data, std::size_t size)> observer);

// A write fault of the disk under text-mode streams: once streams have written afterBytes bytes
// to their files in all (counted from this call, carriage returns included), every further
// write, and every sync, fails with errno error. A negative afterBytes turns the fault off.
// The stand-in's own streams only: on Windows the platform's streams take no fault.
HOST_API void SetStreamWriteFault(long long afterBytes, int error);

}  // namespace sim
