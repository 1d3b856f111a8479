// The built engine's files and its refusals: the report and the result files published whole or not
// at all, never outside the working folder; earlier files that are read-only, immutable or in a
// folder that may not be written are kept; a file-size limit or a failing write leaves no
// half-written file; a failed input removes the earlier report.
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "current_folder.h"
#include "engine_fixtures.h"
#include "engine_main.h"
#include "engine_process.h"
#include "failing_sink.h"
#include "inode_flag.h"
#include "privileges.h"
#include "process_wait.h"
#include "test_support.h"

namespace orva {
namespace {

namespace fs = std::filesystem;
using test::CurrentFolder;
using test::eof_line;
using test::exit_code_or_kill;
using test::expect_earlier_files_kept;
using test::first_set_of_three_layers;
using test::fixture;
using test::front_end_sees_success;
using test::InodeFlag;
using test::input_naming_report;
using test::kHandshake;
using test::kRunLimit;
using test::listing;
using test::read_file;
using test::Refusal;
using test::run_engine;
using test::RunFiles;
using test::start_engine;
using test::TempDir;
using test::write_earlier_files;
using test::write_file;

// A second run leaves nothing of the first run's report.
TEST(EngineFiles, RunOverwritesTheReport) {
  TempDir dir;
  write_file(dir / "SESF.LAB", kHandshake);
  write_file(dir / "inp.dat", fixture("two_data_sets.dat"));
  const std::string old(5000, 'x');
  write_file(dir / "two_data_sets.out", old);
  const auto r = run_engine(dir.path());
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(read_file(dir / "two_data_sets.out").find('x'), std::string::npos);
}

// Regression: an input that failed after the report's name was read left the earlier run's report
// in place, and the front end, which only looks for a non-empty report, took the run for a success.
// An old report never survives a run whose input fails once the report's name is known.
TEST(EngineFiles, FailedInputRemovesAnEarlierReport) {
  const std::string full = fixture("three_layers.dat");
  std::string zero_modulus = full;
  zero_modulus.replace(zero_modulus.find("3000"), 4, "0   ");
  std::string bad_number = full;
  bad_number.replace(bad_number.find("3000"), 4, "1E400");
  std::string zero_drop_load = full;
  zero_drop_load.replace(zero_drop_load.find("\"99:99\",60"), 10, "\"99:99\",0");
  struct Case {
    const char* name;
    std::string input;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"modulus 0",
       zero_modulus,
       2,
       "input error, file inp.dat: layer 1: modulus 0 MPa must be above 0\n"},
      {"1E400",
       bad_number,
       64,
       "forrtl: severe (64): input conversion error, unit 1, file inp.dat\n"},
      {"drop load 0",
       zero_drop_load,
       2,
       "input error, file inp.dat: data set 1, drop 2: load 0 kN must be above 0\n"},
      {"cut after the name", full.substr(0, full.find("NO. OF")), 24, eof_line(1, "inp.dat")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "SESF.LAB", kHandshake);
    write_file(dir / "inp.dat", c.input);
    write_file(dir / "three_layers.out", "report of an earlier run\r\n");
    const auto r = run_engine(dir.path());
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(fs::exists(dir / "three_layers.out"));
  }
}

// Regression: a second data set that was rejected as input emptied the whole report, the first
// set's complete records included, while its DEF.OUT and MODULI.OUT stayed. A hand-made run whose
// second data set fails keeps the complete report and result files of the first one, and its
// status says that it failed.
TEST(EngineFiles, FailureInALaterDataSetKeepsTheEarlierSetsComplete) {
  const RunFiles first = first_set_of_three_layers();
  const std::string input = input_naming_report("r.out");
  const std::string drops = input.substr(input.find("1,0,\"99:99\""));
  std::string zero_load = drops;
  zero_load.replace(zero_load.find("\"99:99\",40"), 10, "\"99:99\",0");
  struct Case {
    const char* name;
    std::string second_set;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"cut in a drop group", drops.substr(0, 30), 24, eof_line(1, "inp.dat")},
      {"drop load 0",
       zero_load,
       2,
       "input error, file inp.dat: data set 2, drop 1: load 0 kN must be above 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "SESF.LAB", kHandshake);
    write_file(dir / "inp.dat", input + c.second_set);
    const auto r = run_engine(dir.path());
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_file(dir / "r.out"), first.report);
    EXPECT_EQ(read_file(dir / "DEF.OUT"), first.def);
    EXPECT_EQ(read_file(dir / "MODULI.OUT"), first.moduli);
    EXPECT_EQ(listing(dir.path()),
              (std::vector<std::string>{"DEF.OUT", "MODULI.OUT", "SESF.LAB", "inp.dat", "r.out"}));
  }
}

