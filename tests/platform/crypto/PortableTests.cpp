// The browser build's AES and MD5 (Portable.h behind Crypto.h): the standards' vectors, and the same
// bytes as OpenSSL for every key size over lengths around the block size. This file and
// CryptoTests.cpp run against that back-end in ardentix_platform_crypto_portable_tests.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "platform/crypto/Crypto.h"

namespace Crypto = Engine::Crypto;

namespace {

Crypto::Bytes hex(const std::string& text) {
    Crypto::Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

Crypto::Bytes opensslEncrypt(const Crypto::Bytes& plain, const Crypto::Bytes& key) {
    const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_ecb() : key.size() == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Crypto::Bytes out(plain.size() + 16);
    int n = 0, m = 0;
    EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), nullptr);
    EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(n + m));
    return out;
}

TEST(PortableAes, Fips197VectorsForEveryKeySize) {
    // Appendix C: plaintext 00112233..ff under the keys 000102.. of 128, 192 and 256 bits.
    const Crypto::Bytes plain = hex("00112233445566778899aabbccddeeff");
    const struct {
        std::size_t keyLength;
        const char* cipher;
    } cases[] = {{16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
                 {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
                 {32, "8ea2b7ca516745bfeafc49904b496089"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyLength);
        Crypto::Bytes key(c.keyLength);
        for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
        auto enc = Crypto::aesEcbEncrypt(plain, key);
        ASSERT_TRUE(enc.ok);
        ASSERT_EQ(enc.data.size(), 32u);
        EXPECT_EQ(Crypto::Bytes(enc.data.begin(), enc.data.begin() + 16), hex(c.cipher));
        EXPECT_EQ(Crypto::aesEcbDecrypt(enc.data, key), plain);
    }
}

TEST(PortableAes, SameBytesAsOpenSsl) {
    std::mt19937 random(7);
    for (std::size_t keyLength : {16u, 24u, 32u}) {
        for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 255u, 4096u, 100003u}) {
            SCOPED_TRACE(std::to_string(keyLength) + "/" + std::to_string(length));
            Crypto::Bytes key(keyLength), plain(length);
            for (auto& b : key) b = static_cast<std::uint8_t>(random());
            for (auto& b : plain) b = static_cast<std::uint8_t>(random());
            auto enc = Crypto::aesEcbEncrypt(plain, key);
            ASSERT_TRUE(enc.ok);
            EXPECT_EQ(enc.data, opensslEncrypt(plain, key));
            EXPECT_EQ(Crypto::aesEcbDecrypt(enc.data, key), plain);
        }
    }
}

TEST(PortableAes, BadPaddingIsRefused) {
    Crypto::Bytes key(16, 3);
    for (std::uint8_t last : {0, 17, 200}) {
        // A block whose plain text ends in an impossible pad byte, and one whose pad bytes disagree.
        Crypto::Bytes plain(16, 5);
        plain[15] = last;
        auto enc = Crypto::aesEcbEncrypt(plain, key);
        Crypto::Bytes block(enc.data.begin(), enc.data.begin() + 16);
        EXPECT_TRUE(Crypto::aesEcbDecrypt(block, key).empty()) << int(last);
    }
    Crypto::Bytes plain(16, 5);
    plain[15] = 3;
    plain[14] = 3;  // plain[13] is 5: two of three pad bytes
    auto enc = Crypto::aesEcbEncrypt(plain, key);
    EXPECT_TRUE(Crypto::aesEcbDecrypt(Crypto::Bytes(enc.data.begin(), enc.data.begin() + 16), key).empty());
}

TEST(PortableMd5, Rfc1321Suite) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : cases) EXPECT_EQ(Crypto::md5Hex(text), digest) << text;
}

TEST(PortableMd5, SameAsOpenSslAroundTheBlockSize) {
    std::mt19937 random(11);
    for (std::size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 1000u, 65537u}) {
        Crypto::Bytes data(length);
        for (auto& b : data) b = static_cast<std::uint8_t>(random());
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_Digest(data.data(), data.size(), digest, &n, EVP_md5(), nullptr);
        std::string expected;
        static const char digits[] = "0123456789abcdef";
        for (unsigned i = 0; i < n; ++i) expected += {digits[digest[i] >> 4], digits[digest[i] & 15]};
        EXPECT_EQ(Crypto::md5Hex(data), expected) << length;
    }
}

}  // namespace
