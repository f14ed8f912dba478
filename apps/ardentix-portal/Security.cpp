#include "ardentix-portal/Security.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace Ardentix::Portal::Security {

namespace {

std::string toHex(const unsigned char* data, std::size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 0xF];
    }
    return out;
}

std::string pbkdf2(const std::string& password, const std::string& salt, int iterations) {
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                          int(salt.size()), iterations, EVP_sha256(), sizeof out, out) != 1)
        return {};
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

}  // namespace

std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), int(bytes)) != 1) return {};
    return toHex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

std::string sha256Hex(const std::string& text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return toHex(digest, sizeof digest);
}

PasswordHash hashPassword(const std::string& password, int iterations) {
    PasswordHash result;
    result.salt.assign(16, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(result.salt.data()), int(result.salt.size())) != 1) return {};
    result.iterations = iterations;
    result.hash = pbkdf2(password, result.salt, iterations);
    return result;
}

bool verifyPassword(const std::string& password, const PasswordHash& stored) {
    if (stored.hash.empty() || stored.iterations <= 0) return false;
    const std::string computed = pbkdf2(password, stored.salt, stored.iterations);
    return computed.size() == stored.hash.size() && CRYPTO_memcmp(computed.data(), stored.hash.data(), computed.size()) == 0;
}

bool constantTimeEquals(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace Ardentix::Portal::Security