// The working folder "work" inside a folder that stands for everything outside it, which holds
// "victim.txt".
TEST(EngineFiles, OutputsNeverLeaveTheFolderNorPassALink) {
  const std::string victim_bytes = "a file outside the working folder\n";
  using Prepare = std::function<void(const fs::path& work, const fs::path& outside)>;
  struct Case {
    const char* name;
    std::string report;  // the report's name in inp.dat
    Prepare prepare;
    int status;
    std::string err;
    std::vector<std::string> files;  // the working folder afterwards
  };
  const std::vector<std::string> all = {"DEF.OUT", "MODULI.OUT", "SESF.LAB", "inp.dat", "r.out"};
  auto folder = [](const char* name) {
    return [name](const fs::path& work, const fs::path&) { fs::create_directory(work / name); };
  };
  auto link_out = [](const char* name, const char* target) {
    return [name, target](const fs::path& work, const fs::path& outside) {
      fs::remove(work / name);
      fs::create_symlink(outside / target, work / name);
    };
  };
  auto severe = [](int n, const std::string& message, int unit, const std::string& file) {
    return "forrtl: severe (" + std::to_string(n) + "): " + message + ", unit " +
           std::to_string(unit) + ", file " + file + "\n";
  };
  const std::string denied = "permission to access file denied";
  const std::string leaves = "\" leads out of the working folder\n";
  const Case cases[] = {
      // Regression: with DEF.OUT or MODULI.OUT a folder the engine ended with status 9 but had
      // already written the whole report, so the front end showed a success.
      {"DEF.OUT a folder",
       "r.out",
       folder("DEF.OUT"),
       9,
       severe(9, denied, 2, "DEF.OUT"),
       {"DEF.OUT/", "SESF.LAB", "inp.dat"}},
      {"MODULI.OUT a folder",
       "r.out",
       folder("MODULI.OUT"),
       9,
       severe(9, denied, 2, "MODULI.OUT"),
       {"MODULI.OUT/", "SESF.LAB", "inp.dat"}},
      {"the report a link to a file outside, MODULI.OUT a folder",
       "r.out",
       [&](const fs::path& work, const fs::path& outside) {
         link_out("r.out", "victim.txt")(work, outside);
         fs::create_directory(work / "MODULI.OUT");
       },
       9,
       severe(9, denied, 2, "MODULI.OUT"),
       {"MODULI.OUT/", "SESF.LAB", "inp.dat"}},
      // Regression: the outputs were opened through a symbolic link, overwriting the file outside,
      // and a dangling link created its target outside the folder.
      {"DEF.OUT a link to a file outside", "r.out", link_out("DEF.OUT", "victim.txt"), 0, "", all},
      {"MODULI.OUT a link to a file outside",
       "r.out",
       link_out("MODULI.OUT", "victim.txt"),
       0,
       "",
       all},
      {"the report a link to a file outside", "r.out", link_out("r.out", "victim.txt"), 0, "", all},
      {"DEF.OUT a dangling link", "r.out", link_out("DEF.OUT", "none.txt"), 0, "", all},
      {"MODULI.OUT a dangling link", "r.out", link_out("MODULI.OUT", "none.txt"), 0, "", all},
      {"the report a dangling link", "r.out", link_out("r.out", "none.txt"), 0, "", all},
      {"SESF.LAB a link to a file outside",  // read, never written
       "r.out",
       link_out("SESF.LAB", "victim.txt"),
       64,
       severe(64, "input conversion error", 7, "SESF.LAB"),
       {"SESF.LAB@", "inp.dat"}},
      // Regression: a missing SESF.LAB or inp.dat was created through a dangling link, leaving an
      // empty file at the link's target outside the folder.
      {"SESF.LAB a dangling link",
       "r.out",
       link_out("SESF.LAB", "none.txt"),
       30,
       severe(30, "open failure", 7, "SESF.LAB"),
       {"SESF.LAB@", "inp.dat"}},
      {"inp.dat a dangling link",
       "r.out",
       link_out("inp.dat", "none.txt"),
       30,
       severe(30, "open failure", 1, "inp.dat"),
       {"SESF.LAB", "inp.dat@"}},
      // Regression: a report name with a ".." part left the folder: a rejected input emptied the
      // file outside, and a valid one overwrote it with the report.
      {"report name ../victim.txt",
       "../victim.txt",
       nullptr,
       2,
       "input error, file inp.dat: the report's name \"../victim.txt" + leaves,
       {"SESF.LAB", "inp.dat"}},
      {"report name sub/../../victim.txt",
       "sub/../../victim.txt",
       folder("sub"),
       2,
       "input error, file inp.dat: the report's name \"sub/../../victim.txt" + leaves,
       {"SESF.LAB", "inp.dat", "sub/"}},
      {"report name sub/x.out",
       "sub/x.out",
       folder("sub"),
       0,
       "",
       {"DEF.OUT", "MODULI.OUT", "SESF.LAB", "inp.dat", "sub/"}},
      // Regression: a report name whose folder is a symbolic link was opened through the link and
      // overwrote the file outside.
      {"report name sub/victim.txt with sub a link to the folder outside",
       "sub/victim.txt",
       [](const fs::path& work, const fs::path& outside) {
         fs::create_directory_symlink(outside, work / "sub");
       },
       30,
       severe(30, "open failure", 3, "sub/victim.txt"),
       {"SESF.LAB", "inp.dat", "sub@"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir outside;
    const fs::path work = outside / "work";
    fs::create_directory(work);
    write_file(outside / "victim.txt", victim_bytes);
    write_file(work / "SESF.LAB", kHandshake);
    write_file(work / "inp.dat", input_naming_report(c.report));
    if (c.prepare) c.prepare(work, outside.path());
    const auto r = run_engine(work);
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(listing(work), c.files);
    EXPECT_EQ(read_file(outside / "victim.txt"), victim_bytes);
    EXPECT_EQ(listing(outside.path()), (std::vector<std::string>{"victim.txt", "work/"}));
    if (c.report.find("victim") == std::string::npos) {  // a name the front end could give
      EXPECT_EQ(front_end_sees_success(work / c.report), c.status == 0);
    }
  }
}

// Regression: an absolute report name wrote the report (or, for a rejected input, emptied the file)
// wherever it pointed. It is refused before anything is touched, even the file it names. The name
// reaches the file outside through the engine's own current directory, so that it fits the name
// field whatever the length of TMPDIR.
TEST(EngineFiles, AbsoluteReportNameIsRejected) {
  TempDir outside;
  const fs::path work = outside / "work";
  fs::create_directory(work);
  const fs::path victim = outside / "victim.out";
  const std::string name = "/proc/self/cwd/../victim.out";
  write_file(victim, "a file outside the working folder\n");
  write_file(work / "SESF.LAB", kHandshake);
  write_file(work / "inp.dat", input_naming_report(name));
  const auto r = run_engine(work);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err,
            "input error, file inp.dat: the report's name \"" + name +
                "\" leads out of the working folder\n");
  EXPECT_EQ(read_file(victim), "a file outside the working folder\n");
  EXPECT_EQ(listing(work), (std::vector<std::string>{"SESF.LAB", "inp.dat"}));
}

const std::string kDenied = "forrtl: severe (9): permission to access file denied, unit ";

// clang-format off
const Refusal kRefusals[] = {
    {"r.out",      kDenied + "3, file r.out\n",      "earlier"},
    {"DEF.OUT",    kDenied + "2, file DEF.OUT\n",    nullptr},
    {"MODULI.OUT", kDenied + "2, file MODULI.OUT\n", nullptr},
};
// clang-format on

// Regression: a read-only earlier DEF.OUT or MODULI.OUT stopped the run with status 9 and was
// kept, while a read-only earlier report was removed and replaced. One rule for the three: a
// read-only earlier file is kept, for root too, and the run ends with status 9 where it would be
// written, after its unit's line.
TEST(EngineFiles, ReadOnlyEarlierFilesAreKept) {
  for (const Refusal& refusal : kRefusals) {
    SCOPED_TRACE(refusal.file);
    TempDir dir;
    write_earlier_files(dir.path());
    ASSERT_EQ(::chmod((dir / refusal.file).c_str(), 0444), 0);
    ASSERT_NO_FATAL_FAILURE(expect_earlier_files_kept(dir.path(), refusal, {}));
  }
  // The same run with every earlier file writable replaces all three.
  const RunFiles first = first_set_of_three_layers();
  TempDir dir;
  write_earlier_files(dir.path());
  EXPECT_EQ(run_engine(dir.path()).exit_status, 0);
  EXPECT_EQ(read_file(dir / "r.out"), first.report);
  EXPECT_EQ(read_file(dir / "DEF.OUT"), first.def);
  EXPECT_EQ(read_file(dir / "MODULI.OUT"), first.moduli);
}

// A working folder that may not be written: the lock file cannot be created, the run goes on
// without it and ends with 9 where it opens the report; the earlier report stays. Root runs the
// engine without the capabilities that would let it write there.
TEST(EngineFiles, FolderThatMayNotBeWrittenKeepsTheEarlierFiles) {
  const bool root = ::geteuid() == 0;
  if (root) {
    const std::string why = test::file_privileges_cannot_be_dropped(test::engine_path());
    if (!why.empty()) GTEST_SKIP() << why;
  }
  TempDir dir;
  write_earlier_files(dir.path());
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  // Writable again before the folder is removed, whatever happens.
  const std::unique_ptr<const fs::path, void (*)(const fs::path*)> writable_again(
      &dir.path(), [](const fs::path* p) { ::chmod(p->c_str(), 0700); });
  expect_earlier_files_kept(dir.path(),
                            {nullptr, kDenied + "3, file r.out\n", "earlier"},
                            {.drop_file_privileges = root});
}

// Regression: an immutable or append-only earlier file (chattr +i, +a) was not seen as read-only:
// faccessat answers EPERM for it, not EACCES. With MODULI.OUT so, DEF.OUT was published and the
// run ended with 9 only at the rename of MODULI.OUT, leaving a new DEF.OUT beside the old
// MODULI.OUT. Such files are refused as read-only ones are, before anything is published.
TEST(EngineFiles, ImmutableAndAppendOnlyEarlierFilesAreKept) {
  struct Flag {
    const char* name;
    int flag;
  };
  for (const Flag& f : {Flag{"immutable", FS_IMMUTABLE_FL}, Flag{"append-only", FS_APPEND_FL}}) {
    TempDir probe;
    write_file(probe / "file", "");
    if (const int error = InodeFlag(probe / "file", f.flag).error(); error != 0) {
      GTEST_SKIP() << "a file cannot be made " << f.name << " here (" << std::strerror(error)
                   << "): it takes CAP_LINUX_IMMUTABLE and a file system that has the flag";
    }
  }
  for (const Flag& f : {Flag{"immutable", FS_IMMUTABLE_FL}, Flag{"append-only", FS_APPEND_FL}}) {
    for (const Refusal& refusal : kRefusals) {
      SCOPED_TRACE(std::string(f.name) + " " + refusal.file);
      TempDir dir;
      write_earlier_files(dir.path());
      const InodeFlag flag(dir / refusal.file, f.flag);
      ASSERT_EQ(flag.error(), 0) << std::strerror(flag.error());
      ASSERT_NO_FATAL_FAILURE(expect_earlier_files_kept(dir.path(), refusal, {}));
    }
  }
}

// Regression: past the file-size limit (ulimit -f) the engine was ended by SIGXFSZ: status 153, no
// line, its temporary file left behind. The write fails instead: status 38 and its line, no
// temporary file; after a first complete data set the report keeps it, beside its result files.
TEST(EngineFiles, FileSizeLimitEndsWithAWriteError) {
  const RunFiles first = first_set_of_three_layers();
  const std::string one = input_naming_report("r.out");
  const std::string two = one + one.substr(one.find("1,0,\"99:99\""));
  struct Case {
    const char* name;
    std::string input;
    rlim_t limit;
    const RunFiles* left;  // the files afterwards, nullptr for none
  };
  const Case cases[] = {
      {"in the first data set", one, 512, nullptr},
      {"in the second data set", two, first.report.size() * 3 / 2, &first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TempDir io;
    write_file(dir / "SESF.LAB", kHandshake);
    write_file(dir / "inp.dat", c.input);
    const pid_t pid = start_engine(dir.path(), io / "stderr", {.file_size_limit = c.limit});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(exit_code_or_kill(pid, kRunLimit), 38);
    EXPECT_EQ(read_file(io / "stderr"),
              "forrtl: severe (38): error during write, unit 3, file r.out\n");
    if (c.left == nullptr) {
      EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"SESF.LAB", "inp.dat"}));
    } else {
      EXPECT_EQ(read_file(dir / "r.out"), c.left->report);
      EXPECT_EQ(read_file(dir / "DEF.OUT"), c.left->def);
      EXPECT_EQ(read_file(dir / "MODULI.OUT"), c.left->moduli);
      EXPECT_EQ(
          listing(dir.path()),
          (std::vector<std::string>{"DEF.OUT", "MODULI.OUT", "SESF.LAB", "inp.dat", "r.out"}));
    }
  }
}

