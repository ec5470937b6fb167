// Built into every test program that uses the sound-server fixtures.
//
// libpulse is not built with ThreadSanitizer: it hands memory between its
// threads through lock-free lists and a shared ring buffer whose atomics the
// sanitizer cannot see, so the memcpy, malloc and mutex calls it makes would
// be reported as races. Reports from calls made by uninstrumented libraries
// are dropped; their locks still order our own code, whose races are all
// still reported.

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() {
  return "ignore_noninstrumented_modules=1";
}
#endif
