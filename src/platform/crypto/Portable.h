#pragma once
// AES (FIPS-197) and MD5 (RFC 1321) in plain C++, for builds without OpenSSL (the browser build's
// Crypto.h back-end). The desktop uses OpenSSL; the tests hold this against it and the standards'
// vectors.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace Engine::Crypto::Portable {

class Aes {
public:
    // False for a key that is not 16, 24 or 32 bytes long.
    bool setKey(std::span<const std::uint8_t> key);
    // One 16-byte block; `in` and `out` may be the same.
    void encryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
    void decryptBlock(const std::uint8_t* in, std::uint8_t* out) const;

private:
    int rounds_ = 0;
    std::array<std::uint32_t, 60> encKeys_{};
    std::array<std::uint32_t, 60> decKeys_{};
};

class Md5 {
public:
    Md5();
    void update(std::span<const std::uint8_t> data);
    std::array<std::uint8_t, 16> finish();

private:
    void block(const std::uint8_t* p);
    std::array<std::uint32_t, 4> state_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace Engine::Crypto::Portable
