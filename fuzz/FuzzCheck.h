#pragma once
// A check that ends the run when a property does not hold: libFuzzer then
// keeps the input as a finding, like a crash.

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

// Aborts with a message: the fuzzer reports the input as a crash.
[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
  std::abort();
}
#define FUZZ_CHECK(cond) \
  do {                   \
    if (!(cond)) ::fuzzsupport::fail(#cond, __FILE__, __LINE__); \
  } while (0)

}  // namespace fuzzsupport
