// Crypto.h over Portable.h, for the browser build (no OpenSSL there; the browser's own crypto has
// no ECB mode). Same results and messages as the OpenSSL back-end.
#include "platform/crypto/Crypto.h"

#include "platform/crypto/Portable.h"

namespace Engine::Crypto {

bool validAesKeyLength(std::size_t length) { return length == 16 || length == 24 || length == 32; }

EncryptResult aesEcbEncrypt(std::span<const std::uint8_t> plain, std::span<const std::uint8_t> key) {
    EncryptResult r;
    Portable::Aes aes;
    if (!aes.setKey(key)) {
        r.error = "Invalid AES key length " + std::to_string(key.size()) + " (16, 24 or 32 bytes)";
        return r;
    }
    const std::size_t whole = plain.size() / 16 * 16;
    const std::uint8_t pad = static_cast<std::uint8_t>(16 - plain.size() % 16);
    r.data.resize(whole + 16);
    for (std::size_t at = 0; at < whole; at += 16) aes.encryptBlock(plain.data() + at, r.data.data() + at);
    std::uint8_t last[16];
    for (std::size_t i = 0; i < 16; ++i) last[i] = whole + i < plain.size() ? plain[whole + i] : pad;
    aes.encryptBlock(last, r.data.data() + whole);
    r.ok = true;
    return r;
}

Bytes aesEcbDecrypt(std::span<const std::uint8_t> cipherText, std::span<const std::uint8_t> key) {
    Portable::Aes aes;
    if (!aes.setKey(key) || cipherText.empty() || cipherText.size() % 16 != 0) return {};
    Bytes plain(cipherText.size());
    for (std::size_t at = 0; at < cipherText.size(); at += 16) aes.decryptBlock(cipherText.data() + at, plain.data() + at);
    const std::uint8_t pad = plain.back();
    if (pad == 0 || pad > 16) return {};
    for (std::size_t i = plain.size() - pad; i < plain.size(); ++i)
        if (plain[i] != pad) return {};
    plain.resize(plain.size() - pad);
    return plain;
}

std::string md5Hex(std::span<const std::uint8_t> data) {
    Portable::Md5 md5;
    md5.update(data);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (std::uint8_t b : md5.finish()) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::string md5Hex(std::string_view text) { return md5Hex(asBytes(text)); }

}  // namespace Engine::Crypto
