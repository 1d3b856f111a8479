#include "forward_model.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "de_quadrature.h"

namespace orva {

namespace {

constexpr double kPi = 3.141592653589793;
// The model's own units: kgf/cm2 -> MPa and kgf -> MN with g = 9.81 m/s^2. Only their ratio,
// 1e-4 (m^2 per cm^2), reaches a deflection: the kernel is homogeneous of degree -1 in the moduli
// (the interface compliances scale with 1/E too), so w depends on load over modulus and the value
// of g cancels. Another g in both would move deflections only by rounding.
constexpr double kModulusToMpa = 0.0981;  // kgf/cm2 -> MPa
constexpr double kLoadToMn = 9.81e-6;     // kgf -> MN
constexpr double kCmToM = 0.01;
constexpr double kMToCm = 100;

// Stopping floor of the remainder integral relative to the half-space term: a remainder below it is
// rounding noise (layers of one material) and must not run the quadrature table out.
constexpr double kRemainderFloor = 1e-12;

void resize_layers(ModelLayers& layers, int n) {
  const auto size = static_cast<std::size_t>(n);
  layers.n_model_layers = n;
  layers.sublayer_modulus.resize(size);
  layers.sublayer_poisson.resize(size);
  layers.sublayer_thickness.resize(size);
  layers.sublayer_slip.resize(size);
  layers.sublayer_compliance.resize(size);
}

// Converts the input layers and splits those thicker than 1 m into sublayers of at most about 1 m.
// (The split is part of the model: every sublayer of a slipping layer 1 keeps its slip.)
void build_sublayers(ModelLayers& layers,
                     const ModelInputs& inputs,
                     std::span<const double> moduli) {
  const int n = inputs.n_layers;
  int count = 1;  // the half-space
  for (int i = 0; i < n - 1; ++i) count += split_layer(inputs.layer_thickness[i] * kCmToM).parts;
  resize_layers(layers, count);

  int s = 0;
  for (int i = 0; i < n - 1; ++i) {
    const double e = moduli[i] * kModulusToMpa;
    const double nu = inputs.layer_poisson[i];
    const double h = inputs.layer_thickness[i] * kCmToM;
    const double slip = inputs.layer_slip[i];
    const LayerSplit split = split_layer(h);
    for (int q = 0; q < split.parts; ++q, ++s) {
      layers.sublayer_modulus[s] = e;
      layers.sublayer_poisson[s] = nu;
      layers.sublayer_thickness[s] = split.thickness;
      // Within layer 1 every sublayer keeps the slip; deeper only the lowest one.
      layers.sublayer_slip[s] = (i == 0 || q == split.parts - 1) ? slip : 0.0;
    }
  }
  layers.sublayer_modulus[s] = moduli[n - 1] * kModulusToMpa;
  layers.sublayer_poisson[s] = inputs.layer_poisson[n - 1];
  layers.sublayer_thickness[s] = 0.0;
  layers.sublayer_slip[s] = 0.0;
}

void set_load_values(ModelValues& values, const ModelInputs& inputs) {
  values.radius_m = kCmToM * inputs.plate_radius;
  values.contact_pressure =
      (inputs.plate_load * kLoadToMn) / ((values.radius_m * values.radius_m) * kPi);
  values.norm_radius = values.radius_m * (1 / values.radius_m);
}

double norm_offset_of(const ModelValues& values, double offset_cm) {
  return offset_cm * (1 / values.radius_m) * kCmToM;
}

void set_compliances(ModelLayers& layers, const ModelValues& values) {
  const auto& e = layers.sublayer_modulus;
  const auto& nu = layers.sublayer_poisson;
  layers.sublayer_compliance[0] = 0;
  for (int i = 1; i < layers.n_model_layers; ++i) {
    const double s = layers.sublayer_slip[i - 1];
    layers.sublayer_compliance[i] =
        s * values.norm_radius / (1 - s) * ((1 + nu[i]) / e[i] + (1 + nu[i - 1]) / e[i - 1]);
  }
}

// The integrand tends to that of a half-space of the first sublayer's material,
// A(m) = c J1(a m) J0(rho m) / m with c = 2 (1 - nu1^2) q a / E1.
double halfspace_coefficient(const ModelLayers& layers, const ModelValues& values) {
  const double nu = layers.sublayer_poisson[0];
  return 2 * (1 - nu * nu) * values.contact_pressure * values.norm_radius /
         layers.sublayer_modulus[0];
}

// The geometric factor of the half-space deflection: a E(r/a) for r <= a, else
// r [E(a/r) - (1 - a^2/r^2) K(a/r)] (complete elliptic integrals of modulus k).
double halfspace_shape(double a, double r) {
  if (r <= a) return a * std::comp_ellint_2(r / a);
  const double k = a / r;
  return r * (std::comp_ellint_2(k) - (1 - k * k) * std::comp_ellint_1(k));
}

double current_shape(const ModelValues& values) {
  return halfspace_shape(values.norm_radius, std::fabs(values.norm_offset));
}

// Exact deflection of that half-space (lengths over the plate radius), from its geometric factor.
double halfspace_term(const ModelLayers& layers, const ModelValues& values, double shape) {
  const double nu = layers.sublayer_poisson[0];
  return 4 * (1 - nu * nu) * values.contact_pressure / (kPi * layers.sublayer_modulus[0]) * shape;
}

// Where the remainder has decayed: it falls off like exp(-2 m h1) (h1 the first sublayer's
// thickness over the plate radius) times a polynomial in m h1, so past
// m = kDecayExponent / h1 + kDecayOffset it is below 1e-16 of the half-space part (e^-50 is 2e-22,
// leaving room for the polynomial and for a modulus contrast of 1000; the tests check the model
// against an independent solution integrated much farther).
constexpr double kDecayExponent = 25;
constexpr double kDecayOffset = 5;

double decay_point(const ModelLayers& layers, const ModelValues& values) {
  if (layers.n_model_layers < 2) return 0;
  return kDecayExponent / (layers.sublayer_thickness[0] / values.radius_m) + kDecayOffset;
}

// The remainder integrand: the kernel's value less the half-space part, 0 past the decay point.
// A value that is not finite before it is a fault and goes into the sum as it is.
double remainder_integrand(const ModelLayers& layers,
                           const ModelValues& values,
                           double c,
                           double m) {
  if (m > values.decay_point) return 0;
  const double j1_am = ::j1(values.norm_radius * m);
  const double load = integrand_load(values, m, j1_am);
  double value;
  layer_system_kernel(layers, values, m, value, load);
  return value - c * j1_am / m * ::j0(values.norm_offset * m);
}

void build_table(std::vector<double>& table) {
  table.assign(kDeTableLength, 0.0);
  de_oscillatory_init(kDeTableLength, kDeTiny, kDeEps, table);
}

// The table of the fast path, built on first use and shared by every state of the process.
const std::vector<double>& process_table() {
  static const std::vector<double> table = [] {
    std::vector<double> t;
    build_table(t);
    return t;
  }();
  return table;
}

// One sensor's deflection (cm) from the remainder integrand f and the quadrature table.
template <class F>
double sensor_deflection(ModelState& state, std::span<const double> table, double shape, F&& f) {
  const double w_hs = halfspace_term(state.layers, state.values, shape);
  if (state.layers.n_model_layers == 1) {
    state.de_result = 0;
    state.de_error = 0;
  } else {
    de_oscillatory_integrate(
        f, 0.0, 1.0, table, state.de_result, state.de_error, kRemainderFloor * std::fabs(w_hs));
  }
  return state.de_result * state.values.radius_m * kMToCm + w_hs * state.values.radius_m * kMToCm;
}

}  // namespace

LayerSplit split_layer(double thickness_m) {
  const double p = std::trunc(thickness_m + 0.9999);
  if (!(p <= std::numeric_limits<int>::max()))
    return {std::numeric_limits<int>::max(), thickness_m};
  if (p <= 1) return {1, thickness_m};
  const int whole = static_cast<int>(thickness_m);
  if (static_cast<float>(thickness_m) == static_cast<float>(whole)) return {whole, 1.0};
  const int parts = static_cast<int>(p);
  return {parts, thickness_m / parts};
}

void compute_deflections_uncached(ModelState& state,
                                  const ModelInputs& inputs,
                                  std::span<const double> moduli,
                                  std::span<double> deflections) {
  build_sublayers(state.layers, inputs, moduli);
  set_load_values(state.values, inputs);
  if (inputs.n_sensors <= 0) return;
  for (int j = 0; j < inputs.n_sensors; ++j) {
    state.values.norm_offset = norm_offset_of(state.values, inputs.sensor_offset[j]);
    set_compliances(state.layers, state.values);
    state.values.decay_point = decay_point(state.layers, state.values);
    build_table(state.de_table);
    const double c = halfspace_coefficient(state.layers, state.values);
    deflections[j] =
        sensor_deflection(state, state.de_table, current_shape(state.values), [&](double m) {
          return remainder_integrand(state.layers, state.values, c, m);
        });
  }
}

void compute_deflections(ModelState& state,
                         const ModelInputs& inputs,
                         std::span<const double> moduli,
                         std::span<double> deflections) {
  build_sublayers(state.layers, inputs, moduli);
  set_load_values(state.values, inputs);
  if (inputs.n_sensors <= 0) return;
  // The table depends only on its three constant arguments (one per process), the compliances on
  // nothing that changes between sensors.
  set_compliances(state.layers, state.values);
  state.values.decay_point = decay_point(state.layers, state.values);
  const double c = halfspace_coefficient(state.layers, state.values);

  const auto n_sensors = static_cast<std::size_t>(inputs.n_sensors);
  state.norm_offsets.resize(n_sensors);
  for (std::size_t j = 0; j < n_sensors; ++j) {
    state.norm_offsets[j] = norm_offset_of(state.values, inputs.sensor_offset[j]);
  }
  sublayer_terms(state.layers, state.values, state.terms);
  // The half-space shapes (elliptic integrals) change only with the run, as the cache's J0 values.
  AbscissaCache& cache = state.cache;
  if (cache.begin_call(state.norm_offsets, state.terms, state.values, c)) {
    state.shapes.resize(n_sensors);
    for (std::size_t j = 0; j < n_sensors; ++j) {
      state.shapes[j] = halfspace_shape(state.values.norm_radius, std::fabs(state.norm_offsets[j]));
    }
  }
  for (std::size_t j = 0; j < n_sensors; ++j) {
    state.values.norm_offset = state.norm_offsets[j];
    deflections[j] = sensor_deflection(
        state, process_table(), state.shapes[j], [&](double m) __attribute__((always_inline)) {
          if (m > state.values.decay_point) return 0.0;
          const std::optional<AbscissaCache::Entry> v = cache.lookup(m, j);
          if (!v) return remainder_integrand(state.layers, state.values, c, m);
          // The same products in the same order as remainder_integrand, from stored factors.
          return v->j0 * v->response * m - v->halfspace * v->j0;
        });
  }
}

void compute_deflection_at_point(ModelState& state, double& deflection) {
  deflection = 0;
  if (state.layers.n_model_layers < 1) return;
  build_table(state.de_table);
  const double c = halfspace_coefficient(state.layers, state.values);
  deflection = sensor_deflection(state, state.de_table, current_shape(state.values), [&](double m) {
    return remainder_integrand(state.layers, state.values, c, m);
  });
}

}  // namespace orva
