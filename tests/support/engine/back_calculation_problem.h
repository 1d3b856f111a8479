// A back-calculation of deflections that the model itself computed for known moduli: the layers,
// the input and data set the driver works on, and a run of it. Header only: the engine support
// library is also linked by tests that do not link the engine.
#pragma once

#include <sstream>
#include <vector>

#include "driver.h"
#include "report.h"

namespace orva::test {

// The test's own unit factors, independent of the engine's constants.
inline constexpr double kKgfCm2PerMpa = 10.197162129779283;
inline constexpr double kKgfPerKn = 101.97162129779282;

struct Layer {
  double modulus_mpa;  // the true modulus
  double poisson;
  double thickness_cm;  // unused for the half-space
  bool held = false;
  double slip = 0;  // of the interface at the layer's bottom
};

class Problem {
 public:
  // The layers under a 49 kN load on a 15 cm plate; the measured deflections are the model's for
  // the true moduli, which also seed the run until a seed_ call changes them.
  Problem(const std::vector<Layer>& layers,
          const std::vector<double>& offsets_cm,
          double regularization_parameter = 0.001) {
    const int nl = static_cast<int>(layers.size());
    const int np = static_cast<int>(offsets_cm.size());
    input.n_layers = nl;
    input.n_sensors = np;
    for (const Layer& l : layers) {
      input.layers.layer_fixed.push_back(l.held ? 1 : 0);
      input.layers.layer_modulus.push_back(l.modulus_mpa * kKgfCm2PerMpa);
      input.layers.layer_poisson.push_back(l.poisson);
      input.layers.layer_thickness.push_back(l.thickness_cm);
      input.layers.layer_slip.push_back(l.slip);
    }
    input.sensor_offset = offsets_cm;
    input.plate_load = 49.0 * kKgfPerKn;
    input.plate_radius = 15.0;
    input.regularization_parameter = regularization_parameter;
    data.mean_deflection.resize(static_cast<size_t>(np));
    data.deflection_history.resize(input.max_iterations + 2, np);
    data.modulus_history.resize(input.max_iterations + 2, nl);
    data.match_table.resize(input.max_iterations, np);
    truth = input.layers.layer_modulus;
    set_measured(deflections(truth));
    seed_rows();
  }

  ModelInputs model_inputs() const { return orva::model_inputs(input); }

  // Deflections (cm) for moduli in kgf/cm2, from a model state of their own.
  std::vector<double> deflections(const std::vector<double>& moduli) {
    ModelState state;
    std::vector<double> d(static_cast<size_t>(input.n_sensors));
    compute_deflections(state, model_inputs(), moduli, d);
    return d;
  }

  void set_measured(const std::vector<double>& d) {
    data.mean_deflection = d;
    for (int j = 1; j <= input.n_sensors; ++j) data.deflection_history(1, j) = d[j - 1];
  }

  // Seeds of the free layers: truth x factor(i); held layers keep the truth.
  void seed_with(const std::vector<double>& factors) {
    for (size_t i = 0; i < truth.size(); ++i) {
      if (input.layers.layer_fixed[i] == 0) input.layers.layer_modulus[i] = truth[i] * factors[i];
    }
    seed_rows();
  }
  void seed_all_mpa(double mpa) {
    for (size_t i = 0; i < truth.size(); ++i) {
      if (input.layers.layer_fixed[i] == 0) input.layers.layer_modulus[i] = mpa * kKgfCm2PerMpa;
    }
    seed_rows();
  }
  void seed_rows() {
    for (int i = 1; i <= input.n_layers; ++i) {
      data.modulus_history(1, i) = input.layers.layer_modulus[i - 1] * kMpaPerKgfCm2;
    }
  }

  // Checks the input, then runs the Gauss-Newton iterations of data set 1; their count.
  int run(int flag) {
    check_back_calculation_input(input, flag);
    DriverContext ctx{input, data, model, svd, solver, report, results};
    ctx.set_index = 1;
    return run_gauss_newton(ctx, flag);
  }

  InputData input;
  DataSet data;
  std::vector<double> truth;  // kgf/cm2
  ModelState model;
  std::ostringstream console;
  std::istringstream console_in;
  SvdWork svd{console, console_in};
  SolverState solver{console};
  OutputUnit report;
  OutputUnit results;
};

}  // namespace orva::test
