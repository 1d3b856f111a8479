// read_input and read_data_set on small inputs, run in a temporary current folder.
#include "input_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "current_folder.h"
#include "engine_fixtures.h"
#include "engine_process.h"
#include "input_text.h"
#include "runtime_failure.h"
#include "test_support.h"

namespace orva {
namespace {

using test::InputText;
using test::TempDir;
using test::write_file;

// Outputs of one read_all. flag and end_of_input start at -1, a value the reader is never seen to
// leave in these tests, where they come back 0 or 1; so a test can tell that the reader wrote
// them.
struct ReadResult {
  InputData input;
  DataSet data;
  int32_t flag = -1;
  int32_t end_of_input = -1;
};

// read_input and one read_data_set on `text` as "inp.dat".
ReadResult read_all(const std::string& text) {
  // Declared before `in`, so the temporary folder is destroyed only after the switch into it has
  // been undone.
  TempDir dir;
  const test::CurrentFolder in(dir.path());
  write_file("inp.dat", text);
  ReadResult r;
  // Left unopened: the end-of-file case below reports unit 1 and "inp.dat", so the reader opens
  // the file on this unit itself, and read_data_set goes on reading it where read_input stopped.
  InputUnit file;
  read_input(file, r.input, r.data, r.flag);
  // Set number 1. end_of_input comes back 0 when a set was read and 1 when no further set was
  // found, as SetsOneAfterAnotherThenTheEnd shows.
  read_data_set(file, r.input, r.data, r.end_of_input, 1);
  return r;
}

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced again
// and the loop ends. Turning "\r\n" into "\r\n\r\n \r\n" below relies on this.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) {
    s.replace(p, from.size(), to);
  }
  return s;
}

// The tolerance is 1e-15 of the expected value, a few units in the last place. For an expected 0
// it shrinks to 0, and only an exact match passes.
void expect_relative(double actual, double expected) {
  EXPECT_NEAR(actual, expected, 1e-15 * std::abs(expected)) << "expected " << expected;
}

