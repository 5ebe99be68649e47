#pragma once
// Timing of the benchmarks: how long a piece of work takes, and the median of several runs.

#include <algorithm>
#include <chrono>
#include <vector>

// The middle value; for an even count, the mean of the two middle values.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// How long `f` takes, in milliseconds.
template <class F>
double MillisOf(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
