#include "platform/crypto/Portable.h"

#include <cmath>
#include <cstring>

namespace Engine::Crypto::Portable {

namespace {

// --- AES tables, computed once: the S-box from the multiplicative inverse and the affine map,
// and the round tables that fold SubBytes, ShiftRows and (Inv)MixColumns into look-ups. ---

std::uint8_t mul(std::uint8_t a, std::uint8_t b) {
    std::uint8_t r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
        b >>= 1;
    }
    return r;
}

std::uint8_t rotl8(std::uint8_t x, int s) { return static_cast<std::uint8_t>((x << s) | (x >> (8 - s))); }
// s in [0, 32): the mask keeps the left shift below the type's width when s is 0.
std::uint32_t ror32(std::uint32_t x, int s) { return (x >> s) | (x << ((32 - s) & 31)); }

struct Tables {
    std::uint8_t sbox[256];
    std::uint8_t inv[256];
    std::uint32_t te[4][256];
    std::uint32_t td[4][256];

    Tables() {
        // Walk the field with generator 3: p runs over 3^k, q over its inverse 3^-k.
        std::uint8_t p = 1, q = 1;
        do {
            p = static_cast<std::uint8_t>(p ^ (p << 1) ^ ((p & 0x80) ? 0x1B : 0));
            q = static_cast<std::uint8_t>(q ^ (q << 1));
            q = static_cast<std::uint8_t>(q ^ (q << 2));
            q = static_cast<std::uint8_t>(q ^ (q << 4));
            if (q & 0x80) q ^= 0x09;
            sbox[p] = static_cast<std::uint8_t>(q ^ rotl8(q, 1) ^ rotl8(q, 2) ^ rotl8(q, 3) ^ rotl8(q, 4) ^ 0x63);
        } while (p != 1);
        sbox[0] = 0x63;
        for (int i = 0; i < 256; ++i) inv[sbox[i]] = static_cast<std::uint8_t>(i);
        for (int i = 0; i < 256; ++i) {
            const std::uint8_t s = sbox[i], v = inv[i];
            const std::uint32_t e = (std::uint32_t(mul(s, 2)) << 24) | (std::uint32_t(s) << 16) | (std::uint32_t(s) << 8) | mul(s, 3);
            const std::uint32_t d = (std::uint32_t(mul(v, 14)) << 24) | (std::uint32_t(mul(v, 9)) << 16) |
                                    (std::uint32_t(mul(v, 13)) << 8) | mul(v, 11);
            for (int k = 0; k < 4; ++k) {
                te[k][i] = ror32(e, 8 * k);
                td[k][i] = ror32(d, 8 * k);
            }
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

std::uint32_t load32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
void store32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

}  // namespace

bool Aes::setKey(std::span<const std::uint8_t> key) {
    const int nk = static_cast<int>(key.size() / 4);
    if (key.size() != 16 && key.size() != 24 && key.size() != 32) return false;
    const Tables& t = tables();
    rounds_ = nk + 6;
    const int words = 4 * (rounds_ + 1);
    std::uint32_t* w = encKeys_.data();
    for (int i = 0; i < nk; ++i) w[i] = load32(key.data() + 4 * i);
    auto subWord = [&](std::uint32_t x) {
        return (std::uint32_t(t.sbox[x >> 24]) << 24) | (std::uint32_t(t.sbox[(x >> 16) & 0xFF]) << 16) |
               (std::uint32_t(t.sbox[(x >> 8) & 0xFF]) << 8) | t.sbox[x & 0xFF];
    };
    std::uint8_t rcon = 1;
    for (int i = nk; i < words; ++i) {
        std::uint32_t temp = w[i - 1];
        if (i % nk == 0) {
            temp = subWord((temp << 8) | (temp >> 24)) ^ (std::uint32_t(rcon) << 24);
            rcon = mul(rcon, 2);
        } else if (nk > 6 && i % nk == 4) {
            temp = subWord(temp);
        }
        w[i] = w[i - nk] ^ temp;
    }
    // The equivalent inverse cipher: round keys in reverse order, InvMixColumns on the inner ones.
    std::uint32_t* d = decKeys_.data();
    for (int r = 0; r <= rounds_; ++r)
        for (int c = 0; c < 4; ++c) {
            const std::uint32_t k = w[4 * (rounds_ - r) + c];
            d[4 * r + c] = (r == 0 || r == rounds_)
                               ? k
                               : t.td[0][t.sbox[k >> 24]] ^ t.td[1][t.sbox[(k >> 16) & 0xFF]] ^
                                     t.td[2][t.sbox[(k >> 8) & 0xFF]] ^ t.td[3][t.sbox[k & 0xFF]];
        }
    return true;
}

void Aes::encryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
    const Tables& t = tables();
    const std::uint32_t* rk = encKeys_.data();
    std::uint32_t s0 = load32(in) ^ rk[0], s1 = load32(in + 4) ^ rk[1], s2 = load32(in + 8) ^ rk[2],
                  s3 = load32(in + 12) ^ rk[3];
    for (int r = 1; r < rounds_; ++r) {
        rk += 4;
        const std::uint32_t t0 = t.te[0][s0 >> 24] ^ t.te[1][(s1 >> 16) & 0xFF] ^ t.te[2][(s2 >> 8) & 0xFF] ^ t.te[3][s3 & 0xFF] ^ rk[0];
        const std::uint32_t t1 = t.te[0][s1 >> 24] ^ t.te[1][(s2 >> 16) & 0xFF] ^ t.te[2][(s3 >> 8) & 0xFF] ^ t.te[3][s0 & 0xFF] ^ rk[1];
        const std::uint32_t t2 = t.te[0][s2 >> 24] ^ t.te[1][(s3 >> 16) & 0xFF] ^ t.te[2][(s0 >> 8) & 0xFF] ^ t.te[3][s1 & 0xFF] ^ rk[2];
        const std::uint32_t t3 = t.te[0][s3 >> 24] ^ t.te[1][(s0 >> 16) & 0xFF] ^ t.te[2][(s1 >> 8) & 0xFF] ^ t.te[3][s2 & 0xFF] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    auto last = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t k) {
        return ((std::uint32_t(t.sbox[a >> 24]) << 24) | (std::uint32_t(t.sbox[(b >> 16) & 0xFF]) << 16) |
                (std::uint32_t(t.sbox[(c >> 8) & 0xFF]) << 8) | t.sbox[d & 0xFF]) ^ k;
    };
    const std::uint32_t o0 = last(s0, s1, s2, s3, rk[0]), o1 = last(s1, s2, s3, s0, rk[1]),
                        o2 = last(s2, s3, s0, s1, rk[2]), o3 = last(s3, s0, s1, s2, rk[3]);
    store32(out, o0);
    store32(out + 4, o1);
    store32(out + 8, o2);
    store32(out + 12, o3);
}

void Aes::decryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
    const Tables& t = tables();
    const std::uint32_t* rk = decKeys_.data();
    std::uint32_t s0 = load32(in) ^ rk[0], s1 = load32(in + 4) ^ rk[1], s2 = load32(in + 8) ^ rk[2],
                  s3 = load32(in + 12) ^ rk[3];
    for (int r = 1; r < rounds_; ++r) {
        rk += 4;
        const std::uint32_t t0 = t.td[0][s0 >> 24] ^ t.td[1][(s3 >> 16) & 0xFF] ^ t.td[2][(s2 >> 8) & 0xFF] ^ t.td[3][s1 & 0xFF] ^ rk[0];
        const std::uint32_t t1 = t.td[0][s1 >> 24] ^ t.td[1][(s0 >> 16) & 0xFF] ^ t.td[2][(s3 >> 8) & 0xFF] ^ t.td[3][s2 & 0xFF] ^ rk[1];
        const std::uint32_t t2 = t.td[0][s2 >> 24] ^ t.td[1][(s1 >> 16) & 0xFF] ^ t.td[2][(s0 >> 8) & 0xFF] ^ t.td[3][s3 & 0xFF] ^ rk[2];
        const std::uint32_t t3 = t.td[0][s3 >> 24] ^ t.td[1][(s2 >> 16) & 0xFF] ^ t.td[2][(s1 >> 8) & 0xFF] ^ t.td[3][s0 & 0xFF] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    auto last = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t k) {
        return ((std::uint32_t(t.inv[a >> 24]) << 24) | (std::uint32_t(t.inv[(b >> 16) & 0xFF]) << 16) |
                (std::uint32_t(t.inv[(c >> 8) & 0xFF]) << 8) | t.inv[d & 0xFF]) ^ k;
    };
    const std::uint32_t o0 = last(s0, s3, s2, s1, rk[0]), o1 = last(s1, s0, s3, s2, rk[1]),
                        o2 = last(s2, s1, s0, s3, rk[2]), o3 = last(s3, s2, s1, s0, rk[3]);
    store32(out, o0);
    store32(out + 4, o1);
    store32(out + 8, o2);
    store32(out + 12, o3);
}

// --- MD5 ---

namespace {
struct Md5Constants {
    std::uint32_t k[64];
    Md5Constants() {
        for (int i = 0; i < 64; ++i) k[i] = static_cast<std::uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
    }
};
const Md5Constants& md5Constants() {
    static const Md5Constants c;
    return c;
}
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
std::uint32_t rotl32(std::uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }
}  // namespace

Md5::Md5() : state_{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u} {}

void Md5::block(const std::uint8_t* p) {
    const std::uint32_t* k = md5Constants().k;
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = std::uint32_t(p[4 * i]) | (std::uint32_t(p[4 * i + 1]) << 8) | (std::uint32_t(p[4 * i + 2]) << 16) |
               (std::uint32_t(p[4 * i + 3]) << 24);
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const std::uint32_t next = d;
        d = c;
        c = b;
        b = b + rotl32(a + f + k[i] + m[g], kShift[i]);
        a = next;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5::update(std::span<const std::uint8_t> data) {
    const std::uint8_t* p = data.data();
    std::size_t n = data.size();
    length_ += n;
    if (buffered_) {
        const std::size_t take = std::min(n, 64 - buffered_);
        std::memcpy(buffer_.data() + buffered_, p, take);
        buffered_ += take;
        p += take;
        n -= take;
        if (buffered_ < 64) return;
        block(buffer_.data());
        buffered_ = 0;
    }
    for (; n >= 64; p += 64, n -= 64) block(p);
    if (n) std::memcpy(buffer_.data(), p, n);
    buffered_ = n;
}

std::array<std::uint8_t, 16> Md5::finish() {
    const std::uint64_t bits = length_ * 8;
    const std::uint8_t one = 0x80;
    update({&one, 1});
    const std::uint8_t zero = 0;
    while (buffered_ != 56) update({&zero, 1});
    std::uint8_t tail[8];
    for (int i = 0; i < 8; ++i) tail[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    update({tail, 8});
    std::array<std::uint8_t, 16> out{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (8 * j));
    return out;
}

}  // namespace Engine::Crypto::Portable
