#pragma once
#include <string_view>

namespace velto {

// Body of the detached presence thread: announces the fixed activity to a local Discord client and then
// idles for the rest of the process, holding the connection. Returns only when there is nothing to hold
// (the id is malformed or no Discord client answered), after one line on standard error.
void run_presence(std::string_view application_id);

}  // namespace velto
