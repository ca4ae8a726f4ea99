#pragma once
#include <string>

namespace velto::relay {

// Copies the SQLite database at `source` to `destination`, which must not exist yet, as one
// snapshot taken while its relay may go on writing. The copy is made in a private file beside
// `destination` and renamed into place only once whole, so `destination` never holds half a copy.
// Throws StoreError.
void back_up_sqlite(const std::string& source, const std::string& destination);

}  // namespace velto::relay
