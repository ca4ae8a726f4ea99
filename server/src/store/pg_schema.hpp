#pragma once
#include "store/pg_connection.hpp"

namespace velto::relay {

// Creates the store's tables or brings them up to this relay's version, in one transaction that
// relays starting side by side take in turn. A store from a newer relay is refused.
void prepare_pg_store(PgConnection& db);

}  // namespace velto::relay
