// The interface's account keys against native libsodium, through the vectors both read
// (protocol/vectors/accountKeys.json): Argon2id's two halves, and the secret key sealed with
// XChaCha20-Poly1305 under the second half, bound to the public key.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstddef>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using nlohmann::json;

// The 64-byte Argon2id output is split in two: the first 32 bytes are the auth key and the last 32
// the wrapping key.
constexpr std::size_t kHalf = 32;

Bytes decode(const std::string& text) {
  // The buffer is sized as an upper bound on the decoded length; for example, 44 characters give
  // 33 + 3 = 36 bytes for a 32-byte key. With no ignore set, any stray character fails, and resize
  // trims to the length actually decoded.
  Bytes bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    throw std::invalid_argument("not standard Base64: " + text);
  }
  bytes.resize(length);
  return bytes;
}

Bytes member(const json& vector, const char* name) { return decode(vector.at(name).get<std::string>()); }

// Read once: the file does not change while the tests run.
const json& cases() {
  static const json all = [] {
    std::ifstream file(VELTO_ACCOUNT_KEY_VECTORS);
    return json::parse(file).at("cases");
  }();
  return all;
}

// Parameterised by the case's index, so that test names stay short.
class AccountKeys : public testing::TestWithParam<std::size_t> {
 protected:
  // sodium_init must succeed before any crypto call. If it fails, no test in the suite runs.
  static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }

  static const json& vector() { return cases().at(GetParam()); }
};

TEST_P(AccountKeys, ArgonTwoIdYieldsTheAuthKeyThenTheWrappingKey) {
  const json& vector = AccountKeys::vector();
  const auto password = vector.at("password").get<std::string>();
  const Bytes salt = member(vector, "salt");
  // crypto_pwhash takes no salt length and reads exactly crypto_pwhash_SALTBYTES bytes, so a
  // wrong-sized salt must stop the test here.
  ASSERT_EQ(salt.size(), crypto_pwhash_SALTBYTES);
  Bytes master(2 * kHalf);
  ASSERT_EQ(crypto_pwhash(master.data(), master.size(), password.data(), password.size(), salt.data(),
                          vector.at("opsLimit").get<unsigned long long>(),
                          vector.at("memLimit").get<std::size_t>(), crypto_pwhash_ALG_ARGON2ID13),
            0);
  EXPECT_EQ(Bytes(master.begin(), master.begin() + kHalf), member(vector, "authKey"));
  EXPECT_EQ(Bytes(master.begin() + kHalf, master.end()), member(vector, "wrapKey"));
}

TEST_P(AccountKeys, TheSecretKeyIsSealedUnderTheWrappingKeyBoundToThePublicKey) {
  const json& vector = AccountKeys::vector();
  const Bytes secret_key = member(vector, "secretKey");
  Bytes public_key(crypto_scalarmult_BYTES);
  // Deriving the public key from the secret key confirms that the vector's key pair belongs
  // together before it is used as additional data.
  ASSERT_EQ(crypto_scalarmult_base(public_key.data(), secret_key.data()), 0);
  ASSERT_EQ(public_key, member(vector, "publicKey"));
  const Bytes nonce = member(vector, "keyNonce");
  const Bytes key = member(vector, "wrapKey");
  ASSERT_EQ(nonce.size(), crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);

  // The output is the plaintext length plus the Poly1305 tag. The public key is passed as
  // additional data and the secret nonce is unused (nullptr).
  Bytes sealed(secret_key.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
  unsigned long long sealed_length = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data(), &sealed_length, secret_key.data(),
                                             secret_key.size(), public_key.data(), public_key.size(), nullptr,
                                             nonce.data(), key.data());
  EXPECT_EQ(sealed, member(vector, "encryptedPrivateKey"));

  // Another public key as the additional data: the same box does not open.
  Bytes other_key = public_key;
  // Flipping one bit of the additional data must make authentication fail, so decrypt returns
  // nonzero.
  other_key.front() ^= 1U;
  Bytes opened(secret_key.size());
  EXPECT_NE(crypto_aead_xchacha20poly1305_ietf_decrypt(opened.data(), nullptr, nullptr, sealed.data(),
                                                       sealed.size(), other_key.data(), other_key.size(),
                                                       nonce.data(), key.data()),
            0);
}

// cases() is called when the suite is registered, so the file is read before any test runs. One
// test instance is made per case index, from 0 up to size − 1.
INSTANTIATE_TEST_SUITE_P(SharedVectors, AccountKeys, testing::Range<std::size_t>(0, cases().size()));

}  // namespace
