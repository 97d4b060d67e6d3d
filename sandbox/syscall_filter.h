#pragma once
// The system-call filter of a sandboxed child (seccomp, through libseccomp).

#include <string>

#include "sandbox/sandboxed_child.h"

// Installs the filter of profile on the calling process (and every thread it starts later): a
// call it does not allow raises SIGSYS, whose handler the caller has set. answerFd is the only
// descriptor besides standard error that may be written. false with *error when the filter
// cannot be loaded.
bool InstallSyscallFilter(SandboxProfile profile, int answerFd, std::string* error);
