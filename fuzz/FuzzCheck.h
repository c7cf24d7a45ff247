#pragma once
// A check that ends the run when a property does not hold: libFuzzer then
// keeps the input as a finding, like a crash.

#include <cstdio>
#include <cstdlib>
#include <ctime>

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

// The processor time one input may take (FUZZ_CPU_LIMIT seconds, default 1);
// an input that takes more is a finding, as good as a hang. Processor time
// of the whole process (its threads included), not wall time: on a shared
// machine a run can wait for a core far longer than it computes. An input
// that never ends is left to libFuzzer's own time-out.
class CpuBudget {
 public:
  CpuBudget() : start_(now()) {}
  ~CpuBudget() {
    const double used = now() - start_;
    if (used > limit()) {
      std::fprintf(stderr, "fuzz check failed: slow input, %.2f s of processor time (limit %.2f s)\n", used,
                   limit());
      std::abort();
    }
  }
  CpuBudget(const CpuBudget&) = delete;
  CpuBudget& operator=(const CpuBudget&) = delete;

 private:
  static double limit() {
    static const double seconds = [] {
      const char* v = std::getenv("FUZZ_CPU_LIMIT");
      return v && std::atof(v) > 0 ? std::atof(v) : 1.0;
    }();
    return seconds;
  }
  static double now() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
  }
  double start_;
};

}  // namespace fuzzsupport
