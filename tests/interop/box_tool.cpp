// velto-box-tool: seals or opens one crypto_box with native libsodium, so the interface's boxes can
// be checked against it. Reads one JSON request on standard input, writes one JSON result:
//   {"op":"seal","message":M,"nonce":N,"publicKey":P,"secretKey":S} -> {"ciphertext":C}
//   {"op":"open","ciphertext":C,"nonce":N,"publicKey":P,"secretKey":S} -> {"message":M}
//                                                                 or {"error":"Decryption failed"}
// All values are standard padded Base64. A malformed request ends with status 2 and a line on stderr.
#include <sodium.h>

#include <cstddef>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using nlohmann::json;

Bytes decode(const std::string& text, const char* name) {
  Bytes bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    throw std::invalid_argument(std::string(name) + " is not standard Base64");
  }
  bytes.resize(length);
  return bytes;
}

std::string encode(const Bytes& bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the terminating NUL
  return text;
}

// The Base64 member `name` of the request, which must decode to `size` bytes unless `size` is 0.
Bytes member(const json& request, const char* name, std::size_t size = 0) {
  Bytes bytes = decode(request.at(name).get<std::string>(), name);
  if (size != 0 && bytes.size() != size) {
    throw std::invalid_argument(std::string(name) + " must be " + std::to_string(size) + " bytes");
  }
  return bytes;
}

json seal(const json& request) {
  const Bytes message = member(request, "message");
  const Bytes nonce = member(request, "nonce", crypto_box_NONCEBYTES);
  const Bytes public_key = member(request, "publicKey", crypto_box_PUBLICKEYBYTES);
  const Bytes secret_key = member(request, "secretKey", crypto_box_SECRETKEYBYTES);
  Bytes box(message.size() + crypto_box_MACBYTES);
  if (crypto_box_easy(box.data(), message.data(), message.size(), nonce.data(), public_key.data(),
                      secret_key.data()) != 0) {
    throw std::invalid_argument("crypto_box_easy refused the keys");
  }
  return {{"ciphertext", encode(box)}};
}

json open(const json& request) {
  const Bytes box = member(request, "ciphertext");
  const Bytes nonce = member(request, "nonce", crypto_box_NONCEBYTES);
  const Bytes public_key = member(request, "publicKey", crypto_box_PUBLICKEYBYTES);
  const Bytes secret_key = member(request, "secretKey", crypto_box_SECRETKEYBYTES);
  if (box.size() < crypto_box_MACBYTES) return {{"error", "Decryption failed"}};
  Bytes message(box.size() - crypto_box_MACBYTES);
  if (crypto_box_open_easy(message.data(), box.data(), box.size(), nonce.data(), public_key.data(),
                           secret_key.data()) != 0) {
    return {{"error", "Decryption failed"}};
  }
  return {{"message", encode(message)}};
}

}  // namespace

int main() {
  if (sodium_init() < 0) {
    std::cerr << "velto-box-tool: libsodium did not initialise\n";
    return 1;
  }
  try {
    const json request = json::parse(std::cin);
    const auto op = request.at("op").get<std::string>();
    if (op != "seal" && op != "open") throw std::invalid_argument("unknown op: " + op);
    std::cout << (op == "seal" ? seal(request) : open(request)).dump() << '\n';
    return 0;
  } catch (const std::exception& failure) {
    std::cerr << "velto-box-tool: " << failure.what() << '\n';
    return 2;
  }
}
