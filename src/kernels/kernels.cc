// The one choice of kernels: the processor's features read once, each set
// built on the one below it (plain, then what x86-64 always has, then AVX2),
// so that a set lacking a form of its own keeps the one beneath.

#include "kernels/kernels.h"

#include "kernels/kernel_sets.h"

namespace qz {

namespace {

#if defined(__x86_64__)
// The set below with the forms of one instruction set put in.
Kernels withForms(Kernels below, void (*add)(Kernels&)) {
  add(below);
  return below;
}
#endif

struct KernelSets {
  Kernels plain = plainSet();
#if defined(__x86_64__)
  Kernels sse2 = withForms(plain, addSse2);
  Kernels avx2 = withForms(sse2, addAvx2);
#endif
  const Kernels* all[3] = {};
  std::size_t count = 0;
  const Kernels* chosen = &plain;

  KernelSets() {
    all[count++] = &plain;
#if defined(__x86_64__)
    all[count++] = &sse2;
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) all[count++] = &avx2;
#endif
#if !defined(QZ_KERNELS_PLAIN)
    chosen = all[count - 1];
#endif
  }
};

const KernelSets& sets() {
  static const KernelSets sets;
  return sets;
}

}  // namespace

const Kernels& kernels() { return *sets().chosen; }

const Kernels& plainKernels() { return sets().plain; }

std::span<const Kernels* const> kernelSets() { return {sets().all, sets().count}; }

}  // namespace qz
