/*
 * Supplies the inputs and checks that the tests of the built engine share: fixture text from the
 * test data folder, a fixture with its report name swapped, sorted folder listings, and runs of
 * the engine in temporary folders. outputs_of runs the engine to the end and collects its three
 * output files. write_earlier_files prepares a folder, and expect_earlier_files_kept then runs the
 * engine there and compares standard error, the report and the listing with a Refusal. make_socket
 * forks so that the chdir it needs leaves this process's directory alone.
 */
#include "engine_fixtures.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "process_wait.h"
#include "test_support.h"

namespace orva::test {

namespace fs = std::filesystem;

std::string fixture(const std::string& name) { return read_file(test_data_dir() / name); }

std::string eof_line(int unit, const std::string& file) {
  return "forrtl: severe (24): end-of-file during read, unit " + std::to_string(unit) + ", file " +
         file + "\n";
}

std::string input_naming_report(const std::string& name, const std::string& file) {
  std::string input = fixture(file);
  const std::string report = fs::path(file).stem().string() + ".out";
  // Replaces the first occurrence of the fixture's own report name, its stem plus .out
  // (three_layers.out by default), with the quoted name; if find gives npos, replace throws
  // std::out_of_range.
  return input.replace(input.find(report), report.size(), "'" + name + "'");
}

std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    // Tested before is_directory, which follows links, so a link to a folder is listed with @ and
    // not with /.
    if (e.is_symlink()) {
      name += "@";
    } else if (e.is_directory()) {
      name += "/";
    }
    names.push_back(name);
  }
  // Sorted by bytes, so capitals come first: DEF.OUT, MODULI.OUT, SESF.LAB, inp.dat, r.out.
  std::sort(names.begin(), names.end());
  return names;
}

bool front_end_sees_success(const fs::path& report) {
  std::error_code ec;
  const auto size = fs::file_size(report, ec);
  return !ec && size > 0;
}

bool make_socket(const fs::path& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.filename().c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ::_exit(::chdir(path.parent_path().c_str()) == 0 &&
                    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
                ? 0
                : 1);
  }
  // False when fork fails; otherwise true only when the child's chdir and bind both succeeded
  // within kRunLimit.
  return pid > 0 && exit_code_or_kill(pid, kRunLimit) == 0;
}

RunFiles outputs_of(const std::string& input) {
  TempDir dir;
  write_file(dir / "SESF.LAB", kHandshake);
  write_file(dir / "inp.dat", input);
  EXPECT_EQ(run_engine(dir.path()).exit_status, 0);
  return {read_file(dir / "r.out"), read_file(dir / "DEF.OUT"), read_file(dir / "MODULI.OUT")};
}

RunFiles first_set_of_three_layers() { return outputs_of(input_naming_report("r.out")); }

void write_earlier_files(const fs::path& dir) {
  write_file(dir / "SESF.LAB", kHandshake);
  write_file(dir / "inp.dat", input_naming_report("r.out"));
  for (const char* name : {"r.out", "DEF.OUT", "MODULI.OUT"}) write_file(dir / name, "earlier");
}

void expect_earlier_files_kept(const fs::path& dir, const Refusal& refusal, const Launch& launch) {
  TempDir io;
  const pid_t pid = start_engine(dir, io / "stderr", launch);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(exit_code_or_kill(pid, kRunLimit), 9);
  EXPECT_EQ(read_file(io / "stderr"), refusal.err);
  if (refusal.report != nullptr) {
    EXPECT_EQ(read_file(dir / "r.out"), refusal.report);
  } else {
    EXPECT_FALSE(fs::exists(dir / "r.out"));
  }
  EXPECT_EQ(read_file(dir / "DEF.OUT"), "earlier");
  EXPECT_EQ(read_file(dir / "MODULI.OUT"), "earlier");
  std::vector<std::string> names = {"DEF.OUT", "MODULI.OUT", "SESF.LAB", "inp.dat"};
  if (refusal.report != nullptr) names.emplace_back("r.out");
  EXPECT_EQ(listing(dir), names);
}

}  // namespace orva::test
