// An input file in the layout the front end writes, built from fields that a test varies. By
// default it is tests/data/three_layers.dat to the byte (three layers, five sensors, two drops).
#pragma once

#include <string>
#include <vector>

namespace orva::test {

// One drop: its header line, one deflection line a sensor, its closing line.
struct Drop {
  std::string header;
  std::vector<std::string> deflections;
  std::string trailer;
};

struct InputText {
  std::string title = "three_layers";
  std::string counts;  // default: from layers and sensors
  std::string n_drops = "2";
  std::vector<std::vector<std::string>> layers = {{"0", "3000", "0.35", "15", "0"},
                                                  {"0", "300", "0.35", "30", "0"}};
  std::vector<std::string> half_space = {"0", "80", "0.4"};
  std::vector<std::string> sensors = {"0", "30", "60", "90", "120"};
  std::string load = "50";
  std::string radius = "15";
  std::string parameter = "0.001";
  std::vector<Drop> drops = {
      {"1,0,\"99:99\",40", {"480", "330", "215", "150", "110"}, "999.9,\"Run1\""},
      {"2,0,\"99:99\",60", {"480", "330", "215", "150", "110"}, "999.9,\"Run2\""}};

  // The file's bytes, CR LF line ends; the report is named after the title.
  std::string text() const;
};

}  // namespace orva::test
