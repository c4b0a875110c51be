// Work split into parts that run side by side: the readers parse and replay contiguous stretches
// of samples on threads of their own and join the results in part order, so that the output and
// the first error are what one thread would have given.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <vector>

namespace morlan {

// The machine's cores, at least 1: how many parts a run uses unless told otherwise.
unsigned MachineThreads();

// Runs work(part) for every part from 0 to parts - 1: part 0 on the calling thread, each other
// on a thread of its own. Gives what each part threw (null where it finished), in part order.
// When a thread cannot be started (too many for the memory or the process limit), throws Error
// once the threads already started have finished their parts.
std::vector<std::exception_ptr> RunInParts(std::size_t parts, const std::function<void(std::size_t)>& work);

// Rethrows the first failure RunInParts gave, in part order.
void RethrowFirst(const std::vector<std::exception_ptr>& failures);

// Splits the items 0 to count - 1 into `parts` stretches of consecutive items and runs
// work(part, begin, end) for each side by side (RunInParts); rethrows the first failure in part
// order.
void RunOverStretches(std::size_t count, std::size_t parts,
                      const std::function<void(std::size_t part, std::size_t begin, std::size_t end)>& work);

// Runs work(item) for every item from 0 to count - 1, in up to `parts` stretches of consecutive
// items side by side, each stretch in order and stopped by its first failure; rethrows the first
// failure in item order, the one a loop over the items would have met.
void ForEachInStretches(std::size_t count, std::size_t parts, const std::function<void(std::size_t)>& work);

// Where part `part` of `count` items split into `parts` begins: the parts differ by at most one item.
constexpr std::size_t PartStart(std::size_t count, std::size_t parts, std::size_t part) {
  return count / parts * part + std::min(part, count % parts);
}

}  // namespace morlan
