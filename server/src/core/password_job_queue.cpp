/*
 * Round-robins password jobs across addresses. addresses_ holds each address's waiting jobs and
 * its running count; turns_ lists each address with waiting jobs once, next turn first. push adds
 * the job and gives the address a turn. next_eligible serves the first address under its running
 * cap and sends it to the back if more remain. finished lowers the count and forgets idle
 * addresses.
 */
#include "core/password_job_queue.hpp"

#include <algorithm>
#include <utility>

namespace velto::relay {

bool PasswordJobQueue::push(Job job) {
  // The global cap is checked before the address's own.
  if (waiting_ >= bounds_.waiting_total) return false;
  if (const auto known = addresses_.find(job.address);
      known != addresses_.end() && known->second.waiting.size() >= bounds_.waiting_per_address) {
    return false;
  }
  auto& [address, from] = *addresses_.try_emplace(job.address).first;
  // Only an address with nothing already waiting gets a turn, so each address appears in turns_ at
  // most once.
  if (from.waiting.empty()) turns_.push_back(address);
  from.waiting.push_back(std::move(job));
  ++waiting_;
  return true;
}

// An address at its running cap keeps its place at the front, so it is served first once it may be.
std::optional<PasswordJobQueue::Job> PasswordJobQueue::next_eligible() {
  // With a running cap of 1 and turns [a, b], where a already runs one job, b is served and a
  // keeps its place at the front.
  const auto turn = std::ranges::find_if(turns_, [this](const std::string& address) {
    return addresses_.at(address).running < bounds_.running_per_address;
  });
  if (turn == turns_.end()) return std::nullopt;
  FromAddress& from = addresses_.at(*turn);
  Job next = std::move(from.waiting.front());
  from.waiting.pop_front();
  --waiting_;
  ++from.running;
  ++running_;
  std::string address = std::move(*turn);
  turns_.erase(turn);
  // An address with more waiting goes behind the others: [a, b] becomes [b, a].
  if (!from.waiting.empty()) turns_.push_back(std::move(address));
  return next;
}

void PasswordJobQueue::finished(const std::string& address) {
  const auto from = addresses_.find(address);
  // An unknown address or a zero running count is ignored, so the counts cannot wrap below zero.
  if (from == addresses_.end() || from->second.running == 0) return;
  --from->second.running;
  --running_;
  if (from->second.running == 0 && from->second.waiting.empty()) addresses_.erase(from);
}

void PasswordJobQueue::drop_connection(ConnectionId id) {
  for (auto turn = turns_.begin(); turn != turns_.end(); ++turn) {
    FromAddress& from = addresses_.at(*turn);
    const auto job = std::ranges::find(from.waiting, id, &Job::id);
    if (job == from.waiting.end()) continue;
    from.waiting.erase(job);
    --waiting_;
    if (from.waiting.empty()) {
      // The address is kept while a job of it runs, so finished() can still find it.
      if (from.running == 0) addresses_.erase(*turn);
      turns_.erase(turn);
    }
    return;
  }
}

}  // namespace velto::relay