// Regression: a disk that filled during a run ended with status 38 but left the report cut short
// (at 4096 to 16384 bytes, its tail still in the stdio buffer), which the front end took for a
// success.
// A device that fills up anywhere in a run's output, or a close that fails: status 38 and its line;
// no half-written file is left; DEF.OUT and MODULI.OUT are the earlier run's or complete ones of
// this run. A one-set run leaves no report; a two-set run leaves one only after a failure in its
// second data set, and then it is the first set's complete report beside the first set's results.
TEST(EngineMain, WriteFailureAnywhereLeavesNoHalfWrittenFile) {
  const std::string one = read_file(test::test_data_dir() / "golden" / "all_held.dat");
  const std::string two =
      one + "1,0,\"99:99\",50\r\n600\r\n380\r\n230\r\n100\r\n999.9,\"Run2\"\r\n";
  const std::string old_report = "report of an earlier run\r\n";
  const std::string old_def = "DEF.OUT of an earlier run\r\n";
  const std::string old_moduli = "MODULI.OUT of an earlier run\r\n";
  struct Files {
    std::string report, def, moduli;
    std::vector<std::string> names;
    bool operator==(const Files&) const = default;
  };
  // One in-process run in a fresh folder holding the earlier run's files.
  auto run = [&](const std::string& input, test::FailingSink& sink, std::string& line) {
    TempDir dir;
    CurrentFolder in(dir.path());
    write_file("SESF.LAB", kHandshake);
    write_file("inp.dat", input);
    write_file("golden.out", old_report);
    write_file("DEF.OUT", old_def);
    write_file("MODULI.OUT", old_moduli);
    std::ostringstream err;
    const int status = engine_main(err, sink);
    line = err.str();
    Files files{fs::exists("golden.out") ? read_file("golden.out") : "(none)",
                read_file("DEF.OUT"),
                read_file("MODULI.OUT"),
                listing(dir.path())};
    return std::make_pair(status, files);
  };
  const std::regex write_error(
      "forrtl: severe \\(38\\): error during write, unit (2, file (DEF|MODULI)\\.OUT|3, file "
      "golden\\.out)\n");
  const std::vector<std::string> names = {"DEF.OUT", "MODULI.OUT", "SESF.LAB", "inp.dat"};
  std::vector<std::string> names_with_report = names;
  names_with_report.push_back("golden.out");
  std::sort(names_with_report.begin(), names_with_report.end());

  // Complete runs of the first data set and of both.
  std::string line;
  test::FailingSink first_sink, both_sink;
  const auto [first_status, first] = run(one, first_sink, line);
  const auto [both_status, both] = run(two, both_sink, line);
  ASSERT_EQ(first_status, 0);
  ASSERT_EQ(both_status, 0);
  ASSERT_NE(first.def, both.def);
  ASSERT_NE(both.report, first.report);

  for (const auto* input : {&one, &two}) {
    const bool two_sets = input == &two;
    const test::FailingSink& complete = two_sets ? both_sink : first_sink;
    // The budgets: each write's first byte and a byte inside it, across the whole output.
    std::vector<size_t> budgets;
    size_t total = 0;
    for (size_t size : complete.writes) {
      budgets.push_back(total);
      if (size > 1) budgets.push_back(total + size / 2);
      total += size;
    }
    std::vector<std::pair<size_t, int>> faults;  // budget, failing close
    for (size_t budget : budgets) faults.emplace_back(budget, 0);
    for (int k = 1; k <= complete.closes; ++k) faults.emplace_back(total, k);
    int reports_kept = 0;
    for (const auto& [budget, failing_close] : faults) {
      SCOPED_TRACE(std::string(two_sets ? "two sets" : "one set") + ", budget " +
                   std::to_string(budget) + ", failing close " + std::to_string(failing_close));
      test::FailingSink sink;
      sink.budget = budget;
      sink.failing_close = failing_close;
      const auto [status, files] = run(*input, sink, line);
      EXPECT_EQ(status, 38);
      EXPECT_TRUE(std::regex_match(line, write_error)) << line;
      const bool kept = files.report != "(none)";
      if (kept) {
        ++reports_kept;
        EXPECT_TRUE(two_sets);
        EXPECT_EQ(files, (Files{first.report, first.def, first.moduli, names_with_report}));
      } else {
        EXPECT_EQ(files.names, names);
        EXPECT_TRUE((files.def == old_def && files.moduli == old_moduli) ||
                    (files.def == first.def && files.moduli == first.moduli) ||
                    (files.def == both.def && files.moduli == both.moduli));
      }
    }
    EXPECT_EQ(reports_kept > 0, two_sets);
    // With the whole output taken, the run is complete.
    test::FailingSink sink;
    sink.budget = total;
    EXPECT_EQ(run(*input, sink, line).second, two_sets ? both : first);
  }
}

}  // namespace
}  // namespace orva
