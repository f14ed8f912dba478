#pragma once
// "prefix" + number, built by appending: GCC 12 misreads a short literal + temporary string as an
// overlapping copy (-Wrestrict) once it is inlined into a loop.
#include <string>
#include <string_view>

namespace TestSupport {

inline std::string numbered(std::string_view prefix, long long n) {
    std::string out(prefix);
    out += std::to_string(n);
    return out;
}

}  // namespace TestSupport
