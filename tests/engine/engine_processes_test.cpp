// The built engine among other processes: the signals that end it, the folder lock that lets one
// engine at a time work in a folder, the start-up sweep of the temporary files of engines that
// were killed, engines in another process-id namespace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine_fixtures.h"
#include "engine_process.h"
#include "folder_lock.h"
#include "process_wait.h"
#include "test_support.h"

namespace orva {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::exit_code_or_kill;
using test::first_set_of_three_layers;
using test::front_end_sees_success;
using test::Hold;
using test::input_naming_report;
using test::kHandshake;
using test::kRunLimit;
using test::Launch;
using test::listing;
using test::outputs_of;
using test::read_file;
using test::run_engine;
using test::RunFiles;
using test::start_engine;
using test::TempDir;
using test::waits_in_flock;
using test::write_file;

// The names of the temporary files in `dir`, sorted.
std::vector<std::string> temporaries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const std::string& name : listing(dir)) {
    if (name.rfind(".orva-", 0) == 0) names.push_back(name);
  }
  return names;
}

// Regression: SIGTERM and SIGHUP ended the engine with no line at all, and a signal during a later
// data set left the report cut mid-record.
// SIGTERM, SIGHUP and SIGINT during a long run (300 data sets): the control-C line and status 200;
// no temporary file and no lock file is left; a report holds only complete data sets, and none
// exists when the first data set was not complete.
TEST(EngineProcesses, TerminationSignalsEndLikeControlC) {
  const RunFiles first = first_set_of_three_layers();
  const std::string input = input_naming_report("r.out");
  const size_t drops = input.find("1,0,\"99:99\"");
  std::string long_input = input;
  for (int k = 1; k < 300; ++k) long_input += input.substr(drops);
  struct Case {
    const char* name;
    int signal;
    bool after_first_set;  // signal in a later data set; otherwise once the run has begun
  };
  const Case cases[] = {
      {"SIGTERM in a later data set", SIGTERM, true},
      {"SIGHUP in a later data set", SIGHUP, true},
      {"SIGTERM in the first data set", SIGTERM, false},
      {"SIGINT in the first data set", SIGINT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TempDir io;
    write_file(dir / "SESF.LAB", kHandshake);
    write_file(dir / "inp.dat", long_input);
    // After the first data set: held once its result files are out, and let go into the later
    // ones just before the signal.
    Hold hold("MODULI.OUT");
    ASSERT_TRUE(hold.ok());
    Child engine{
        start_engine(dir.path(), io / "stderr", {.hold = c.after_first_set ? &hold : nullptr})};
    ASSERT_GT(engine.pid, 0);
    if (c.after_first_set) {
      ASSERT_TRUE(hold.reached());
      hold.let_go();
    } else {
      ASSERT_TRUE(test::eventually([&] { return !temporaries(dir.path()).empty(); }));
    }
    ASSERT_EQ(::kill(engine.pid, c.signal), 0);
    EXPECT_EQ(engine.end_status(), 200);
    EXPECT_EQ(read_file(io / "stderr"),
              "forrtl: error (200): program aborting due to control-C event\n");
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(dir / kWorkingFolderLockName));
    const std::string report = read_file(dir / "r.out");
    ASSERT_EQ(report.size() % first.report.size(), 0u);
    for (size_t at = 0; at < report.size(); at += first.report.size()) {
      EXPECT_EQ(report.compare(at, first.report.size(), first.report), 0);
    }
    if (fs::exists(dir / "r.out") || c.after_first_set) {
      EXPECT_EQ(read_file(dir / "DEF.OUT"), first.def);
      EXPECT_EQ(read_file(dir / "MODULI.OUT"), first.moduli);
    }
    if (!fs::exists(dir / "DEF.OUT")) {
      EXPECT_FALSE(front_end_sees_success(dir / "r.out"));
    }
  }
}

// Regression: a fatal signal that came between the creation of the lock file and the moment the
// engine recorded its descriptor left the lock file in the folder. A signal raised right after
// the open (by the preloaded hook) ends the run as ever, and no lock file is left.
TEST(EngineProcesses, SignalRightAfterTheLockFileIsCreatedLeavesNoLockFile) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    TempDir io;
    write_file(dir / "SESF.LAB", kHandshake);
    write_file(dir / "inp.dat", input_naming_report("r.out"));
    Child engine{start_engine(
        dir.path(), io / "stderr", {.signal_at_open = {kWorkingFolderLockName, signal}})};
    ASSERT_GT(engine.pid, 0);
    EXPECT_EQ(engine.end_status(), 200);
    EXPECT_EQ(read_file(io / "stderr"),
              "forrtl: error (200): program aborting due to control-C event\n");
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"SESF.LAB", "inp.dat"}));
  }
}

