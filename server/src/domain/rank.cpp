/*
 * Converts ranks to the text that is stored and sent, and back again. Parsing tries each rank's
 * name in turn, so both directions share one spelling.
 */
#include "domain/rank.hpp"

namespace velto::relay {

std::string_view rank_name(Rank rank) {
  switch (rank) {
    case Rank::owner:
      return "owner";
    case Rank::admin:
      return "admin";
    case Rank::moderator:
      return "moderator";
    case Rank::member:
      break;
  }
  // Rank::member, and any value outside the four named ones, reads as "member".
  return "member";
}

std::optional<Rank> rank_from_name(std::string_view name) {
  for (const Rank rank : {Rank::owner, Rank::admin, Rank::moderator, Rank::member}) {
    if (rank_name(rank) == name) return rank;
  }
  return std::nullopt;
}

}  // namespace velto::relay
