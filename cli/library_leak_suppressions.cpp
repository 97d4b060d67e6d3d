// Leak reports that are not this program's: the Open Asset Import Library drops what it
// allocated when it gives up on a broken file; Mesa's off-screen renderer keeps each frame buffer
// it makes until the process ends, with no call to free it. Read by LeakSanitizer in sanitizer
// builds; linked into the programs that load scene files or draw previews, unused elsewhere.

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libassimp.so\nleak:libOSMesa.so\nleak:libLLVM\nleak:libgallium\n";
}
