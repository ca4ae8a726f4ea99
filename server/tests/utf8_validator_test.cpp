/*
 * Checks Utf8Validator through its two calls, feed and then complete. Well-formed text must pass
 * however it is cut into two pieces. Ill-formed bytes must be refused by feed itself. A character
 * that is begun but never finished must pass feed and be refused only by complete.
 */
#include "net/utf8_validator.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velto::relay {
namespace {

struct Case {
  const char* name;
  std::string text;
};

TEST(Utf8Validator, TakesWellFormedTextInAnyPieces) {
  const std::vector<Case> cases = {
      {"ASCII", "plain text"},
      {"two bytes", "\xC3\xA9"},
      {"three bytes", "\xE2\x82\xAC"},
      {"four bytes", "\xF0\x9F\x98\x80"},
      {"the last before the surrogates", "\xED\x9F\xBF"},
      {"the first after them", "\xEE\x80\x80"},
      {"U+FFFF", "\xEF\xBF\xBF"},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    // Every cut from 0 to size is tried, both ends included, so an empty first or last piece is
    // covered and each multi-byte character is split at every inner boundary. The four-byte case
    // gets five splits, at 0 through 4.
    for (std::size_t split = 0; split <= c.text.size(); ++split) {
      Utf8Validator validator;
      EXPECT_TRUE(validator.feed(c.text.substr(0, split)) && validator.feed(c.text.substr(split)) &&
                  validator.complete())
          << c.name << " split at " << split;
    }
  }
}

TEST(Utf8Validator, RefusesWhatIsNotWellFormed) {
  const std::vector<Case> cases = {
      {"a lone continuation byte", "\x80"},
      {"a byte UTF-8 never uses", "\xF5\x80\x80\x80"},
      {"an overlong two-byte form", "\xC0\x80"},
      {"an overlong three-byte form", "\xE0\x80\x80"},
      {"an overlong four-byte form", "\xF0\x80\x80\x80"},
      {"a surrogate", "\xED\xA0\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80"},
      {"a character cut short by another", "\xE2\x82\x41"},
  };
  for (const Case& c : cases) {
    Utf8Validator validator;
    EXPECT_FALSE(validator.feed(c.text)) << c.name;
  }
  // These two bytes open a three-byte character and nothing in them is wrong yet. So feed must
  // accept them, and only complete can see that the text stopped partway.
  Utf8Validator cut;
  EXPECT_TRUE(cut.feed("\xE2\x82"));
  EXPECT_FALSE(cut.complete()) << "text ending inside a character";
}

}  // namespace
}  // namespace velto::relay
