/*
 * Picks one gray threshold from a 256-level histogram by averaging the best split under four
 * objectives. They are the least weighted within-class variance, a weighted log of count over
 * spread, the summed class entropy, and the balance of the two classes' squared distances from the
 * split. Class 1 holds the levels up to t and class 2 the levels above it.
 */
#include "nvimage/GlobalThreshold.h"

#include <cmath>
#include <cstdlib>
#include <limits>

// Every class statistic is taken from running sums over the levels, so one
// pass over the 256 levels evaluates all four objectives for every candidate.
int ThresholdFromHistogram(const std::int64_t p[256]) {
  int gmin = -1;
  int gmax = -1;
  std::int64_t total = 0;
  std::int64_t totalSum = 0;
  std::int64_t totalSq = 0;
  double totalPlnP = 0.0;
  for (int k = 0; k < 256; ++k) {
    if (p[k] <= 0) continue;
    if (gmin < 0) gmin = k;
    gmax = k;
    total += p[k];
    totalSum += p[k] * k;
    totalSq += p[k] * k * k;
    totalPlnP += static_cast<double>(p[k]) * std::log(static_cast<double>(p[k]));
  }
  // An empty histogram gives -1; a single occupied level gives the level below it, or 0 for level
  // 0.
  if (gmin < 0) return -1;
  if (gmin == gmax) return gmin == 0 ? 0 : gmax - 1;

  constexpr double kNone = -std::numeric_limits<double>::infinity();
  double best[4] = {kNone, kNone, kNone, kNone};
  int found[4] = {-1, -1, -1, -1};
  auto keep = [&](int i, double value, int t) {
    if (value > best[i]) {
      best[i] = value;
      found[i] = t;
    }
  };
  std::int64_t w1 = 0;
  std::int64_t s1 = 0;
  std::int64_t q1 = 0;
  double plnp1 = 0.0;
  // t stops before gmax, so class 2 always holds gmax's count and its mean never divides by zero.
  for (int t = gmin; t < gmax; ++t) {
    if (p[t] > 0) {
      w1 += p[t];
      s1 += p[t] * t;
      q1 += p[t] * t * t;
      plnp1 += static_cast<double>(p[t]) * std::log(static_cast<double>(p[t]));
    }
    const std::int64_t w2 = total - w1;
    const std::int64_t s2 = totalSum - s1;
    const std::int64_t q2 = totalSq - q1;
    const double dw1 = static_cast<double>(w1);
    const double dw2 = static_cast<double>(w2);
    const double m1 = static_cast<double>(s1) / dw1;
    const double m2 = static_cast<double>(s2) / dw2;
    const double var1 = static_cast<double>(q1) / dw1 - m1 * m1;
    const double var2 = static_cast<double>(q2) / dw2 - m2 * m2;

    keep(0, -(dw1 * var1 + dw2 * var2), t);
    // The log of count over spread needs both variances positive; otherwise this objective skips
    // t.
    if (var1 > 0 && var2 > 0) {
      keep(1, dw1 * std::log(dw1 / std::sqrt(var1)) + dw2 * std::log(dw2 / std::sqrt(var2)), t);
    }
    // -sum (p/w) ln(p/w) over a class equals ln w - (sum p ln p) / w.
    const double plnp2 = totalPlnP - plnp1;
    keep(2, (std::log(dw1) - plnp1 / dw1) + (std::log(dw2) - plnp2 / dw2), t);
    const std::int64_t tt = t;
    // a and b are the sums of p(k - t)^2 below and above t; the objective peaks where they are
    // equal.
    const std::int64_t a = tt * tt * w1 - 2 * tt * s1 + q1;
    const std::int64_t b = q2 - 2 * tt * s2 + tt * tt * w2;
    keep(3, a + b == 0 ? 0.0 : -static_cast<double>(std::llabs(a - b)) / static_cast<double>(a + b), t);
  }

  int sum = 0;
  int count = 0;
  for (int t : found) {
    if (t >= 0) {
      sum += t;
      ++count;
    }
  }
  // This averages the objectives that found a threshold: 100, 110, 120 and one with none give 110.
  // A result at gmin or gmax becomes the midpoint.
  int result = count > 0 ? sum / count : (gmin + gmax) / 2;
  if (result <= gmin || result >= gmax) result = (gmin + gmax) / 2;
  return result;
}
