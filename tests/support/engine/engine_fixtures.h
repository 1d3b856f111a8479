// What the tests of the built engine share: its inputs (the handshake, the fixtures with another
// report name), the lines it ends with, the files a run leaves and how a folder looks afterwards,
// earlier files that a run must keep.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine_process.h"

namespace orva::test {

// SESF.LAB as the front end writes it.
inline const std::string kHandshake = "2958\r\n";

std::string fixture(const std::string& name);  // a file of tests/data

// The line of an end of file while `unit` reads `file`.
std::string eof_line(int unit, const std::string& file);

// The fixture `file` (three_layers.dat unless given) with the report named `name`, quoted so that a
// slash stays in the name.
std::string input_naming_report(const std::string& name,
                                const std::string& file = "three_layers.dat");

// The names in `dir`, sorted; a symbolic link marked with "@", a folder with "/".
std::vector<std::string> listing(const std::filesystem::path& dir);

// The front end's test of a run (it reads neither the status nor the console): the report exists
// and is not empty.
bool front_end_sees_success(const std::filesystem::path& report);

// A socket bound at `path`, made by a child process from inside its folder: a socket's path is
// limited to 108 bytes, which a long TMPDIR would pass. False when it could not be made.
bool make_socket(const std::filesystem::path& path);

// The report, DEF.OUT and MODULI.OUT of a run.
struct RunFiles {
  std::string report, def, moduli;
};

// The files of a run of `input`, whose report is r.out, alone in a folder.
RunFiles outputs_of(const std::string& input);

// Those of three_layers.dat's first data set alone.
RunFiles first_set_of_three_layers();

// The earlier report, DEF.OUT and MODULI.OUT of a run in `dir` of three_layers.dat, whose report is
// r.out; each holds "earlier".
void write_earlier_files(const std::filesystem::path& dir);

// An earlier file that the run may not replace, and what the run then gives.
struct Refusal {
  const char* file;    // the earlier file kept
  std::string err;     // the run's line
  const char* report;  // the report afterwards: nullptr for none
};

// Runs the engine in `dir` (prepared by write_earlier_files) and checks the refusal: status 9 and
// its line, the report as the refusal says, DEF.OUT and MODULI.OUT as they were (nothing was
// published), no temporary file and no lock file left.
void expect_earlier_files_kept(const std::filesystem::path& dir,
                               const Refusal& refusal,
                               const Launch& launch);

}  // namespace orva::test
