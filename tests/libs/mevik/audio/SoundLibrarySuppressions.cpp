// ThreadSanitizer, for tests that reach a sound server: ALSA's pulse plug-in runs libpulse's
// own threads, and libpulse is not instrumented, so its hand-overs (its own atomics and
// semaphores) are invisible and every lock of one of its mutexes reads as a race. Races with
// a libpulse frame are left out; everything of ours stays checked. (ALSA unloads its plug-in
// and with it libpulse, so the libraries cannot be named as "called_from_lib".)
extern "C" const char* __tsan_default_suppressions() {
    return "race:libpulsecommon-16.1.so\n"
           "race:libpulse.so.0\n";
}
