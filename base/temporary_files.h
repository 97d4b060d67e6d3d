#pragma once
// Temporaries beside an output, and the removal of those that a killed run left behind. A run
// holds each temporary it makes (an exclusive flock on POSIX systems; on Windows a file that is
// open is not removed anyway) from before it writes there until it has renamed or removed it, so
// a temporary whose hold can be taken belongs to no live run and is removed by the next run that
// writes beside it.

#include <functional>
#include <string>

// The name of a temporary file beside an output: ".orvelle-XXXXXXXX.tmp", eight hexadecimal
// digits from the clock and attempt. It does not grow with the target's name, so a path that the
// save dialog took still has room for it.
std::string TemporaryFileName(unsigned attempt);
// Whether name is one that TemporaryFileName gives.
bool IsTemporaryFileName(const std::string& name);

// Holds the file or folder at path, which this run has just made. true with *hold to release;
// false when it is gone or held by another run's clean-up, which is removing it: the caller
// removes what is left of it and makes another.
bool HoldTemporary(const std::string& path, int* hold);
// Releases a hold (-1: none) once the temporary is renamed or removed; *hold becomes -1.
void ReleaseTemporary(int* hold);

// Removes each entry of folder whose name matches that no run holds: a file, or a folder with all
// it holds. What cannot be looked at or removed is left.
void RemoveStaleTemporaries(const std::string& folder,
                            const std::function<bool(const std::string& name)>& matches);
