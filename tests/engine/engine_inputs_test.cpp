// The built engine's inputs and names: the handshake, inp.dat and the report's name in it
// (Shift-JIS on disk as UTF-8), inputs that are FIFOs, sockets or devices, and bad inputs with
// their forrtl line and status; engine_main in process for every prefix and bad byte of an input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "current_folder.h"
#include "engine_fixtures.h"
#include "engine_main.h"
#include "engine_process.h"
#include "forward_model.h"
#include "process_wait.h"
#include "test_support.h"

namespace orva {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::CurrentFolder;
using test::eof_line;
using test::exit_code_or_kill;
using test::fixture;
using test::kHandshake;
using test::listing;
using test::read_file;
using test::run_engine;
using test::start_engine;
using test::TempDir;
using test::write_file;

TEST(EngineInputs, HandshakeWithBlanksAndBlankLinesIsAccepted) {
  TempDir dir;
  write_file(dir / "SESF.LAB", "\r\n   \r\n  2958  \r\n\r\nmore\r\n");
  write_file(dir / "inp.dat", fixture("three_layers.dat"));
  const auto r = run_engine(dir.path());
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(fs::exists(dir / "three_layers.out"));
  EXPECT_EQ(read_file(dir / "SESF.LAB"), "\r\n   \r\n  2958  \r\n\r\nmore\r\n");  // kept
}

TEST(EngineInputs, OtherLaunchCodeStopsSilently) {
  TempDir dir;
  write_file(dir / "SESF.LAB", "2959\r\n");
  const auto r = run_engine(dir.path());
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(dir / "inp.dat"));  // never opened
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(EngineInputs, HandshakeFailures) {
  struct Case {
    const char* name;
    const char* handshake;  // nullptr: no "SESF.LAB"
    std::string err;
    int status;
  };
  const Case cases[] = {
      {"missing", nullptr, eof_line(7, "SESF.LAB"), 24},
      {"empty", "", eof_line(7, "SESF.LAB"), 24},
      {"text",
       "ORVA\r\n",
       "forrtl: severe (64): input conversion error, unit 7, file SESF.LAB\n",
       64},
      {"real",
       "2958.0\r\n",
       "forrtl: severe (64): input conversion error, unit 7, file SESF.LAB\n",
       64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.handshake != nullptr) write_file(dir / "SESF.LAB", c.handshake);
    const auto r = run_engine(dir.path());
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(fs::exists(dir / "SESF.LAB"));
    EXPECT_EQ(fs::file_size(dir / "SESF.LAB"), std::string(c.handshake ? c.handshake : "").size());
    EXPECT_FALSE(fs::exists(dir / "inp.dat"));
  }
}

TEST(EngineInputs, MissingInputIsCreatedEmptyAndEndOfFile) {
  TempDir dir;
  write_file(dir / "SESF.LAB", kHandshake);
  const auto r = run_engine(dir.path());
  EXPECT_EQ(r.exit_status, 24);
  EXPECT_EQ(r.err, eof_line(1, "inp.dat"));
  EXPECT_TRUE(fs::exists(dir / "inp.dat"));
  EXPECT_EQ(fs::file_size(dir / "inp.dat"), 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// No complete drop header: the report exists and is empty, the run ends normally.
TEST(EngineInputs, NoCompleteDropHeaderEndsNormallyWithAnEmptyReport) {
  const std::string full = fixture("three_layers.dat");
  const size_t drops = full.find("1,0,\"99:99\"");
  for (const std::string& text : {full.substr(0, drops), full.substr(0, drops + 6)}) {
    TempDir dir;
    write_file(dir / "SESF.LAB", kHandshake);
    write_file(dir / "inp.dat", text);
    const auto r = run_engine(dir.path());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(fs::exists(dir / "three_layers.out"));
    EXPECT_EQ(fs::file_size(dir / "three_layers.out"), 0u);
  }
}

// Regression: a report named after one of the engine's own files (here DEF.OUT) would be opened
// over that file and empty it.
TEST(EngineInputs, ReportNamedAfterAnEngineFileLeavesItAlone) {
  TempDir dir;
  std::string input = fixture("three_layers.dat");
  input.replace(input.find("three_layers.out"), 16, "DEF.OUT");
  write_file(dir / "SESF.LAB", kHandshake);
  write_file(dir / "inp.dat", input);
  write_file(dir / "DEF.OUT", "results of an earlier run\r\n");
  const auto r = run_engine(dir.path());
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err,
            "input error, file inp.dat: the report's name \"DEF.OUT\" is one of the engine's own "
            "files\n");
  EXPECT_EQ(read_file(dir / "DEF.OUT"), "results of an earlier run\r\n");
  EXPECT_EQ(read_file(dir / "inp.dat"), input);
}

// The report's name is Shift-JIS in the input and UTF-8 on disk.
TEST(EngineInputs, ReportNames) {
  struct Case {
    const char* name;
    std::string in_file;  // the report name as written in inp.dat
    int status;
    std::string err;
    std::string created;  // UTF-8 name of the report left behind, empty for none
  };
  const Case cases[] = {
      {"Japanese title", "\x95\xdc\x91\x95.out", 0, "", "\xe8\x88\x97\xe8\xa3\x85.out"},
      {"not Shift-JIS",
       "\x81.out",
       43,
       "forrtl: severe (43): file name specification error, unit 3, file \x81.out\n",
       ""},
      {"folder missing",
       "'no/r.out'",
       29,
       "forrtl: severe (29): file not found, unit 3, file no/r.out\n",
       ""},
      {"a folder",
       "'sub'",
       9,
       "forrtl: severe (9): permission to access file denied, unit 3, file sub\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directory(dir / "sub");
    std::string input = fixture("three_layers.dat");
    input.replace(input.find("three_layers.out"), 16, c.in_file);
    write_file(dir / "SESF.LAB", kHandshake);
    write_file(dir / "inp.dat", input);
    const auto r = run_engine(dir.path());
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (!c.created.empty()) {
      EXPECT_TRUE(fs::exists(dir / c.created));
    }
    // sub, SESF.LAB, inp.dat; after a run also the report, DEF.OUT and MODULI.OUT.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
              c.created.empty() ? 3 : 6);
  }
}

TEST(EngineInputs, BundledExampleAndFixturesRun) {
  struct Case {
    fs::path file;
    const char* report;
  };
  const Case cases[] = {
      {fs::path(ORVA_PROGRAM_DIR) / "Data" / "example.dat", "example.out"},
      {test::test_data_dir() / "one_layer.dat", "one_layer.out"},
      {test::test_data_dir() / "three_layers.dat", "three_layers.out"},
      {test::test_data_dir() / "two_data_sets.dat", "two_data_sets.out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    TempDir dir;
    write_file(dir / "SESF.LAB", kHandshake);
    fs::copy_file(c.file, dir / "inp.dat");
    const auto r = run_engine(dir.path());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(dir / c.report));
  }
}

// Pavements with slipping interfaces that the editor admits, run by the built engine on a basin
// that the model computed for moduli 20 % away from the seeds: every one ends with status 0 and
// finite moduli. (They used to end with status 4, the deflections not finite, after svdcmp pauses.)
TEST(EngineInputs, SlippingPavementsRun) {
  struct Layer {
    double modulus_mpa, poisson, thickness_cm, slip;
  };
  struct Case {
    const char* name;
    std::vector<Layer> layers;
  };
  // clang-format off
  const Case cases[] = {
    {"5 layers, slip 0.1 on four interfaces",
     {{4000, 0.35, 5, 0.1}, {3000, 0.35, 10, 0.1}, {1500, 0.35, 20, 0.1}, {300, 0.35, 40, 0.1}, {80, 0.40, 0, 0}}},
    {"2.5 m top layer, slip 0.1",       {{2000, 0.35, 250, 0.1}, {100, 0.40, 0, 0}}},
    {"2 layers, slip 0.99",             {{3000, 0.35, 20, 0.99}, {100, 0.40, 0, 0}}},
    {"3 layers, slip 0.5 and 0.05",     {{5000, 0.35, 15, 0.5}, {300, 0.35, 30, 0.05}, {60, 0.40, 0, 0}}},
    {"4 layers, springs on two",        {{6000, 0.35, 10, 0.9}, {1500, 0.35, 15, 0}, {250, 0.35, 30, 0.5}, {80, 0.40, 0, 0}}},
    {"4 layers, 2 cm top, slip 0.3",    {{8000, 0.35, 2, 0.3}, {3000, 0.35, 20, 0.2}, {200, 0.35, 60, 0.7}, {50, 0.45, 0, 0}}},
    {"5 layers, 120 cm layer 4",        {{5000, 0.35, 10, 0.2}, {2000, 0.35, 20, 0}, {500, 0.35, 30, 0.6}, {200, 0.35, 120, 0.9}, {60, 0.40, 0, 0}}},
  };
  // clang-format on
  const std::vector<double> offsets = {0, 20, 30, 45, 60, 90, 120, 150};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int nl = static_cast<int>(c.layers.size());
    std::vector<double> truth, poisson, thickness, slip;
    for (const Layer& l : c.layers) {
      truth.push_back(l.modulus_mpa * 1.2 / 0.0981);
      poisson.push_back(l.poisson);
      thickness.push_back(l.thickness_cm);
      slip.push_back(l.slip);
    }
    const double load_kgf = 50 / 9.81e-3;
    const ModelInputs inputs{nl, 8, poisson, thickness, slip, offsets, load_kgf, 15};
    ModelState state;
    std::vector<double> cm(offsets.size());
    compute_deflections(state, inputs, truth, cm);

    std::ostringstream in;
    in << "ORVA for Windows Ver2.2\r\n\r\nTITLE OF THE PROJECT\r\nslip\r\n\r\n"
       << "NAME OF FILE FOR ITERATION PROCESS\r\nslip.out\r\n\r\n"
       << "NO. OF LAYERS AND MEASUREMENT POINTS\r\n"
       << nl << "   8\r\n\r\nNUMBERS OF TOTAL DATA\r\n1\r\n\r\nLAYER PROPERTIES\r\n"
       << "IFIX    MODULUS(MPa)      MU       THICKNESS(cm)      SLIP RATE\r\n";
    for (int i = 0; i < nl; ++i) {
      const Layer& l = c.layers[static_cast<std::size_t>(i)];
      in << "0   " << l.modulus_mpa << "   " << l.poisson;
      if (i + 1 < nl) in << "   " << l.thickness_cm << "   " << l.slip;
      in << "\r\n";
    }
    in << "\r\nSENSOR POSITIONS(cm)\r\n0 20 30 45 60 90 120 150\r\n\r\n"
       << "STD LOAD AND RADIUS of PLATE\r\n50   15\r\n\r\n"
       << "OPTIONS FOR TYPE OF OUTPUT (1--> YES   0--> NO)\r\n"
       << "LAYER MODULI,ANALYTICAL DEFLECTIONS,DEFLECTION RATIO\r\n1  1  1\r\n\r\n"
       << "REGULARIZATION (1--> YES   0--> NO)\r\n0\r\n\r\nREGULARIZATION PARAMETER\r\n"
       << "(RECOMMENDED VALUE : LAYERS#<=3 --> 0.001, LAYERS#=>4 --> 0.03)\r\n0.001\r\n\r\n"
       << "FWD DEFLECTION DATA\r\n1,0,\"99:99\",50\r\n";
    in.precision(10);
    for (double d : cm) in << d * 1e4 << "\r\n";
    in << "999.9,\"Run1\"\r\n";

    TempDir dir;
    write_file(dir / "SESF.LAB", kHandshake);
    write_file(dir / "inp.dat", in.str());
    const auto r = run_engine(dir.path());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("svdcmp"), std::string::npos) << r.out;
    const std::string moduli = read_file(dir / "MODULI.OUT");
    ASSERT_FALSE(moduli.empty());
    EXPECT_EQ(moduli.find("NaN"), std::string::npos) << moduli;
    EXPECT_EQ(moduli.find("Infinity"), std::string::npos) << moduli;
    EXPECT_EQ(moduli.find("*"), std::string::npos) << moduli;
  }
}

