// The sampled kill tables: a run killed (HOST_KILL_AT_CHANGE) at changes
// drawn from the whole of a clean run's, then run again.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

// One change of each of `stretches` equal stretches of a run's `changes`
// (counted from 1), drawn with a fixed seed.
inline std::vector<long long> SampledChanges(long long changes, int stretches) {
    std::mt19937_64 draw(20261214);
    std::vector<long long> points;
    for (int i = 0; i < stretches; ++i) {
        const long long from = 1 + changes * i / stretches, to = changes * (i + 1) / stretches;
        points.push_back(std::uniform_int_distribution<long long>(from, std::max(from, to))(draw));
    }
    return points;
}

// The changes row `row` of a table of `rows` kills at: every rows-th sample
// from the row's own on, so that each row kills the run from its start to
// its end, and any few rows are a sample of the whole run.
inline std::vector<long long> RowOfSamples(const std::vector<long long>& samples, int row, int rows) {
    std::vector<long long> points;
    for (size_t i = static_cast<size_t>(row); i < samples.size(); i += static_cast<size_t>(rows))
        points.push_back(samples[i]);
    return points;
}

// How many rows of a table of `rows` this build runs: every one in the plain
// build; in the sanitizer build, where a run of Setup costs five to ten
// times as much, the first `sanitized`.
constexpr int RowsRun(int rows, [[maybe_unused]] int sanitized) {
#ifdef SANITIZED_BUILD
    return std::min(rows, sanitized);
#else
    return rows;
#endif
}

// The name of row `row` (from 0) of `rows`: "Row1Of40".
inline std::string RowName(int row, int rows) {
    return "Row" + std::to_string(row + 1) + "Of" + std::to_string(rows);
}

}  // namespace testsupport
