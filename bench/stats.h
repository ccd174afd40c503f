// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <vector>

namespace bench {

// The sample at fraction `p` (0.99: the 99th percentile) of the sorted samples; 0 for none.
inline double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, std::size_t(double(samples.size()) * p))];
}

// The upper middle sample.
inline double median(std::vector<double> samples)
{
    return percentile(std::move(samples), 0.5);
}

} // namespace bench