TEST(ReadInput, ThreeLayersInEngineUnits) {
  const ReadResult r = read_all(InputText{}.text());
  const InputData& in = r.input;
  // Text fields come back blank-padded to 80 characters: the 12 of "three_layers" plus 68 blanks,
  // and the 16 of the file name plus 64. The label line is 72.
  EXPECT_EQ(in.project_title, std::string("three_layers") + std::string(68, ' '));
  EXPECT_EQ(in.iteration_file_name, std::string("three_layers.out") + std::string(64, ' '));
  EXPECT_EQ(in.label_line.size(), 72u);
  EXPECT_EQ(in.label_line.substr(0, 4), "FWD ");
  EXPECT_EQ(in.n_layers, 3);
  EXPECT_EQ(in.n_sensors, 5);
  EXPECT_EQ(in.n_drops, 2);
  EXPECT_EQ(in.layers.layer_fixed, (std::vector<int32_t>{0, 0, 0}));
  // Each modulus is the value in the file times 10.197162129779283. The comparison is exact, so
  // the stored value must equal this single product bit for bit.
  EXPECT_EQ(in.layers.layer_modulus,
            (std::vector<double>{
                3000 * 10.197162129779283, 300 * 10.197162129779283, 80 * 10.197162129779283}));
  EXPECT_EQ(in.layers.layer_poisson, (std::vector<double>{0.35, 0.35, 0.4}));
  // The last layer is the half-space, stored with thickness 0.
  EXPECT_EQ(in.layers.layer_thickness, (std::vector<double>{15, 30, 0}));
  EXPECT_EQ(in.layers.layer_slip, (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(in.sensor_offset, (std::vector<double>{0, 30, 60, 90, 120}));
  EXPECT_EQ(in.plate_load, 50 * 101.97162129779282);
  EXPECT_EQ(in.plate_radius, 15.0);
  // Only the sum is pinned: the three output options add up to 3 for this input.
  EXPECT_EQ(in.output_options[0] + in.output_options[1] + in.output_options[2], 3);
  EXPECT_EQ(r.flag, 0);
  EXPECT_EQ(in.regularization_parameter, 0.001);
  EXPECT_EQ(in.convergence_tolerance, 0.001);
  EXPECT_EQ(in.max_iterations, 100);
  EXPECT_EQ(in.max_change_percent, 10);
  // Seed row in MPa, from the converted modulus.
  EXPECT_EQ(r.data.modulus_history(1, 1), 3000 * 10.197162129779283 * 0.0980665);
  // With max_iterations at 100, both histories get 102 rows and the match table 100. Columns
  // follow the 3 layers and 5 sensors, and drop rows follow the 2 drops.
  EXPECT_EQ(r.data.modulus_history.rows, 102);
  EXPECT_EQ(r.data.modulus_history.cols, 3);
  EXPECT_EQ(r.data.deflection_history.rows, 102);
  EXPECT_EQ(r.data.deflection_history.cols, 5);
  EXPECT_EQ(r.data.match_table.rows, 100);
  EXPECT_EQ(r.data.drop_deflection.rows, 2);
}

// Two drops of 40 and 60 kN with the same deflections, standard load 50 kN: the mean is the
// average of 50/40 and 50/60 times the deflection, in cm.
TEST(ReadDataSet, AveragesDropsNormalisedToTheStandardLoad) {
  const ReadResult r = read_all(InputText{}.text());
  ASSERT_EQ(r.end_of_input, 0);
  const double d[] = {480, 330, 215, 150, 110};
  for (int j = 1; j <= 5; ++j) {
    SCOPED_TRACE(j);
    // For sensor 2: 330 x (1.25 + 0.8333) / 2 = 343.75 micrometres, and / 10000 gives 0.034375 cm.
    const double expected = (50.0 / 40.0 * d[j - 1] + 50.0 / 60.0 * d[j - 1]) / 2 / 10000;
    expect_relative(r.data.mean_deflection[j - 1], expected);
    // Row 1 of the deflection history holds the measured mean itself, bit for bit.
    EXPECT_EQ(r.data.deflection_history(1, j), r.data.mean_deflection[j - 1]);
    // drop_deflection keeps each drop's reading as written, neither normalised nor divided down to
    // cm.
    EXPECT_EQ(r.data.drop_deflection(2, j), d[j - 1]);
  }
  // Drop loads take the same factor as the standard load.
  EXPECT_EQ(r.data.drop_load[0], 40 * 101.97162129779282);
  expect_relative(r.data.mean_deflection[0], 0.05);  // 480 x 25/24 = 500 micrometres
}

TEST(ReadDataSet, OneLayerOneSensorOneDrop) {
  InputText t;
  t.layers.clear();
  // With the layers cleared, the half-space is the only layer. Its first field is the fixed flag,
  // read as 1 here.
  t.half_space = {"1", "100", "0.35"};
  t.sensors = {"0"};
  t.n_drops = "1";
  t.drops = {{"1,0,\"99:99\",49", {"1100"}, "999.9,\"Run1\""}};
  const ReadResult r = read_all(t.text());
  EXPECT_EQ(r.input.n_layers, 1);
  EXPECT_EQ(r.input.n_sensors, 1);
  EXPECT_EQ(r.input.layers.layer_fixed, (std::vector<int32_t>{1}));
  EXPECT_EQ(r.input.layers.layer_modulus, (std::vector<double>{100 * 10.197162129779283}));
  ASSERT_EQ(r.end_of_input, 0);
  // With one drop there is nothing to average: only 50/49 times 1100 micrometres, in cm.
  expect_relative(r.data.mean_deflection[0], 50.0 / 49.0 * 1100 / 10000);
}

// Layouts that must read exactly like the front end's file.
TEST(ReadInput, LayoutVariantsReadTheSame) {
  const std::string base = InputText{}.text();
  // Each variant is compared field by field with the reading of the plain file.
  const ReadResult expected = read_all(base);
  InputText spread;
  // A layer's values are broken over lines, with an empty line inside the group.
  spread.layers = {{"0\r\n3000", "0.35", "15\r\n\r\n0"}, {"0", "300\r\n0.35 30 0"}};
  InputText extra;
  // Values beyond those a statement needs are dropped with the rest of their line.
  extra.drops[0].deflections[2] = "215 999";
  extra.sensors.back() = "120   7   8";
  InputText commas;
  commas.layers = {{"0,3000,0.35,15,0"}, {"0 , 300 , 0.35 , 30 , 0"}};
  commas.half_space = {"0,80,0.4"};
  // A comma after the last value ends it without adding a value.
  commas.load = "50,";
  InputText notes;
  // The quoted note keeps its comma and slash, so neither cuts the drop's statement short.
  notes.drops[0] = {"17,3,\"10:42:17+extra\",40", notes.drops[0].deflections, "12.5,\"a, b/c\""};
  notes.drops[1].trailer = "999.9, Run2";
  struct Case {
    const char* name;
    std::string text;
  };
  // The last case drops the final two characters of base, its closing "\r\n".
  const Case cases[] = {
      {"no empty lines", replace_all(base, "\r\n\r\n", "\r\n")},
      {"empty lines everywhere", replace_all(base, "\r\n", "\r\n\r\n \r\n")},
      {"LF line ends", replace_all(base, "\r\n", "\n")},
      {"layer values spread over lines", spread.text()},
      {"extra values ignored", extra.text()},
      {"commas in place of blanks", commas.text()},
      {"quoted notes with commas, long tag", notes.text()},
      {"last line without its line end", base.substr(0, base.size() - 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult r = read_all(c.text);
    EXPECT_EQ(r.input.layers.layer_modulus, expected.input.layers.layer_modulus);
    EXPECT_EQ(r.input.layers.layer_poisson, expected.input.layers.layer_poisson);
    EXPECT_EQ(r.input.layers.layer_thickness, expected.input.layers.layer_thickness);
    EXPECT_EQ(r.input.sensor_offset, expected.input.sensor_offset);
    EXPECT_EQ(r.input.plate_load, expected.input.plate_load);
    EXPECT_EQ(r.input.plate_radius, expected.input.plate_radius);
    EXPECT_EQ(r.input.regularization_parameter, expected.input.regularization_parameter);
    // Every layout still yields the first data set.
    EXPECT_EQ(r.end_of_input, 0);
    EXPECT_EQ(r.data.mean_deflection, expected.data.mean_deflection);
  }
}

TEST(ReadInput, RegularizationParameterZeroIsKept) {
  InputText t;
  // A parameter of 0 is read as 0 and is not refused. The editor-bound case below accepts it too.
  t.parameter = "0";
  EXPECT_EQ(read_all(t.text()).input.regularization_parameter, 0.0);
}

TEST(ReadDataSet, SetsOneAfterAnotherThenTheEnd) {
  TempDir dir;
  const test::CurrentFolder in(dir.path());
  // Three calls for sets 1, 2 and 3 on one open unit, while the file holds two sets.
  std::filesystem::copy_file(test::test_data_dir() / "two_data_sets.dat", "inp.dat");
  InputData input;
  DataSet data;
  InputUnit file;
  int32_t flag = -1, end = -1;
  read_input(file, input, data, flag);
  read_data_set(file, input, data, end, 1);
  ASSERT_EQ(end, 0);
  // Hand-computed: (50/49.2 x 610 + 50/50.8 x 632) / 2 / 10000.
  expect_relative(data.mean_deflection[0], (50 / 49.2 * 610 + 50 / 50.8 * 632) / 2 / 10000);
  read_data_set(file, input, data, end, 2);
  ASSERT_EQ(end, 0);
  // Copied so that the third call can be checked for leaving the means alone.
  const std::vector<double> second = data.mean_deflection;
  expect_relative(second[2], (50 / 48.7 * 244 + 50 / 51.1 * 256) / 2 / 10000);
  read_data_set(file, input, data, end, 3);
  // No third set: end becomes 1, and neither the means nor history row 1 change.
  EXPECT_EQ(end, 1);
  EXPECT_EQ(data.mean_deflection, second);  // left as it was
  EXPECT_EQ(data.deflection_history(1, 3), second[2]);
}

TEST(ReadDataSet, FewerDropsThanDeclaredIsTheEndOfInput) {
  InputText t;
  // Only two drop groups follow. Running out before a drop starts is the end of input, 1, and not
  // a failure.
  t.n_drops = "3";
  EXPECT_EQ(read_all(t.text()).end_of_input, 1);
}

TEST(ReadDataSet, EndInsideADropGroupIsEndOfFile) {
  const std::string text = InputText{}.text();
  // Keeps the text through "480\r\n", the first deflection of the first drop (+5 is that token's
  // length), so the file ends inside a drop group.
  const std::string cut = text.substr(0, text.find("480\r\n") + 5);
  try {
    read_all(cut);
    FAIL() << "no failure";
  } catch (const RuntimeFailure& f) {
    EXPECT_EQ(f.number, kEndOfFile);
    EXPECT_EQ(f.unit, 1);
    EXPECT_EQ(f.path, "inp.dat");
  }
}

// The cases pin one sublayer per started 100 cm, with 100.009 still counting as one, and 1001 for
// an enormous thickness.
TEST(ModelSublayerCount, FollowsTheModelsSplitRule) {
  // clang-format off
  const std::array<std::pair<double, int>, 7> cases = {{
      {15, 1}, {100, 1}, {100.009, 1}, {100.02, 2}, {200, 2}, {250, 3}, {1e300, 1001}}};
  // clang-format on
  for (auto [cm, count] : cases) EXPECT_EQ(model_sublayer_count(cm), count) << cm << " cm";
}

// Values the engine cannot compute with are refused with a line naming the value.
TEST(ReadInput, RejectsValuesTheEngineCannotComputeWith) {
  struct Case {
    const char* name;
    std::function<void(InputText&)> change;
    const char* message;  // empty: accepted
  };
  // Counts are probed at their edges: layers and sensors refused at 0 and 21, drops at 0, -5 and
  // 10001. Each message is matched as a substring.
  const std::vector<Case> cases = {
      {"no layers", [](InputText& t) { t.counts = "0   5"; }, "number of layers is 0"},
      {"21 layers", [](InputText& t) { t.counts = "21   5"; }, "number of layers is 21"},
      {"no sensors", [](InputText& t) { t.counts = "3   0"; }, "number of sensors is 0"},
      {"21 sensors", [](InputText& t) { t.counts = "3   21"; }, "number of sensors is 21"},
      {"no drops", [](InputText& t) { t.n_drops = "0"; }, "number of drops is 0"},
      {"negative drops", [](InputText& t) { t.n_drops = "-5"; }, "number of drops is -5"},
      {"too many drops", [](InputText& t) { t.n_drops = "10001"; }, "number of drops is 10001"},
      {"modulus 0", [](InputText& t) { t.layers[1][1] = "0"; }, "layer 2: modulus 0 MPa"},
      {"half-space modulus", [](InputText& t) { t.half_space[1] = "-80"; }, "layer 3: modulus -80"},
      {"Poisson -1", [](InputText& t) { t.layers[0][2] = "-1"; }, "layer 1: Poisson's ratio -1"},
      {"Poisson 0.6",
       [](InputText& t) { t.half_space[2] = "0.6"; },
       "layer 3: Poisson's ratio 0.6"},
      {"thickness 0", [](InputText& t) { t.layers[0][3] = "0"; }, "layer 1: thickness 0 cm"},
      {"slip 1", [](InputText& t) { t.layers[1][4] = "1"; }, "layer 2: slip rate 1 "},
      {"slip negative", [](InputText& t) { t.layers[0][4] = "-0.1"; }, "layer 1: slip rate -0.1"},
      {"offset negative", [](InputText& t) { t.sensors[1] = "-30"; }, "sensor 2: offset -30 cm"},
      {"standard load 0", [](InputText& t) { t.load = "0"; }, "standard load 0 kN"},
      {"plate radius 0", [](InputText& t) { t.radius = "0"; }, "plate radius 0 cm"},
      {"drop load 0",
       [](InputText& t) { t.drops[1].header = "2,0,\"99:99\",0"; },
       "data set 1, drop 2: load 0 kN"},
      {"parameter 1", [](InputText& t) { t.parameter = "1"; }, "regularization parameter 1 "},
      {"parameter negative", [](InputText& t) { t.parameter = "-1E-3"; }, "parameter -0.001"},
      {"too many sublayers",
       [](InputText& t) {
         // The split rule gives 600 + 500 sublayers, over 1000. The "1000 sublayers" case gets 998
         // from 99800 cm and one from the 30 cm layer, and passes.
         t.layers[0][3] = "60000";
         t.layers[1][3] = "50000";
       },
       "more than 1000 model sublayers"},
      // What the editor admits always passes.
      {"Poisson 0.49, slip 0.99, parameter 0",
       [](InputText& t) {
         // These sit just inside the refused edges: Poisson 0.6 and slip 1 are refused above, and
         // Poisson 0.5 passes below.
         t.layers[0][2] = "0.49";
         t.layers[0][4] = "0.99";
         t.parameter = "0";
       },
       ""},
      {"Poisson 0.5 and offset 0", [](InputText& t) { t.half_space[2] = "0.5"; }, ""},
      {"1000 sublayers", [](InputText& t) { t.layers[0][3] = "99800"; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputText t;
    c.change(t);
    try {
      // Reaching the next line means the input was accepted, which only an empty message allows.
      read_all(t.text());
      EXPECT_STREQ(c.message, "") << "accepted";
    } catch (const InputRejected& r) {
      // find("") matches any message, so it is the next check that fails a rejection of a case
      // meant to pass.
      EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
      EXPECT_STRNE(c.message, "") << r.message;
    } catch (const RuntimeFailure& f) {
      ADD_FAILURE() << "run-time failure " << f.number;
    }
  }
}

// Regression: a report named after one of the engine's own files would be opened over it, emptying
// the input being read or the result files.
TEST(ReadInput, ReportNamedAfterAnEngineFileIsRejected) {
  // "./DEF.OUT" and "a/../inp.dat" count as engine files too. "a/../inp.dat" also has a ".." part
  // yet gets this message, so this check comes before the folder check.
  for (const char* name :
       {"inp.dat", "SESF.LAB", "DEF.OUT", "MODULI.OUT", "./DEF.OUT", "a/../inp.dat"}) {
    SCOPED_TRACE(name);
    const std::string text = test::input_naming_report(name);
    try {
      read_all(text);
      ADD_FAILURE() << "accepted";
    } catch (const InputRejected& r) {
      EXPECT_NE(r.message.find("one of the engine's own files"), std::string::npos) << r.message;
    }
  }
  // The match is case-sensitive and covers the whole name.
  EXPECT_FALSE(is_engine_file("def.out"));
  EXPECT_FALSE(is_engine_file("inp.dat.out"));
}

// Regression: a report name such as '../victim.txt' or an absolute one was opened as it stood, so a
// run overwrote, and a rejected input emptied, a file outside the working folder. Only a name
// inside the working folder is accepted: no absolute name, no ".." part.
TEST(ReadInput, ReportNameLeadingOutOfTheFolderIsRejected) {
  const struct {
    const char* name;
    bool rejected;
  } cases[] = {
      {"../x.out", true},
      {"sub/../../x.out", true},
      {"sub/..", true},
      {"/x.out", true},
      {"..x.out", false},
      {"x..out", false},
      {"sub/x.out", false},
      {"./x.out", false},
  };
  // "..x.out" and "x..out" hold ".." only inside a part and pass. "sub/.." ends in a ".." part and
  // is refused, though it names the folder itself.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = test::input_naming_report(c.name);
    // `rejected` is also what leaves_working_folder returns for the name.
    EXPECT_EQ(leaves_working_folder(c.name), c.rejected);
    try {
      read_all(text);
      EXPECT_FALSE(c.rejected);
    } catch (const InputRejected& r) {
      EXPECT_TRUE(c.rejected);
      // The whole message is compared, name quoted as given.
      EXPECT_EQ(
          r.message,
          std::string("the report's name \"") + c.name + "\" leads out of the working folder");
    }
  }
}

// Regression: "1E400" overflowed to infinity and was taken as a modulus instead of failing the read
// with error 64.
TEST(ReadInput, NumberBeyondADoubleIsAConversionError) {
  InputText t;
  // The value is beyond a double, so the read fails with a RuntimeFailure, not an InputRejected
  // from the modulus check.
  t.layers[0][1] = "1E400";
  try {
    read_all(t.text());
    FAIL() << "accepted";
  } catch (const RuntimeFailure& f) {
    EXPECT_EQ(f.number, kConversionError);
  }
}

}  // namespace
}  // namespace orva
