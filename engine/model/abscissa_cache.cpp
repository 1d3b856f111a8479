#include "abscissa_cache.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace orva {

namespace {

constexpr double kNotComputed = std::numeric_limits<double>::quiet_NaN();

bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

// Empties the table, keeping its size.
void AbscissaCache::clear_table(std::size_t n_sensors) {
  if (capacity_log2_ == 0) capacity_log2_ = kInitialCapacityLog2;
  slots_.assign(capacity(), Slot{});
  j0_.assign(capacity() * n_sensors, kNotComputed);
  decay_.assign(capacity() * decay_heights_.size(), kNotComputed);
  n_used_ = 0;
}

// Keeps the decay factors of the table when the sublayers above the half-space have the
// thicknesses of the previous call, otherwise forgets them.
void AbscissaCache::match_decays(std::span<const SublayerTerms> terms) {
  std::size_t rows = terms.size() - 1;
  if (rows > kMaxDecayRows) rows = 0;
  bool same = decay_heights_.size() == rows;
  for (std::size_t s = 0; same && s < rows; ++s) same = same_bits(decay_heights_[s], terms[s].h);
  if (same) return;
  decay_heights_.resize(rows);
  for (std::size_t s = 0; s < rows; ++s) decay_heights_[s] = terms[s].h;
  decay_.assign(capacity() * rows, kNotComputed);
}

bool AbscissaCache::begin_call(std::span<const double> norm_offsets,
                               std::span<const SublayerTerms> terms,
                               const ModelValues& values,
                               double c) {
  // The J0 and J1 values stay while the loaded radius and the offsets are those of the previous
  // call.
  const std::size_t n_sensors = norm_offsets.size();
  bool same_run = !slots_.empty() && norm_offsets_.size() == n_sensors &&
                  same_bits(norm_radius_, values.norm_radius);
  for (std::size_t s = 0; same_run && s < n_sensors; ++s) {
    same_run = same_bits(norm_offsets_[s], norm_offsets[s]);
  }
  if (!same_run) {
    clear_table(n_sensors);
    norm_offsets_.assign(norm_offsets.begin(), norm_offsets.end());
    n_sensors_ = n_sensors;
    norm_radius_ = values.norm_radius;
    used_.clear();
  }
  ++epoch_;
  previous_.swap(used_);
  used_.clear();
  terms_ = terms;
  values_ = values;
  c_ = c;
  match_decays(terms);
  prefetch();
  return !same_run;
}

// Makes the table four times larger and moves every entry (with its J0 values and decay factors)
// to its place.
void AbscissaCache::grow() {
  const std::size_t n_sensors = norm_offsets_.size();
  const std::size_t rows = decay_heights_.size();
  std::vector<Slot> old_slots = std::move(slots_);
  std::vector<double> old_j0 = std::move(j0_);
  std::vector<double> old_decay = std::move(decay_);
  capacity_log2_ += kGrowthLog2;
  clear_table(n_sensors);
  for (std::size_t from = 0; from < old_slots.size(); ++from) {
    const Slot& slot = old_slots[from];
    if (slot.epoch == 0) continue;
    std::size_t pos = home_slot(slot.key);
    while (slots_[pos].epoch != 0) pos = (pos + 1) & (capacity() - 1);
    slots_[pos] = slot;
    std::copy_n(old_j0.begin() + static_cast<std::ptrdiff_t>(from * n_sensors),
                n_sensors,
                j0_.begin() + static_cast<std::ptrdiff_t>(pos * n_sensors));
    std::copy_n(old_decay.begin() + static_cast<std::ptrdiff_t>(from * rows),
                rows,
                decay_.begin() + static_cast<std::ptrdiff_t>(pos * rows));
    ++n_used_;
  }
}

// Inserts abscissa m, not yet in the table, growing the table first when it is three quarters
// full; returns its slot, or -1 when the table has no room for it.
std::ptrdiff_t AbscissaCache::insert_slot(double m) {
  if (4 * static_cast<std::size_t>(n_used_ + 1) > 3 * capacity()) {
    if (capacity_log2_ >= kMaxCapacityLog2) return -1;
    grow();
  }
  const auto key = std::bit_cast<std::uint64_t>(m);
  std::size_t pos = home_slot(key);
  for (int probe = 0; probe < kMaxProbes; ++probe, pos = (pos + 1) & (capacity() - 1)) {
    Slot& slot = slots_[pos];
    if (slot.epoch != 0) continue;
    slot.key = key;
    slot.j1 = ::j1(norm_radius_ * m);
    ++n_used_;
    return static_cast<std::ptrdiff_t>(pos);
  }
  return -1;
}

// Stores the kernel's value of this call and the half-space part in the slot.
void AbscissaCache::fill_slot(Slot& slot, double m, double response) {
  slot.response = response;
  slot.halfspace = c_ * slot.j1 / m;
  slot.epoch = epoch_;
}

// Evaluates the kernel of this call at once at every abscissa that the previous call asked for
// and that lies before the decay point, and stores the values in their slots.
void AbscissaCache::prefetch() {
  std::vector<double>& m = previous_;
  std::erase_if(m, [this](double x) { return x > values_.decay_point; });
  // Each is in the table (the list is emptied with it), so finding them inserts nothing and the
  // slots stay where they are.
  const std::size_t n_decays = terms_.size() - 1;
  const std::size_t rows = decay_heights_.size();
  batch_slot_.resize(m.size());
  batch_load_.resize(m.size());
  batch_decay_.resize(m.size() * n_decays);
  batch_response_.resize(m.size());
  for (std::size_t i = 0; i < m.size(); ++i) {
    const std::ptrdiff_t pos = find_slot(m[i]);
    batch_slot_[i] = pos;
    batch_load_[i] =
        pos < 0 ? 0.0 : integrand_load(values_, m[i], slots_[static_cast<std::size_t>(pos)].j1);
    double* kept = pos < 0 || rows == 0 ? nullptr : &decay_[static_cast<std::size_t>(pos) * rows];
    for (std::size_t s = 0; s < n_decays; ++s) {
      double x = kept ? kept[s] : kNotComputed;
      if (std::isnan(x)) {
        x = decay_factor(m[i], terms_[s].h);
        if (kept) kept[s] = x;
      }
      batch_decay_[i * n_decays + s] = x;
    }
  }
  layer_system_responses(terms_, m, batch_load_, batch_decay_, batch_response_);
  for (std::size_t i = 0; i < m.size(); ++i) {
    if (batch_slot_[i] < 0) continue;
    fill_slot(slots_[static_cast<std::size_t>(batch_slot_[i])], m[i], batch_response_[i]);
  }
}

// The first time in this call that the quadrature asks for abscissa m, or the first time in the run
// for this sensor: records the abscissa, evaluates the kernel if it was not foreseen and J0 if it
// is new.
void AbscissaCache::first_use(Slot& slot, double& j0, double m, std::size_t sensor) {
  if (slot.use != epoch_) {
    slot.use = epoch_;
    used_.push_back(m);
  }
  if (slot.epoch != epoch_) {
    fill_slot(slot, m, layer_system_response(terms_, m, integrand_load(values_, m, slot.j1)));
  }
  if (std::isnan(j0)) j0 = ::j0(norm_offsets_[sensor] * m);
}

}  // namespace orva
