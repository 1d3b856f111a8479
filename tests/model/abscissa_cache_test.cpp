#include "abscissa_cache.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "layer_kernel.h"

namespace orva {
namespace {

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// n_above sublayers h thick (over the plate radius), the second one slipping, over a half-space.
std::vector<SublayerTerms> stack(int n_above, double h, double e_top) {
  std::vector<SublayerTerms> terms;
  for (int i = 0; i < n_above; ++i) {
    terms.push_back(sublayer_terms(h, 0.35, e_top / (i + 1), i == 1 ? 2e-3 : 0.0));
  }
  terms.push_back(sublayer_terms(0, 0.45, 60, 0));
  return terms;
}

// The abscissae 0.05, 0.10, ... (n of them).
std::vector<double> abscissae(int n) {
  std::vector<double> m;
  for (int i = 1; i <= n; ++i) m.push_back(0.05 * i);
  return m;
}

// A cache and the calls made to it; the expected values come from the kernel called directly.
class AbscissaCacheTest : public ::testing::Test {
 protected:
  bool begin_call() { return cache.begin_call(offsets, terms, values, c); }

  AbscissaCache::Entry expected(double m, std::size_t sensor) const {
    const double j1 = ::j1(values.norm_radius * m);
    return {layer_system_response(terms, m, integrand_load(values, m, j1)),
            c * j1 / m,
            ::j0(offsets[sensor] * m)};
  }

  void expect_found(double m, std::size_t sensor) {
    const std::optional<AbscissaCache::Entry> got = cache.lookup(m, sensor);
    ASSERT_TRUE(got.has_value()) << "m = " << m;
    const AbscissaCache::Entry want = expected(m, sensor);
    EXPECT_EQ(bits(got->response), bits(want.response)) << "m = " << m;
    EXPECT_EQ(bits(got->halfspace), bits(want.halfspace)) << "m = " << m;
    EXPECT_EQ(bits(got->j0), bits(want.j0)) << "m = " << m << ", sensor " << sensor;
  }

  void expect_all_found(std::span<const double> ms) {
    for (double m : ms) {
      for (std::size_t s = 0; s < offsets.size(); ++s) expect_found(m, s);
    }
  }

  AbscissaCache cache;
  std::vector<double> offsets = {0, 1.5, 4};
  std::vector<SublayerTerms> terms = stack(2, 0.4, 3000);
  ModelValues values{0.7, 0.15, 1.0, 0.0, 1e300};
  double c = -0.25;
};

// Growing moves every entry with its J0 values and decay factors: the first call grows the table
// twice, and every abscissa is found again in it, in this call and (batched) in the next.
TEST_F(AbscissaCacheTest, GrowthKeepsTheEntries) {
  const std::vector<double> ms = abscissae(1000);
  EXPECT_TRUE(begin_call());
  for (std::size_t i = 0; i < ms.size(); ++i) expect_found(ms[i], i % offsets.size());
  EXPECT_EQ(cache.size(), 1000);
  EXPECT_EQ(
      cache.capacity(),
      std::size_t{1} << (AbscissaCache::kInitialCapacityLog2 + 2 * AbscissaCache::kGrowthLog2));
  expect_all_found(ms);
  EXPECT_EQ(cache.call_abscissae(), ms);

  terms = stack(2, 0.4, 4500);  // other moduli, the same run
  EXPECT_FALSE(begin_call());
  expect_all_found(ms);
  EXPECT_EQ(cache.size(), 1000);
}

// Past three quarters of the largest table (or kMaxProbes slots from home) an abscissa is not
// stored: the look-up says so and the stored ones stay as they were.
TEST_F(AbscissaCacheTest, StoresNoMoreThanItsLargestTableHolds) {
  const std::vector<double> ms = abscissae(20000);
  const int most = 3 * (1 << AbscissaCache::kMaxCapacityLog2) / 4;
  begin_call();
  std::vector<double> stored;
  for (double m : ms) {
    if (cache.lookup(m, 0)) stored.push_back(m);
  }
  EXPECT_EQ(cache.capacity(), std::size_t{1} << AbscissaCache::kMaxCapacityLog2);
  EXPECT_EQ(cache.size(), most);
  EXPECT_EQ(stored.size(), static_cast<std::size_t>(most));
  expect_all_found(stored);
  EXPECT_FALSE(cache.lookup(ms.back(), 0).has_value());
  EXPECT_EQ(cache.size(), most);
}

// The key is the abscissa's bit pattern: -0 and +0 are two entries, as are neighbouring doubles.
TEST_F(AbscissaCacheTest, KeysAreBitPatterns) {
  begin_call();
  const double keys[] = {0.0, -0.0, 1.0, std::nextafter(1.0, 2.0)};
  for (double m : keys) EXPECT_TRUE(cache.lookup(m, 0).has_value());
  EXPECT_EQ(cache.size(), 4);
  for (double m : keys) EXPECT_TRUE(cache.lookup(m, 1).has_value());
  EXPECT_EQ(cache.size(), 4);
}

// A call keeps the table while the loaded radius and the offsets stay, and the decay factors while
// the thicknesses stay; whatever it keeps or forgets, every value is that of its own call.
TEST_F(AbscissaCacheTest, CallsKeepWhatTheirRunShares) {
  struct Row {
    std::string what;
    std::vector<double> offsets;
    double norm_radius;
    std::vector<SublayerTerms> terms;
    bool new_run;
  };
  const Row rows[] = {
      {"other moduli", {0, 1.5, 4}, 1.0, stack(2, 0.4, 5000), false},
      {"other thicknesses", {0, 1.5, 4}, 1.0, stack(2, 0.5, 5000), false},
      {"more sublayers than decay rows", {0, 1.5, 4}, 1.0, stack(40, 0.1, 5000), false},
      {"back to two sublayers", {0, 1.5, 4}, 1.0, stack(2, 0.5, 5000), false},
      {"another offset", {0, 2, 4}, 1.0, stack(2, 0.5, 5000), true},
      {"another sensor", {0, 2, 4, 6}, 1.0, stack(2, 0.5, 5000), true},
      {"another loaded radius", {0, 2, 4, 6}, 0.5, stack(2, 0.5, 5000), true},
  };
  const std::vector<double> ms = abscissae(300);
  begin_call();
  expect_all_found(ms);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    offsets = row.offsets;
    values.norm_radius = row.norm_radius;
    terms = row.terms;
    EXPECT_EQ(begin_call(), row.new_run);
    EXPECT_EQ(cache.size(), row.new_run ? 0 : 300);
    expect_all_found(ms);
  }
}

}  // namespace
}  // namespace orva
