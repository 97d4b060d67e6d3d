#pragma once
// Symbols of the host stand-in library that the plug-in module and the command both reach.
#if defined(_WIN32) || !defined(ORVELLE_HOST_SHARED)
#define HOST_API
#else
#define HOST_API __attribute__((visibility("default")))
#endif