// Regression: a FIFO as "SESF.LAB" or "inp.dat" held the engine in its open() until some writer
// came, for ever when none did (Control-C was the only way out), and a device was read as a file.
// An input that is not a regular file ends the run at once with the open failure of its unit.
TEST(EngineInputs, InputsThatAreNotRegularFilesAreRefusedAtOnce) {
  const auto fifo = [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); };
  const auto device = [](const fs::path& p) { fs::create_symlink("/dev/null", p); };
  const auto socket = [](const fs::path& p) { ASSERT_TRUE(test::make_socket(p)) << "bind " << p; };
  struct Case {
    const char* name;
    const char* file;
    int unit;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"SESF.LAB a FIFO", "SESF.LAB", 7, fifo},
      {"inp.dat a FIFO", "inp.dat", 1, fifo},
      {"inp.dat a link to a device", "inp.dat", 1, device},
      {"SESF.LAB a socket", "SESF.LAB", 7, socket},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TempDir io;
    write_file(dir / "SESF.LAB", kHandshake);
    fs::remove(dir / c.file);
    ASSERT_NO_FATAL_FAILURE(c.make(dir / c.file));
    const auto before = listing(dir.path());
    const pid_t pid = start_engine(dir.path(), io / "stderr");
    ASSERT_GE(pid, 0);
    EXPECT_EQ(exit_code_or_kill(pid, std::chrono::seconds(20)), 30);
    EXPECT_EQ(read_file(io / "stderr"),
              "forrtl: severe (30): open failure, unit " + std::to_string(c.unit) + ", file " +
                  c.file + "\n");
    EXPECT_EQ(listing(dir.path()), before);
  }
}