// Regression: the fatal signals were let through between the renames of DEF.OUT and MODULI.OUT, so
// that a SIGTERM there left this run's DEF.OUT beside the earlier MODULI.OUT. A signal that comes
// while the engine is between the two (held there) takes effect once both are published.
TEST(EngineProcesses, SignalBetweenTheResultFilesLeavesThemAPair) {
  const RunFiles first = first_set_of_three_layers();
  TempDir dir;
  TempDir io;
  write_file(dir / "SESF.LAB", kHandshake);
  write_file(dir / "inp.dat", input_naming_report("r.out"));
  write_file(dir / "DEF.OUT", "earlier");
  write_file(dir / "MODULI.OUT", "earlier");
  Hold hold("DEF.OUT");
  ASSERT_TRUE(hold.ok());
  Child engine{start_engine(dir.path(), io / "stderr", {.hold = &hold})};
  ASSERT_TRUE(hold.reached());
  EXPECT_EQ(read_file(dir / "DEF.OUT"), first.def);
  EXPECT_EQ(read_file(dir / "MODULI.OUT"), "earlier");
  ASSERT_EQ(::kill(engine.pid, SIGTERM), 0);
  hold.let_go();
  EXPECT_EQ(engine.end_status(), 200);
  EXPECT_EQ(read_file(io / "stderr"),
            "forrtl: error (200): program aborting due to control-C event\n");
  EXPECT_EQ(read_file(dir / "DEF.OUT"), first.def);
  EXPECT_EQ(read_file(dir / "MODULI.OUT"), first.moduli);
  // No report: the run did not end.
  EXPECT_EQ(listing(dir.path()),
            (std::vector<std::string>{"DEF.OUT", "MODULI.OUT", "SESF.LAB", "inp.dat"}));
}

ino_t inode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Regression: a second engine started in a folder while the first was publishing ran beside it,
// and the folder was left with DEF.OUT of one run and MODULI.OUT of the other. One analysis at a
// time in a folder: an engine held between its DEF.OUT and its MODULI.OUT holds the folder; a
// second engine started then waits for it and runs after it, on the input it finds then; a third,
// ended by SIGTERM while it waits, ends as ever (200) and leaves the holder's lock file alone.
// Afterwards the report, DEF.OUT and MODULI.OUT are all the second run's, and no lock file is
// left.
TEST(EngineProcesses, ASecondEngineInTheFolderWaitsForTheFirst) {
  if (read_file("/proc/self/syscall").empty()) {
    GTEST_SKIP() << "/proc/PID/syscall cannot be read here: a waiting engine cannot be seen";
  }
  const std::string one_input = input_naming_report("r.out");
  const std::string other_input = input_naming_report("r.out", "one_layer.dat");
  const RunFiles one = outputs_of(one_input);
  const RunFiles other = outputs_of(other_input);
  ASSERT_NE(one.def, other.def);
  ASSERT_NE(one.moduli, other.moduli);
  ASSERT_NE(one.report, other.report);
  TempDir dir;
  TempDir io;
  write_file(dir / "SESF.LAB", kHandshake);
  write_file(dir / "inp.dat", one_input);
  Hold hold("DEF.OUT");
  ASSERT_TRUE(hold.ok());
  Child first{start_engine(dir.path(), io / "first", {.hold = &hold})};
  ASSERT_TRUE(hold.reached());
  EXPECT_EQ(read_file(dir / "DEF.OUT"), one.def);
  const ino_t lock = inode_of(dir / kWorkingFolderLockName);
  EXPECT_NE(lock, 0u);

  write_file(dir / "inp.dat", other_input);
  Child second{start_engine(dir.path(), io / "second")};
  ASSERT_TRUE(waits_in_flock(second.pid)) << "the second engine did not wait";
  Child third{start_engine(dir.path(), io / "third")};
  ASSERT_TRUE(waits_in_flock(third.pid)) << "the third engine did not wait";
  ::kill(third.pid, SIGTERM);
  EXPECT_EQ(third.end_status(), 200);
  EXPECT_EQ(read_file(io / "third"),
            "forrtl: error (200): program aborting due to control-C event\n");
  EXPECT_EQ(inode_of(dir / kWorkingFolderLockName), lock);

  hold.let_go();
  EXPECT_EQ(first.end_status(), 0);
  EXPECT_EQ(second.end_status(), 0);
  EXPECT_EQ(read_file(io / "first") + read_file(io / "second"), "");
  EXPECT_EQ(read_file(dir / "r.out"), other.report);
  EXPECT_EQ(read_file(dir / "DEF.OUT"), other.def);
  EXPECT_EQ(read_file(dir / "MODULI.OUT"), other.moduli);
  EXPECT_EQ(listing(dir.path()),
            (std::vector<std::string>{"DEF.OUT", "MODULI.OUT", "SESF.LAB", "inp.dat", "r.out"}));
}

