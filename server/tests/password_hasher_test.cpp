/*
 * Checks that a PasswordHasher built with interactive() parameters gives an argon2id hash with
 * fresh salt and none of the password text, and that the static verify accepts only the exact
 * password.
 */
#include "core/password_hasher.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velto::relay {
namespace {

TEST(PasswordHasher, StoresAnArgon2idHashThatOnlyTheRightPasswordOpens) {
  const PasswordHasher hasher(PasswordHasher::interactive());
  const std::string password = "correct horse battery staple";
  const std::string hash = hasher.hash(password);
  // rfind with position 0 only matches at the start, so this checks for a prefix.
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0U) << hash;
  EXPECT_NE(hash.find("m=65536,t=2"), std::string::npos) << hash;  // at least the interactive limits
  EXPECT_EQ(hash.find(password), std::string::npos);
  EXPECT_EQ(hash.find("horse"), std::string::npos);
  EXPECT_NE(hasher.hash(password), hash);  // salted
  EXPECT_TRUE(PasswordHasher::verify(hash, password));
  // A password one character short must fail.
  EXPECT_FALSE(PasswordHasher::verify(hash, "correct horse battery stapl"));
  EXPECT_FALSE(PasswordHasher::verify(hash, ""));
  EXPECT_FALSE(PasswordHasher::verify("not a hash", password));
}

}  // namespace
}  // namespace velto::relay
