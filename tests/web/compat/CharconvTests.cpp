// The browser build's floating-point to_chars / from_chars against the desktop's library: the same
// characters out, the same values, stops and errors in, for chosen values and random bit patterns.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "platform/web/compat/charconv"

namespace {

namespace compat = std::ardentix_charconv;

// Gives the reference text. to_chars writes no terminating zero, so the string is cut at the
// returned pointer. The shortest form of a double needs at most 24 characters, as in
// -1.7976931348623157e+308, so 128 leaves ample room.
template <class F>
std::string desktopText(F value) {
    char buffer[128];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    EXPECT_EQ(r.ec, std::errc{});
    return std::string(buffer, r.ptr);
}

// Mirrors desktopText step for step, so a difference between the two strings can come only from
// the conversion itself.
template <class F>
std::string compatText(F value) {
    char buffer[128];
    const auto r = compat::shortest(buffer, buffer + sizeof buffer, value);
    EXPECT_EQ(r.ec, std::errc{});
    return std::string(buffer, r.ptr);
}

// Comparing bits tells -0.0 from 0.0, which compare equal as numbers. bit_cast needs types of
// equal size, so the branch is chosen at compile time and the other one is never instantiated.
template <class F>
auto bitsOf(F value) {
    if constexpr (sizeof(F) == 4) return std::bit_cast<std::uint32_t>(value);
    else return std::bit_cast<std::uint64_t>(value);
}

// Writes `value` both ways, reads the text back both ways: the same text, the same bits.
template <class F>
void expectSame(F value) {
    const std::string want = desktopText(value);
    const std::string got = compatText(value);
    ASSERT_EQ(got, want) << "writing bits " << std::hex << bitsOf(value);
    F back{};
    const auto r = compat::parse(got.data(), got.data() + got.size(), back);
    ASSERT_EQ(r.ec, std::errc{}) << got;
    // The whole text must be consumed; a parser that stopped early could otherwise still return
    // the right value by chance.
    ASSERT_EQ(r.ptr, got.data() + got.size()) << got;
    // The text of a NaN need not carry its full bit pattern, so being a NaN is enough here.
    if (std::isnan(value)) EXPECT_TRUE(std::isnan(back)) << got;
    else ASSERT_EQ(bitsOf(back), bitsOf(value)) << "reading " << got;
}

TEST(CharconvCompat, WritesChosenValuesAsTheDesktopLibraryAndReadsThemBack) {
    // Some literals are not representable and check rounding to a neighbour: 9007199254740993 is
    // 2^53 + 1 and becomes 9007199254740992. Others sit at the edges of the range, such as the
    // smallest subnormal and the largest finite value.
    const double doubles[] = {0.0, -0.0, 1.0, -1.0, 0.1, 0.2, 0.30000000000000004, 1.0 / 3.0, 2.0 / 3.0, 100.0,
                              123.456, 1e-5, 1e-7, 1234567.0, 1e15, 9007199254740992.0, 9007199254740993.0, 1e16,
                              12345678901234567.0, 123456789012345678.0, 1e21, 1e22, 1e23, 1.7976931348623157e308,
                              std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                              std::numeric_limits<double>::lowest(), 2.2250738585072009e-308, 4.35, 0.5, 5e-310,
                              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
    for (double d : doubles) expectSame(d);
    const float floats[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 0.2f, 1.0f / 3.0f, 100.0f, 123.456f, 1e-5f, 1e-7f,
                            16777216.0f, 16777217.0f, 33554436.0f, 1e10f, 1e16f, 1.5e17f, 1e21f, 1e22f, 3.4e38f,
                            std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::lowest(), 0.35f,
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (float f : floats) expectSame(f);
}

TEST(CharconvCompat, WritesRandomBitPatternsAsTheDesktopLibrary) {
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937_64 random(20261225);
    for (int i = 0; i < 60000; ++i) {
        const double d = std::bit_cast<double>(random());
        // Infinities and NaNs are skipped here; the chosen values above cover them.
        if (std::isfinite(d)) expectSame(d);
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (std::isfinite(f)) expectSame(f);
        // A failed ASSERT returns only from expectSame, so without this check one fault could be
        // reported thousands of times.
        if (::testing::Test::HasFatalFailure()) return;
    }
    // Short decimals, as settings and scenes hold them.
    for (int i = -20000; i <= 20000; i += 7) {
        expectSame(i / 1000.0);
        // The cast comes first so that the division is done in single precision.
        expectSame(static_cast<float>(i) / 100.0f);
    }
}

TEST(CharconvCompat, ReportsATooSmallBufferAsTheDesktopLibrary) {
    for (double d : {1.0 / 3.0, 1e300, -0.5}) {
        const std::string text = desktopText(d);
        // One character too few: -0.5 needs four, so it gets three.
        std::string buffer(text.size() - 1, '#');
        const auto want = std::to_chars(buffer.data(), buffer.data() + buffer.size(), d);
        // Writes into the same buffer as the call above, which makes the two end pointers
        // comparable.
        const auto got = compat::shortest(buffer.data(), buffer.data() + buffer.size(), d);
        EXPECT_EQ(got.ec, want.ec) << text;
        EXPECT_EQ(got.ptr, want.ptr) << text;
        // A buffer of exactly the right length must be enough, so no spare byte may be demanded.
        std::string exact(text.size(), '#');
        EXPECT_EQ(compat::shortest(exact.data(), exact.data() + exact.size(), d).ec, std::errc{}) << text;
        EXPECT_EQ(exact, text);
    }
}

// Reading: the same value, the same stop and the same error as the desktop library; on an error
// the value is left as it was.
template <class F>
void expectSameRead(std::string_view text) {
    // Both start from the same value, which no failed read may change. For "abc" both must still
    // hold 7 and stop at offset 0.
    F want = F(7), got = F(7);
    const auto w = std::from_chars(text.data(), text.data() + text.size(), want);
    const auto g = compat::parse(text.data(), text.data() + text.size(), got);
    EXPECT_EQ(g.ec, w.ec) << "'" << text << "'";
    EXPECT_EQ(g.ptr - text.data(), w.ptr - text.data()) << "'" << text << "'";
    if (std::isnan(want)) EXPECT_TRUE(std::isnan(got)) << "'" << text << "'";
    else EXPECT_EQ(bitsOf(got), bitsOf(want)) << "'" << text << "'";
}

TEST(CharconvCompat, ReadsAsTheDesktopLibraryIncludingWhatItRefuses) {
    // Many entries are read only in part: "12,5" gives 12 and stops at the comma, "1e" gives 1 and
    // stops before the e, and "0x10" gives 0 and stops at the x. A leading plus or space is
    // refused. The last entry is one number split over several literals, lying half a step above
    // the largest double, right where rounding turns into overflow.
    const char* const texts[] = {
        "0", "-0", "1", "-1.5", "0.1", ".5", "5.", "1e5", "1E5", "1e+5", "1e-5", "1.5abc", "12,5", "1e", "1e+",
        "0x10", "-0x1p3", "inf", "-inf", "INF", "infinity", "infinit", "nan", "-nan", "NaN", "nan(123)",
        "1e400", "-1e400", "1e-400", "4.9e-324", "2.4e-324", "1.401298464324817e-45", "3.4028235e38", "3.5e38",
        "", "-", "+1", " 1", "abc", ".", "-.", "e5", "123456789012345678901234567890",
        "0.000000000000000000000000000000000000000000001", "179769313486231580793728971405303415079934132710037"
        "826936173778980444968292764750946649017977587207096330286416692887910946555547851940402630657488671505820"
        "681908902000708383676273854845817711531764475730270069855571366959622842914819860834936475292719074168444"
        "365510704342711559699508093042880177904174497792"};
    for (const char* t : texts) {
        // The type decides the outcome for some texts: 3.5e38 is an ordinary double but too large
        // for a float.
        expectSameRead<double>(t);
        expectSameRead<float>(t);
    }
}

}  // namespace