// Regression: the engine opened a FIFO input before it looked at it, which released a writer
// waiting in open() on it; the writer was then ended by SIGPIPE. The name is examined first: the
// run ends with 30 and the writer is still waiting for a reader, which it gets afterwards.
TEST(EngineInputs, FifoInputLeavesAWaitingWriterWaiting) {
  for (const auto& [file, unit] : {std::pair{"SESF.LAB", 7}, std::pair{"inp.dat", 1}}) {
    SCOPED_TRACE(file);
    TempDir dir;
    TempDir io;
    write_file(dir / "SESF.LAB", kHandshake);
    fs::remove(dir / file);
    const fs::path fifo = dir / file;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Child writer{::fork()};
    if (writer.pid == 0) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      ::_exit(fd >= 0 && ::write(fd, "waited", 6) == 6 ? 0 : 1);
    }
    ASSERT_GT(writer.pid, 0);
    ASSERT_TRUE(test::waits_in_system_call(writer.pid, SYS_openat)) << "the writer did not open";
    const pid_t engine = start_engine(dir.path(), io / "stderr");
    ASSERT_GT(engine, 0);
    EXPECT_EQ(exit_code_or_kill(engine, std::chrono::seconds(20)), 30);
    EXPECT_EQ(read_file(io / "stderr"),
              "forrtl: severe (30): open failure, unit " + std::to_string(unit) + ", file " + file +
                  "\n");
    EXPECT_EQ(::waitpid(writer.pid, nullptr, WNOHANG), 0) << "the writer was released";
    // A reader lets the writer go on.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    pollfd p{reader, POLLIN, 0};
    char bytes[16] = {};
    EXPECT_EQ(::poll(&p, 1, 20000), 1);
    EXPECT_EQ(::read(reader, bytes, sizeof bytes), 6);
    ::close(reader);
    EXPECT_EQ(std::string(bytes), "waited");
    EXPECT_EQ(writer.end_status(), 0);
  }
}

