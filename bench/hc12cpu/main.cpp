// Simulated E cycles per host second, divided by 8,000,000 (the E clock of
// a 68HC812A4 at its 8 MHz bus speed): how many times faster than the real
// chip the CPU12 core runs a loader-like workload. Goal: 20 or more with a
// final bus.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

#include "sim/hc12/Cpu.h"

namespace {

constexpr double kRealCyclesPerSecond = 8'000'000.0;

std::vector<std::uint8_t> loadWorkload() {
  std::ifstream in(HC12_WORKLOAD, std::ios::binary);
  std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (image.size() != 0x2000) {
    std::fprintf(stderr, "cannot read %s (expected an 8 KB image at 0xE000)\n", HC12_WORKLOAD);
    std::exit(1);
  }
  return image;
}

// What a chip model's bus looks like to the core: memory plus a cycle
// counter that devices would be timed from.
class FlatBus final : public hc12::Bus {
 public:
  std::uint8_t read(std::uint16_t a) override { return mem[a]; }
  void write(std::uint16_t a, std::uint8_t v) override { mem[a] = v; }
  void tick(unsigned n) override { elapsed += n; }
  std::array<std::uint8_t, 0x10000> mem{};
  std::uint64_t elapsed = 0;
};

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

struct Ratio {
  double cpuTime;   // per second of this thread's processor time
  double wallTime;  // per second of wall-clock time
  double cyclesPerInstruction;
};

// Runs the workload for about `seconds` of processor time. The machine may
// be shared, so the processor-time figure is the one that describes the
// core; the wall-clock one shows what this run actually got.
template <class Cpu>
Ratio measure(Cpu& cpu, double seconds) {
  using Clock = std::chrono::steady_clock;
  cpu.reset();
  cpu.run(200'000);  // warm up caches and branch predictors
  const auto wallStart = Clock::now();
  const double cpuStart = threadCpuSeconds();
  std::uint64_t cycles = 0, steps = 0;
  double cpuElapsed = 0;
  do {
    for (int i = 0; i < 1'000'000; ++i) cycles += cpu.step();
    steps += 1'000'000;
    cpuElapsed = threadCpuSeconds() - cpuStart;
  } while (cpuElapsed < seconds);
  const double wallElapsed = std::chrono::duration<double>(Clock::now() - wallStart).count();
  if (cpu.state() != hc12::RunState::Running) {
    std::fprintf(stderr, "the workload stopped: %s\n", cpu.haltReason().c_str());
    std::exit(1);
  }
  return {cycles / cpuElapsed / kRealCyclesPerSecond, cycles / wallElapsed / kRealCyclesPerSecond,
          static_cast<double>(cycles) / static_cast<double>(steps)};
}

}  // namespace

int main() {
  const std::vector<std::uint8_t> image = loadWorkload();

  FlatBus finalBus;
  std::copy(image.begin(), image.end(), finalBus.mem.begin() + 0xE000);
  hc12::Cpu<FlatBus> direct(finalBus);
  const Ratio directRatio = measure(direct, 1.5);

  FlatBus virtualBus;
  std::copy(image.begin(), image.end(), virtualBus.mem.begin() + 0xE000);
  hc12::Bus& base = virtualBus;
  hc12::DynamicCpu dynamic(base);
  const Ratio dynamicRatio = measure(dynamic, 1.5);

  std::printf("CPU12 core, E cycles per host second / 8,000,000 (real time at the A4's 8 MHz E clock)\n");
  std::printf("workload: %.2f E cycles per instruction\n", directRatio.cyclesPerInstruction);
  std::printf("                                  processor time   wall clock\n");
  std::printf("  final bus class (Cpu<FlatBus>):  %8.1f       %8.1f   (goal >= 20)\n", directRatio.cpuTime,
              directRatio.wallTime);
  std::printf("  virtual bus calls (DynamicCpu):  %8.1f       %8.1f\n", dynamicRatio.cpuTime,
              dynamicRatio.wallTime);
  std::printf("  final / virtual:                 %8.2f\n", directRatio.cpuTime / dynamicRatio.cpuTime);
  return 0;
}
