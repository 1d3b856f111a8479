// A data set made up for the report's writers: its input and histories, with the errors and the
// match table computed from them. Header only: the engine support library is also linked by tests
// that do not link the engine.
#pragma once

#include <string>
#include <vector>

#include "report.h"

namespace orva::test {

// A data set with n_layers layers and n_sensors sensors whose histories hold n iterations.
struct ReportedSet {
  InputData input;
  DataSet data;
  std::vector<float> errors;

  ReportedSet(int n_layers, int n_sensors, int n) {
    input.project_title = "TEST" + std::string(76, ' ');
    input.n_layers = n_layers;
    input.n_sensors = n_sensors;
    for (int i = 0; i < n_layers; ++i) {
      input.layers.layer_fixed.push_back(0);
      input.layers.layer_modulus.push_back(1000.0 * (i + 1));
      input.layers.layer_poisson.push_back(0.35);
      input.layers.layer_thickness.push_back(10.0);
      input.layers.layer_slip.push_back(0.0);
    }
    for (int j = 0; j < n_sensors; ++j) input.sensor_offset.push_back(30.0 * j);
    input.plate_radius = 15.0;
    data.deflection_history.resize(102, n_sensors);
    data.modulus_history.resize(102, n_layers);
    data.match_table.resize(100, n_sensors);
    for (int k = 1; k <= n + 1; ++k) {
      for (int j = 1; j <= n_sensors; ++j) data.deflection_history(k, j) = 0.01 / (j + k);
      for (int i = 1; i <= n_layers; ++i) data.modulus_history(k, i) = 100.0 * i + k;
    }
    errors.resize(100);
    compute_iteration_errors(data, n_sensors, n, errors);
    compute_match_table(data, n_sensors, n);
  }

  // The report's records for n iterations.
  std::vector<std::string> report(int n) const {
    std::vector<std::string> records;
    append_report_records(input, data, errors, n, records);
    return records;
  }
};

}  // namespace orva::test