// A lock file's name that is not a regular file is never followed, opened or removed: the run
// ends at once with the open failure on unit 7, and nothing else is touched.
TEST(EngineProcesses, LockFileNameThatIsNoRegularFileEndsTheRun) {
  using Make = std::function<void(const fs::path& lock, const fs::path& outside)>;
  struct Case {
    const char* name;
    Make make;
  };
  const Case cases[] = {
      {"a link to a file outside",
       [](const fs::path& lock, const fs::path& outside) {
         fs::create_symlink(outside / "victim", lock);
       }},
      {"a dangling link",
       [](const fs::path& lock, const fs::path& outside) {
         fs::create_symlink(outside / "none", lock);
       }},
      {"a folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
      {"a FIFO",
       [](const fs::path& lock, const fs::path&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
      {"a link to a device",
       [](const fs::path& lock, const fs::path&) { fs::create_symlink("/dev/null", lock); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TempDir io;
    write_file(io / "victim", "outside");
    write_file(dir / "SESF.LAB", kHandshake);
    write_file(dir / "inp.dat", input_naming_report("r.out"));
    ASSERT_NO_FATAL_FAILURE(c.make(dir / kWorkingFolderLockName, io.path()));
    const auto before = listing(dir.path());
    const pid_t pid = start_engine(dir.path(), io / "stderr");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(exit_code_or_kill(pid, std::chrono::seconds(20)), 30);
    EXPECT_EQ(read_file(io / "stderr"),
              std::string("forrtl: severe (30): open failure, unit 7, file ") +
                  kWorkingFolderLockName + "\n");
    EXPECT_EQ(listing(dir.path()), before);
    EXPECT_FALSE(fs::exists(io / "none"));
    EXPECT_EQ(read_file(io / "victim"), "outside");
  }
}

std::string temporary_name(pid_t pid, const char* rest) {
  return ".orva-" + std::to_string(pid) + rest;
}

// A process id that certainly no longer exists.
pid_t ended_process() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  return pid;
}

// Regression: an engine ended by SIGKILL (as the front end's exit ended it) left its temporary
// files in the working folder and in the report's folder for ever; and the sweep that came to
// remove them judged an engine alive by its process id, which names no process, or another one, in
// another process-id namespace. A run removes at start the temporary files whose lock it can take:
// those of a killed engine (whose lock file it takes too), and any file of that exact name that no
// one holds, whatever process id it names (this test's included). A running engine's stay, here
// one held after its first rename and stopped in the report's folder, and so does a file that
// another process holds locked. Names that only look like a temporary file's stay, and a link (not
// followed), a folder and a FIFO (not opened) of such a name.
TEST(EngineProcesses, TemporariesOfDeadEnginesAreRemovedAtStart) {
  const RunFiles first = first_set_of_three_layers();
  TempDir dir;
  TempDir io;
  const fs::path sub = dir / "sub";
  fs::create_directory(sub);
  write_file(io / "victim", "outside");
  write_file(dir / "SESF.LAB", kHandshake);
  write_file(dir / "inp.dat", input_naming_report("sub/r.out"));

  // An engine killed after publishing DEF.OUT leaves the temporary files of MODULI.OUT and of the
  // report, and its lock file.
  {
    Hold hold("DEF.OUT");
    ASSERT_TRUE(hold.ok());
    Child killed{start_engine(dir.path(), io / "killed", {.hold = &hold})};
    ASSERT_TRUE(hold.reached());
    killed.end();
  }
  ASSERT_EQ(temporaries(dir.path()).size(), 1u);
  ASSERT_EQ(temporaries(sub).size(), 1u);
  ASSERT_TRUE(fs::exists(dir / kWorkingFolderLockName));
  const std::vector<std::string> of_killed = temporaries(sub);

  // An engine running in the report's folder, held after its first rename, then stopped.
  write_file(sub / "SESF.LAB", kHandshake);
  write_file(sub / "inp.dat", input_naming_report("l.out"));
  Hold hold("DEF.OUT");
  ASSERT_TRUE(hold.ok());
  Child running{start_engine(sub, io / "running", {.hold = &hold})};
  ASSERT_TRUE(hold.reached());
  ASSERT_EQ(::kill(running.pid, SIGSTOP), 0);
  std::vector<std::string> of_running;
  std::ranges::set_difference(temporaries(sub), of_killed, std::back_inserter(of_running));
  ASSERT_EQ(of_running.size(), 2u);

  const pid_t dead = ended_process();
  ASSERT_GT(dead, 0);
  const std::vector<fs::path> removed = {
      dir / temporary_name(dead, "-0-0.tmp"),
      dir / temporary_name(dead, "-15-99.tmp"),
      sub / temporary_name(dead, "-2-1.tmp"),
      dir / temporary_name(::getpid(), "-3-0.tmp"),
  };
  const std::vector<std::string> kept_here = {
      temporary_name(dead, "-16-0.tmp"),
      temporary_name(dead, "-0-100.tmp"),
      temporary_name(dead, "-0-0.tmp~"),
      temporary_name(dead, "-0-0.tmp").substr(1),
      ".orva-0" + std::to_string(dead) + "-0-0.tmp",
      temporary_name(dead, "-5-0.tmp"),  // locked below
  };
  for (const fs::path& p : removed) write_file(p, "of a dead engine");
  for (const std::string& name : kept_here) write_file(dir / name, "kept");
  const int locked = ::open((dir / kept_here.back()).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(locked, 0);
  EXPECT_EQ(::flock(locked, LOCK_EX), 0);
  fs::create_symlink(io / "victim", dir / temporary_name(dead, "-1-0.tmp"));
  fs::create_directory(dir / temporary_name(dead, "-4-0.tmp"));
  ASSERT_EQ(::mkfifo((dir / temporary_name(dead, "-6-0.tmp")).c_str(), 0600), 0);

  const auto r = run_engine(dir.path());
  ::close(locked);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  for (const fs::path& p : removed) EXPECT_FALSE(fs::exists(fs::symlink_status(p))) << p;
  EXPECT_EQ(read_file(sub / "r.out"), first.report);
  EXPECT_EQ(read_file(dir / "DEF.OUT"), first.def);
  EXPECT_EQ(read_file(dir / "MODULI.OUT"), first.moduli);
  std::vector<std::string> expected = {"DEF.OUT",
                                       "MODULI.OUT",
                                       "SESF.LAB",
                                       "inp.dat",
                                       "sub/",
                                       temporary_name(dead, "-1-0.tmp@"),
                                       temporary_name(dead, "-4-0.tmp/"),
                                       temporary_name(dead, "-6-0.tmp")};
  expected.insert(expected.end(), kept_here.begin(), kept_here.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listing(dir.path()), expected);
  // The running engine's lock file, temporary files and the DEF.OUT it has published.
  expected = {kWorkingFolderLockName, "DEF.OUT", "SESF.LAB", "inp.dat", "r.out"};
  expected.insert(expected.end(), of_running.begin(), of_running.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listing(sub), expected);
  EXPECT_EQ(read_file(io / "victim"), "outside");

  // The running engine goes on and ends normally.
  ::kill(running.pid, SIGCONT);
  hold.let_go();
  EXPECT_EQ(running.end_status(), 0);
  EXPECT_EQ(read_file(io / "running"), "");
  EXPECT_EQ(read_file(sub / "l.out"), first.report);
  EXPECT_EQ(read_file(sub / "DEF.OUT"), first.def);
  EXPECT_EQ(
      listing(sub),
      (std::vector<std::string>{"DEF.OUT", "MODULI.OUT", "SESF.LAB", "inp.dat", "l.out", "r.out"}));
}

// A temporary file of another user is never touched, even one that no engine holds.
TEST(EngineProcesses, AnotherUsersTemporaryFileStays) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  TempDir dir;
  write_file(dir / "SESF.LAB", kHandshake);
  write_file(dir / "inp.dat", input_naming_report("r.out"));
  const fs::path other = dir / temporary_name(ended_process(), "-0-0.tmp");
  write_file(other, "of another user");
  if (::chown(other.c_str(), 54321, 54321) != 0) {
    GTEST_SKIP() << "chown to another user: " << std::strerror(errno)
                 << " (as root of a user namespace that maps no other user)";
  }
  EXPECT_EQ(run_engine(dir.path()).exit_status, 0);
  EXPECT_EQ(read_file(other), "of another user");
}

// Regression: the start-up sweep took an engine for dead when kill(pid, 0) found no process of
// that id, which is what it finds for a live engine in another process-id namespace (a container
// that shares the folder); the live engine's temporary file was removed and its run ended with 29.
// Each way round: an engine held after its first rename in one namespace, and a run in the folder
// of its report in the other. The held engine's temporary file stays and its run ends normally.
TEST(EngineProcesses, ARunningEngineInAnotherPidNamespaceKeepsItsTemporaries) {
  // The engine's process id in the new namespace: a high one, which no process of this
  // namespace is likely to have, where the namespace lets it be set.
  std::ifstream pid_max_file("/proc/sys/kernel/pid_max");
  long pid_max = 32768;
  pid_max_file >> pid_max;
  std::vector<std::string> in_namespace = {
      "unshare", "--pid", "--fork", "--kill-child", "--mount-proc"};
  if (::geteuid() != 0) in_namespace.emplace_back("--map-root-user");
  {
    TempDir probe;
    Launch launch{.wrapper = in_namespace};
    launch.wrapper.emplace_back("true");  // given the engine's name, which it ignores
    if (const int status =
            exit_code_or_kill(start_engine(probe.path(), probe / "err", launch), kRunLimit);
        status != 0) {
      GTEST_SKIP() << "no process-id namespace can be made here: unshare ended with " << status
                   << (status == 127 ? " (not found)" : "") << " " << read_file(probe / "err");
    }
  }
  in_namespace.insert(
      in_namespace.end(),
      {"sh",
       "-c",
       "{ echo \"$1\" > /proc/sys/kernel/ns_last_pid; } 2>/dev/null; \"$2\" & wait $!",
       "sh",
       std::to_string(pid_max - 100)});

  const RunFiles first = first_set_of_three_layers();
  for (const bool held_inside : {false, true}) {
    SCOPED_TRACE(held_inside ? "held engine in the new namespace" : "sweep in the new namespace");
    TempDir dir;
    TempDir io;
    const fs::path sub = dir / "sub";
    fs::create_directory(sub);
    write_file(dir / "SESF.LAB", kHandshake);
    write_file(dir / "inp.dat", input_naming_report("sub/h.out"));
    write_file(sub / "SESF.LAB", kHandshake);
    write_file(sub / "inp.dat", input_naming_report("s.out"));
    Hold hold("DEF.OUT");
    ASSERT_TRUE(hold.ok());
    Launch held_launch{.hold = &hold};
    Launch sweep_launch;
    (held_inside ? held_launch : sweep_launch).wrapper = in_namespace;
    Child held{start_engine(dir.path(), io / "held", held_launch)};
    ASSERT_TRUE(hold.reached()) << read_file(io / "held");
    const std::vector<std::string> report_temporary = temporaries(sub);
    ASSERT_EQ(report_temporary.size(), 1u);

    const pid_t sweep = start_engine(sub, io / "sweep", sweep_launch);
    EXPECT_EQ(exit_code_or_kill(sweep, kRunLimit), 0) << read_file(io / "sweep");
    EXPECT_EQ(temporaries(sub), report_temporary);
    hold.let_go();
    EXPECT_EQ(held.end_status(), 0);
    EXPECT_EQ(read_file(io / "held"), "");
    EXPECT_EQ(read_file(sub / "h.out"), first.report);
    EXPECT_EQ(read_file(sub / "s.out"), first.report);
  }
}

}  // namespace
}  // namespace orva