// Bad input never crashes: every prefix of a valid input ends normally or with a defined line.
TEST(EngineMain, EveryPrefixOfAnInputEndsInAnOrderlyWay) {
  const std::regex failure(
      "forrtl: severe \\((24|59|64)\\): (end-of-file during read|list-directed I/O syntax "
      "error|input conversion error), unit 1, file inp\\.dat\n");
  const std::regex rejected("input error, file inp\\.dat: [^\n]+\n");
  // Cuts run up to the end of the first data set, so that few prefixes hold a complete set.
  struct Case {
    const char* name;
    const char* end;  // the cuts stop here; nullptr: the whole file
  };
  for (const Case& c : {Case{"three_layers.dat", nullptr}, Case{"two_data_sets.dat", "7,15,"}}) {
    const char* name = c.name;
    const std::string full = fixture(name);
    const size_t last = c.end == nullptr ? full.size() : full.find(c.end);
    ASSERT_NE(last, std::string::npos);
    TempDir dir;
    CurrentFolder in(dir.path());
    int normal = 0;
    for (size_t cut = 0; cut <= last; ++cut) {
      write_file("SESF.LAB", kHandshake);
      write_file("inp.dat", full.substr(0, cut));
      std::ostringstream err;
      const int status = engine_main(err);
      const std::string line = err.str();
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut) + ": " + line);
      if (status == 0) {
        EXPECT_EQ(line, "");
        ++normal;
      } else if (status == 2) {
        EXPECT_TRUE(std::regex_match(line, rejected));
      } else {
        EXPECT_TRUE(std::regex_match(line, failure));
        EXPECT_EQ(line.substr(16, 2), std::to_string(status));
      }
    }
    EXPECT_GT(normal, 0);
  }
}

