#pragma once
#include <string>
#include <string_view>

namespace velto::relay {

// What makes two user names the same name: a key without case or composition, so "Alice" and
// "alice", an accent composed and decomposed, or two marks that may come in either order, are one
// name; a key is its own key. Frames are checked UTF-8 already.
std::string username_key(std::string_view name);

// Refuses what would let a name pass for another: spaces at either end; control, format,
// bidirectional-control, zero-width and separator characters (one ordinary space inside is fine);
// unassigned and private-use code points; and scripts mixed the way look-alikes of Latin are
// ("аlice" with a Cyrillic "а"). Names written wholly in one script, or in the usual mixes such as
// Han with Kana, pass.
bool unambiguous_username(std::string_view name);

}  // namespace velto::relay
