#pragma once
// Everything this process started, directly or not, read from /proc. The probe makes itself a child
// subreaper, so helpers the command starts stay in this tree even when they are double-forked or
// orphaned.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velto::bench {

// Living descendants of this process.
std::vector<pid_t> descendants();

bool is_descendant(pid_t pid);

struct TreeMemory {
  std::uint64_t pss_kib = 0;
  std::size_t processes = 0;
};

// Proportional set size summed over the descendants, so pages they share count once overall.
TreeMemory descendants_memory();

// Terminates every descendant, escalating to SIGKILL after a grace period, and reaps them all.
void stop_and_reap_descendants();

}  // namespace velto::bench