// Bad bytes anywhere in front of the drop data: a defined line, or a normal end (nothing to
// compute, since the file holds no drop).
TEST(EngineMain, AnyBadByteInTheHeaderEndsInAnOrderlyWay) {
  // A changed report name can also fail to open on unit 3.
  const std::regex failure(
      "forrtl: severe \\((24|59|64)\\): (end-of-file during read|list-directed I/O syntax "
      "error|input conversion error), unit 1, file inp\\.dat\n|"
      "forrtl: severe \\((43|29|9|30)\\): [a-z ]+, unit 3, file [^\n]*\n");
  const std::regex rejected("input error, file inp\\.dat: [^\n]+\n");
  const std::string full = fixture("three_layers.dat");
  const std::string header = full.substr(0, full.find("1,0,\"99:99\""));
  TempDir dir;
  CurrentFolder in(dir.path());
  write_file("SESF.LAB", kHandshake);
  int kinds[256] = {};
  for (size_t at = 0; at < header.size(); ++at) {
    for (char bad : {'(', '"', '.', '/', 'x'}) {
      std::string text = header;
      text[at] = bad;
      write_file("inp.dat", text);
      std::ostringstream err;
      const int status = engine_main(err);
      const std::string line = err.str();
      SCOPED_TRACE("byte " + std::to_string(at) + " as " + bad + ": " + line);
      ASSERT_TRUE(status >= 0 && status < 256);
      ++kinds[status];
      if (status == 0) {
        EXPECT_EQ(line, "");
      } else if (status == 2) {
        EXPECT_TRUE(std::regex_match(line, rejected));
      } else {
        EXPECT_TRUE(std::regex_match(line, failure));
        EXPECT_EQ(line.find("(" + std::to_string(status) + ")"), 15u);
      }
    }
  }
  // Each kind of ending occurs.
  for (int status : {0, 2, 24, 59, 64}) EXPECT_GT(kinds[status], 0) << status;
}

}  // namespace
}  // namespace orva
