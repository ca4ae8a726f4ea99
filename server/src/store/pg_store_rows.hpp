#pragma once
#include <optional>

#include "domain/records.hpp"
#include "store/pg_result.hpp"

namespace velto::relay {

// Records from the columns PgStore's statements select, in the order each function names.

Rank read_rank(const PgResult& rows, int row, int column);
ChannelRecord read_channel(const PgResult& rows, int row);  // id, name, type, position, category_id
RoleRecord read_role(const PgResult& rows, int row);        // id, name, color, hoist, position
// From auth_version on: auth_version, kdf_salt, kdf_ops, kdf_mem.
std::optional<KdfParams> read_kdf(const PgResult& rows, int row, int first);

}  // namespace velto::relay
