/*
 * Runs numbered parts on threads and carries their exceptions back to the caller. RunInParts does
 * the threading, RunOverStretches turns part numbers into ranges of items, and ForEachInStretches
 * loops over such a range.
 */
#include "base/Parallel.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>

#include "base/Error.h"

namespace morlan {

// hardware_concurrency may give 0 when the number is unknown.
unsigned MachineThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

std::vector<std::exception_ptr> RunInParts(std::size_t parts, const std::function<void(std::size_t)>& work) {
  std::vector<std::exception_ptr> failures(parts);
  auto run = [&](std::size_t part) {
    try {
      work(part);
    } catch (...) {
      // Each part writes only its own slot, so no lock is needed. An exception that left a
      // thread's function would end the program.
      failures[part] = std::current_exception();
    }
  };
  {
    // Joined when the block ends, also when starting a thread fails part of the way.
    std::vector<std::jthread> threads;
    threads.reserve(parts > 0 ? parts - 1 : 0);
    for (std::size_t part = 1; part < parts; ++part) {
      try {
        threads.emplace_back(run, part);
      } catch (const std::system_error& e) {
        // The calling thread is thread 1, so part k runs on thread k + 1.
        throw Error("starting thread " + std::to_string(part + 1) + " of " + std::to_string(parts) + ": " +
                    e.code().message() + "; ask for fewer threads with --threads (" + std::to_string(part) +
                    " could be started)");
      }
    }
    // Starts after all the other threads, so part 0 never runs when one of them could not be
    // started.
    if (parts > 0) run(0);
  }
  return failures;
}

void RethrowFirst(const std::vector<std::exception_ptr>& failures) {
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

void RunOverStretches(std::size_t count, std::size_t parts,
                      const std::function<void(std::size_t part, std::size_t begin, std::size_t end)>& work) {
  // Ten items in 3 parts give the stretches 0 to 4, 4 to 7 and 7 to 10, the end not included.
  RethrowFirst(RunInParts(
      parts, [&](std::size_t part) { work(part, PartStart(count, parts, part), PartStart(count, parts, part + 1)); }));
}

void ForEachInStretches(std::size_t count, std::size_t parts, const std::function<void(std::size_t)>& work) {
  // No more parts than items, so no thread starts for an empty stretch; with no items, one empty
  // part runs on the calling thread.
  RunOverStretches(count, std::clamp<std::size_t>(parts, 1, std::max<std::size_t>(count, 1)),
                   [&](std::size_t, std::size_t begin, std::size_t end) {
                     for (std::size_t item = begin; item < end; ++item) work(item);
                   });
}

}  // namespace morlan
