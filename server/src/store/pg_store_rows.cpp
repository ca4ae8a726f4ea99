/*
 * Decodes single PgStore result rows into domain records by fixed column positions, mapping stored
 * text to ranks and channel types. Each reader depends on its statement's column order.
 */
#include "store/pg_store_rows.hpp"

#include "store/store_values.hpp"

namespace velto::relay {

Rank read_rank(const PgResult& rows, int row, int column) { return stored_rank(rows.text(row, column)); }

ChannelRecord read_channel(const PgResult& rows, int row) {
  const auto category = rows.optional_integer(row, 4);
  return {.id = ChannelId{rows.integer(row, 0)},
          .name = rows.text(row, 1),
          .type = stored_channel_type(rows.text(row, 2)),
          .position = rows.integer(row, 3),
          .category = category ? std::optional(CategoryId{*category}) : std::nullopt};
}

RoleRecord read_role(const PgResult& rows, int row) {
  return {.id = RoleId{rows.integer(row, 0)},
          .name = rows.text(row, 1),
          .color = rows.text(row, 2),
          .hoist = rows.boolean(row, 3),
          .position = rows.integer(row, 4)};
}

std::optional<KdfParams> read_kdf(const PgResult& rows, int row, int first) {
  // Any auth_version other than 2 yields no KDF parameters.
  if (rows.integer(row, first) != 2) return std::nullopt;
  return KdfParams{rows.text(row, first + 1), rows.integer(row, first + 2), rows.integer(row, first + 3)};
}

}  // namespace velto::relay
