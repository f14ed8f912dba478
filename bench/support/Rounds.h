#pragma once
// Times measured round by round, our side and the reference alternating. On a shared machine the
// load drifts between rounds; within a round both sides ran seconds apart, so the median of the
// rounds' ratios is the figure that load disturbs least (the best times are printed beside it).
#include <algorithm>
#include <cstddef>
#include <vector>

namespace BenchSupport {

inline double best(const std::vector<double>& times) {
    return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end());
}

// The median over the rounds of a[i] / b[i].
inline double medianRatio(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (b[i] > 0) ratios.push_back(a[i] / b[i]);
    if (ratios.empty()) return 0.0;
    std::sort(ratios.begin(), ratios.end());
    const std::size_t n = ratios.size();
    return n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
}

}  // namespace BenchSupport
