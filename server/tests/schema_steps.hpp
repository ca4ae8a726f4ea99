#pragma once

namespace velto::relay::testing {

// What the newest schema steps added, taken out again (newest first), so a test can turn a database
// made now into one of a version before (and see the relay upgrade it).
inline constexpr const char* undo_username_keys =
    "DROP INDEX users_by_name_key; ALTER TABLE users DROP COLUMN name_key;";
inline constexpr const char* undo_quotas =
    "DROP TRIGGER direct_message_stored; DROP TRIGGER direct_message_removed;"
    "DROP TRIGGER guild_message_stored; DROP TRIGGER guild_message_removed;"
    "ALTER TABLE users DROP COLUMN stored_bytes; ALTER TABLE users DROP COLUMN window_start;"
    "ALTER TABLE users DROP COLUMN window_messages;";

}  // namespace velto::relay::testing
