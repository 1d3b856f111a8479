// The forward model's store of what its integrand takes at one abscissa, for the calls of one run
// (the driver's calls differ only in the moduli): J1 and, per sensor, J0 and the sublayers' decay
// factors, kept across the calls of the run; the kernel's response and the half-space part, kept
// for the current call. A call starts by evaluating the kernel at once at all the abscissae that
// the call before asked for (the prefetch), as they are nearly the same.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "layer_kernel.h"

namespace orva {

// An open-addressing table keyed on the abscissa's bit pattern (so -0.0 and +0.0 are two keys). It
// starts small (a fresh cache touches little memory) and grows fourfold, moving its entries, when
// it is three quarters full, up to 2^kMaxCapacityLog2 slots; past that, and past kMaxProbes slots
// from an abscissa's home, an abscissa is not stored and the caller evaluates it itself.
class AbscissaCache {
 public:
  // 256 slots hold 192 abscissae, enough for a top layer of about 20 cm; 1024 the 550 of a 5 cm
  // one, 4096 the 2000 of a 2 cm top. Growing by 4 at a time moves the entries at most a few times
  // in a run, and a fresh state allocates only what its calls need: at 1024 slots, 48 KB of slots
  // and 8 KB per sensor (J0) and per sublayer (decay factors).
  static constexpr int kInitialCapacityLog2 = 8;
  static constexpr int kGrowthLog2 = 2;
  static constexpr int kMaxCapacityLog2 = 14;
  // The slots looked at from an abscissa's home before it counts as having no room: a long run of
  // occupied slots costs every look-up that passes through it.
  static constexpr int kMaxProbes = 64;
  // Decay factors are kept for up to this many sublayers above the half-space; none beyond.
  static constexpr int kMaxDecayRows = 32;

  // What the integrand of the current call takes at one abscissa m for one sensor.
  struct Entry {
    double response;   // layer_system_response(terms, m, integrand_load(values, m, J1(a m)))
    double halfspace;  // c J1(a m) / m, a the loaded radius
    double j0;         // J0(rho m), rho the sensor's normalised offset
  };

  // Starts a call with the terms of its sublayers (alive and unchanged until its last lookup), its
  // load values (norm_radius, contact_pressure, decay_point are read) and the half-space
  // coefficient c, for sensors at the normalised offsets norm_offsets. Keeps the table when the
  // loaded radius and the offsets are those of the previous call (the same run), otherwise empties
  // it; keeps the decay factors while the sublayers above the half-space keep their thicknesses;
  // then evaluates the kernel at the previous call's abscissae before the decay point. Returns
  // whether it emptied the table (a new run).
  bool begin_call(std::span<const double> norm_offsets,
                  std::span<const SublayerTerms> terms,
                  const ModelValues& values,
                  double c);

  // The values of this call at abscissa m for sensor `sensor`, computed when the call (or, for J0,
  // the run) meets m for the first time; nothing when the table has no room for m.
  std::optional<Entry> lookup(double m, std::size_t sensor);

  int size() const { return n_used_; }  // abscissae stored
  // Slots of the table, once a call has begun.
  std::size_t capacity() const { return std::size_t{1} << capacity_log2_; }
  // The stored abscissae that the current call has looked up, in the order of their first look-up.
  const std::vector<double>& call_abscissae() const { return used_; }

 private:
  struct Slot {
    std::uint64_t key = 0;    // bit pattern of the abscissa
    std::uint64_t epoch = 0;  // call whose response the slot holds; 0 = unused
    std::uint64_t use = 0;    // latest call whose quadrature asked for the abscissa
    double j1 = 0.0;          // J1(norm_radius m)
    double response = 0.0;    // layer_system_response(m, load) of that call
    double halfspace = 0.0;   // c J1(norm_radius m) / m of that call
  };

  std::size_t home_slot(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - capacity_log2_));
  }
  std::ptrdiff_t find_slot(double m);
  std::ptrdiff_t insert_slot(double m);
  void clear_table(std::size_t n_sensors);
  void grow();
  void match_decays(std::span<const SublayerTerms> terms);
  void prefetch();
  void fill_slot(Slot& slot, double m, double response);
  // Out of line: the look-up that calls it stays small enough to inline into the quadrature.
  [[gnu::noinline]] void first_use(Slot& slot, double& j0, double m, std::size_t sensor);

  int capacity_log2_ = 0;  // slots_.size() == 2^capacity_log2_ once in use
  std::vector<Slot> slots_;
  std::vector<double> j0_;            // slot x n_sensors + sensor; NaN = not yet computed
  std::vector<double> norm_offsets_;  // the offsets the J0 values belong to
  std::size_t n_sensors_ = 0;         // their number, kept apart for the look-up
  double norm_radius_ = 0.0;          // the loaded radius the J1 values belong to
  std::uint64_t epoch_ = 0;           // the current call
  int n_used_ = 0;                    // slots in use
  // The abscissae that the quadrature asked for in this call and in the call before, in that
  // order: prefetch evaluates the kernel at all of the previous call's at once, and first_use at
  // those it did not foresee one at a time. Emptied with the table.
  std::vector<double> used_;
  std::vector<double> previous_;
  // decay_factor of each slot's abscissa for each sublayer above the half-space, slot x rows +
  // sublayer, kept across the calls of a run while the sublayers' thicknesses are those of
  // decay_heights_ (rows of them; none beyond kMaxDecayRows sublayers); NaN = not yet computed.
  std::vector<double> decay_;
  std::vector<double> decay_heights_;
  // The current call, as begin_call got it.
  std::span<const SublayerTerms> terms_;
  ModelValues values_;
  double c_ = 0.0;
  std::vector<std::ptrdiff_t> batch_slot_;  // work arrays of the prefetch
  std::vector<double> batch_load_;
  std::vector<double> batch_decay_;
  std::vector<double> batch_response_;
};

// The slot of abscissa m, inserted if new; -1 when the table has no room for it.
inline std::ptrdiff_t AbscissaCache::find_slot(double m) {
  const auto key = std::bit_cast<std::uint64_t>(m);
  std::size_t pos = home_slot(key);
  for (int probe = 0; probe < kMaxProbes; ++probe, pos = (pos + 1) & (capacity() - 1)) {
    const Slot& slot = slots_[pos];
    if (slot.epoch == 0) return insert_slot(m);
    if (slot.key == key) return static_cast<std::ptrdiff_t>(pos);
  }
  return -1;
}

inline std::optional<AbscissaCache::Entry> AbscissaCache::lookup(double m, std::size_t sensor) {
  const std::ptrdiff_t pos = find_slot(m);
  if (pos < 0) return std::nullopt;
  Slot& slot = slots_[static_cast<std::size_t>(pos)];
  double& j0 = j0_[static_cast<std::size_t>(pos) * n_sensors_ + sensor];
  if (slot.use != epoch_ || std::isnan(j0)) first_use(slot, j0, m, sensor);
  return Entry{slot.response, slot.halfspace, j0};
}

}  // namespace orva
