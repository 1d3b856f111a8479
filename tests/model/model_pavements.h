// Pavements for the model's tests as the input reader hands them over (engine units: cm, kgf,
// kgf/cm2), and the independent solutions they are held to: Boussinesq's half-space (closed form)
// and the layered solution of layered_oracle.h.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "forward_model.h"
#include "layered_oracle.h"

namespace orva {

inline constexpr double kPi = 3.141592653589793;

// A pavement as the input reader hands it over (engine units: cm, kgf, kgf/cm2).
struct Pavement {
  std::vector<double> modulus;
  std::vector<double> poisson;
  std::vector<double> thickness;  // n_layers entries, last unused
  std::vector<double> slip;       // n_layers entries, last unused
  std::vector<double> offsets = {0, 15, 20, 30, 45, 60, 75, 90, 120, 150};
  double load = 4900;  // kgf
  double radius = 15;  // cm

  ModelInputs inputs() const {
    return ModelInputs{static_cast<int>(modulus.size()),
                       static_cast<int>(offsets.size()),
                       poisson,
                       thickness,
                       slip,
                       offsets,
                       load,
                       radius};
  }
  std::vector<double> deflections(ModelState& state) const {
    std::vector<double> d(offsets.size());
    compute_deflections(state, inputs(), modulus, d);
    return d;
  }
  std::vector<double> deflections() const {
    ModelState state;
    return deflections(state);
  }
};

// Boussinesq's half-space under a uniform circular load (pressure q over radius a), surface
// deflection at distance r; written here in the engine's units (kgf/cm2 and cm).
inline double boussinesq(double q, double a, double r, double nu, double e) {
  const double f = 4 * (1 - nu * nu) * q / (kPi * e);
  if (r <= a) return f * a * std::comp_ellint_2(r / a);
  return f * r * (std::comp_ellint_2(a / r) - (1 - a * a / (r * r)) * std::comp_ellint_1(a / r));
}

inline std::vector<double> boussinesq_basin(const Pavement& p, double nu, double e) {
  const double q = p.load / (kPi * p.radius * p.radius);
  std::vector<double> w;
  for (double r : p.offsets) w.push_back(boussinesq(q, p.radius, r, nu, e));
  return w;
}

// The layers of p as the independent solution takes them: moduli in MPa, thicknesses over the plate
// radius, each interface's spring compliance as the model defines it from the slip rate. A layer
// is not split (that solution has no growing exponentials), except a slipping layer 1 thicker than
// 1 m, whose sublayers the model joins by springs: 250 cm becomes three of 250/3 cm.
inline std::vector<oracle::Layer> oracle_layers(const Pavement& p, double frictionless_slip = 2) {
  std::vector<oracle::Layer> layers;
  std::vector<double> slip;  // of the interface at each layer's bottom
  for (std::size_t i = 0; i < p.modulus.size(); ++i) {
    const bool split = i == 0 && p.slip[0] > 0 && p.thickness[0] > 100;
    const int parts = split ? static_cast<int>(std::ceil(p.thickness[0] / 100)) : 1;
    for (int q = 0; q < parts; ++q) {
      layers.push_back(
          {p.modulus[i] * 0.0981L, p.poisson[i], p.thickness[i] / parts / p.radius, 0});
      slip.push_back(i + 1 < p.modulus.size() ? p.slip[i] : 0);
    }
  }
  for (std::size_t i = 1; i < layers.size(); ++i) {
    const oracle::Real s = slip[i - 1];
    const oracle::Real sum = (1 + layers[i].poisson) / layers[i].modulus +
                             (1 + layers[i - 1].poisson) / layers[i - 1].modulus;
    layers[i].compliance =
        s == frictionless_slip ? std::numeric_limits<oracle::Real>::infinity() : s / (1 - s) * sum;
  }
  return layers;
}

// Deflections (cm) of p from the independent solution; a slip rate equal to frictionless_slip
// stands for a frictionless interface.
inline std::vector<double> oracle_basin(const Pavement& p, double frictionless_slip = 2) {
  std::vector<oracle::Real> rho;
  for (double r : p.offsets) rho.push_back(r / p.radius);
  const oracle::Real q = p.load * 9.81e-6L / (kPi * 0.0001L * p.radius * p.radius);  // MPa
  const std::vector<oracle::Real> w =
      oracle::surface_deflections(oracle_layers(p, frictionless_slip), rho, q);
  std::vector<double> cm;
  for (oracle::Real x : w) cm.push_back(static_cast<double>(x * p.radius));
  return cm;
}

}  // namespace orva
