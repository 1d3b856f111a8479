// Layered elastic response model: surface deflections of layers over an elastic half-space under a
// uniform circular load, with partially slipping interfaces.
#pragma once

#include <span>
#include <vector>

#include "abscissa_cache.h"
#include "layer_kernel.h"

namespace orva {

// What the model reads besides the moduli (filled by the engine's input reader). Arrays are indexed
// 0..n-1 for layers 1..n; the half-space is the last layer and has no thickness or slip.
struct ModelInputs {
  int n_layers = 0;                         // layers including the half-space (>= 1)
  int n_sensors = 0;                        // sensors
  std::span<const double> layer_poisson;    // n_layers
  std::span<const double> layer_thickness;  // cm, n_layers (last entry unused)
  std::span<const double> layer_slip;       // n_layers (last entry unused)
  std::span<const double> sensor_offset;    // cm, n_sensors
  double plate_load = 0.0;                  // kgf
  double plate_radius = 0.0;                // cm
};

// How the model splits a finite layer `thickness_m` metres thick into `parts` sublayers of
// `thickness` metres each: a layer up to about 1 m (thickness + 0.9999 below 2) stays whole, a
// whole number of metres (to single precision) is split into 1 m sublayers, any other thickness
// into trunc(thickness + 0.9999) equal sublayers. The input reader counts with it too, to refuse
// layers the model would split into too many. parts saturates at INT_MAX (a thickness that is not
// a number included).
struct LayerSplit {
  int parts;
  double thickness;
};
LayerSplit split_layer(double thickness_m);

// The model's state, owned by the caller and rebuilt from the arguments on every call, except the
// cache and the shapes of its run. compute_deflections reads one quadrature table built once per
// process (it depends only on constants); de_table is the table that the straightforward path
// builds per sensor.
struct ModelState {
  ModelLayers layers;
  ModelValues values;
  std::vector<SublayerTerms> terms;  // of the latest compute_deflections call
  std::vector<double> de_table;      // node and weight table of the quadrature
  double de_result = 0.0;  // integral of the latest sensor (the part besides the half-space)
  double de_error = 0.0;   // its error estimate; read by nobody
  // Of compute_deflections: each sensor's offset over the plate radius (of the latest call), and
  // the geometric factor of its half-space deflection (of the run that the cache holds).
  std::vector<double> norm_offsets;
  std::vector<double> shapes;
  AbscissaCache cache;
};

// Surface deflections for one set of moduli.
// moduli: n_layers values in kgf/cm2. deflections: n_sensors surface deflections in cm (output);
// untouched when n_sensors <= 0. The spans of inputs hold at least n_layers (n_sensors) values.
//
// The deflection integral is split into the exact surface deflection of a half-space of the first
// layer's material (closed form) plus the integral of the remainder, which decays exponentially in
// the wavenumber: integrating the whole integrand with the Fourier-type quadrature is exact only at
// even offset-to-radius ratios and is off by up to 2 % at others. The remainder counts as 0 past
// its decay point (values.decay_point, where it is below 1e-16 of the half-space part); before it,
// a kernel value that is not finite goes into the sum, so the deflection is not finite either.
void compute_deflections(ModelState& state,
                         const ModelInputs& inputs,
                         std::span<const double> moduli,
                         std::span<double> deflections);

// The same deflections computed the straightforward way: the quadrature table built and the kernel
// evaluated per sensor and node, no caches. Gives the same bits as compute_deflections. The
// reference for tests and benchmarks of the fast path; the engine never calls it.
void compute_deflections_uncached(ModelState& state,
                                  const ModelInputs& inputs,
                                  std::span<const double> moduli,
                                  std::span<double> deflections);

// The deflection at the norm_offset already stored in state, for the sublayers and load of the
// latest compute_deflections call (cm). deflection is set to 0 first; it stays 0 when no call has
// set up the model. Kept as a library routine (one more point of a basin already computed): the
// engine never calls it; tests and other callers of the model may.
void compute_deflection_at_point(ModelState& state, double& deflection);

}  // namespace orva
