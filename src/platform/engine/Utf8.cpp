/*
 * Walks text one UTF-8 sequence at a time. sequenceAt judges the bytes at an index and reports
 * either a length to accept or a count of bad bytes to skip, and the other functions advance by
 * that result. sanitize checks validity first and rebuilds the text when that check fails; excerpt
 * runs on sanitised text, so its cut falls between whole characters.
 */
#include "platform/engine/Utf8.h"

#include <algorithm>

namespace Engine::Utf8 {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `i`, or 0 when the bytes there are ill-formed; `bad` then
// receives how many bytes make up the maximal ill-formed subsequence (at least 1).
std::size_t sequenceAt(std::string_view s, std::size_t i, std::size_t& bad) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    bad = 1;
    if (c < 0x80) return 1;
    std::size_t length = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 could begin just overlong forms, so they end in the last branch with stray
    // continuation bytes and F5 to FF.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= s.size()) {
            // Bytes before k were acceptable and are skipped as one unit: E2 82 followed by 'A'
            // gives bad = 2, and 'A' is read afresh.
            bad = k;
            return 0;
        }
        const unsigned char b = byte(i + k);
        const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
        if (!ok) {
            bad = k;
            return 0;
        }
    }
    return length;
}
}  // namespace

bool isValid(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t bad = 0;
        const std::size_t n = sequenceAt(text, i, bad);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string sanitize(std::string_view text) {
    if (isValid(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        std::size_t bad = 0;
        const std::size_t n = sequenceAt(text, i, bad);
        if (n == 0) {
            out += kReplacement;
            i += bad;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string excerpt(std::string_view text, std::size_t maxBytes) {
    const std::string clean = sanitize(text);
    std::string out;
    out.reserve(std::min(clean.size(), maxBytes) + 24);
    std::size_t i = 0;
    while (i < clean.size()) {
        std::size_t bad = 0;
        const std::size_t n = sequenceAt(clean, i, bad);
        // The limit counts sanitised bytes without the suffix; a three-byte character does not fit
        // when maxBytes is 2.
        if (out.size() + n > maxBytes) break;
        const unsigned char c = static_cast<unsigned char>(clean[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            out += ' ';
        } else {
            out.append(clean, i, n);
        }
        i += n;
    }
    // N is the size of the text as passed in, before replacements changed its length.
    if (i < clean.size()) out += " ... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace Engine::Utf8
