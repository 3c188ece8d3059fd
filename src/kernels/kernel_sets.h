#pragma once
// How the sets of kernels are put together (kernels.cc): the plain set, and
// each instruction set's file putting its own forms in place of the plain
// ones it has a form for.

#include "kernels/kernels.h"

namespace qz {

Kernels plainSet();
// The plain forms by name, for the other sets' tails.
namespace plain {
void drawJ(std::uint64_t a, std::size_t n, std::uint64_t nB, std::uint8_t* out);
void reduceStates(std::uint32_t* states, std::size_t n);
void stepBlocks(const SeedSteps& steps, std::uint64_t a, std::size_t n, std::uint64_t nB, std::uint8_t* js);
void drawsOf(const std::uint32_t* states, std::size_t n, std::uint64_t range, std::uint8_t* out);
void substitute(char* text, const std::uint8_t* draws, std::size_t n, bool encode);
}  // namespace plain

#if defined(__x86_64__)
void addSse2(Kernels& set);  // the x86-64 baseline
void addAvx2(Kernels& set);
#endif

}  // namespace qz
