// Leak reports that are not this program's: the Open Asset Import Library drops what it
// allocated when it gives up on a broken file. Read by LeakSanitizer in sanitizer builds;
// linked into the programs that load scene files, unused elsewhere.

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libassimp.so\n";
}
