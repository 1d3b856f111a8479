// Output files published whole: records to a temporary file, renamed over the name at close(),
// removed or cut to its complete records after a failure.
#include "output_unit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "failing_sink.h"
#include "failure_of.h"
#include "file_lock.h"
#include "runtime_failure.h"
#include "test_support.h"

namespace orva {
namespace {

using test::failure_of;
using test::read_file;
using test::TempDir;
using test::write_file;

size_t files_in(const TempDir& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                           std::filesystem::directory_iterator()));
}

// Regression: the unit emptied the earlier file at open and wrote over it in place, through a link
// too, so a run that failed left that name empty or cut short. The records go to a temporary file;
// the earlier file of the name stays until close() replaces it.
TEST(OutputUnit, RecordsEndInCrLfAndCloseReplacesTheFile) {
  TempDir dir;
  const auto path = dir / "report.out";
  const std::string old = "records of an earlier run, longer than this run's\r\n";
  write_file(path, old);
  OutputUnit unit;
  unit.open(3, path.string());
  unit.write_record("first");
  unit.write_record("");
  unit.write_record("\x83\xca");
  EXPECT_EQ(read_file(path), old);
  EXPECT_EQ(files_in(dir), 2u);
  unit.close();
  EXPECT_FALSE(unit.is_open());
  EXPECT_EQ(read_file(path), "first\r\n\r\n\x83\xca\r\n");
  EXPECT_EQ(files_in(dir), 1u);
}

TEST(OutputUnit, OpenFailures) {
  TempDir dir;
  OutputUnit unit;
  struct Case {
    const char* name;
    std::string path;
    int failure;
  };
  const Case cases[] = {
      {"empty name", "", kBadFileName},
      {"name too long", std::string(5000, 'x'), kBadFileName},
      {"folder missing", (dir / "no" / "r.out").string(), kFileNotFound},
      {"a folder", dir.path().string(), kAccessDenied},
      // Regression: a name inside a linked folder was opened through the link, and a FIFO was
      // opened for writing, which blocks until some reader opens it: a hang.
      {"a folder that is a link", (dir / "link" / "r.out").string(), kOpenFailure},
      {"a pipe", (dir / "pipe").string(), kOpenFailure},
  };
  std::filesystem::create_directory_symlink(dir.path(), dir / "link");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      unit.open(3, c.path);
      FAIL() << "opened";
    } catch (const RuntimeFailure& f) {
      EXPECT_EQ(f.number, c.failure);
      EXPECT_EQ(f.unit, 3);
      EXPECT_EQ(f.path, c.path);
    }
  }
  EXPECT_EQ(files_in(dir), 2u);  // the link and the pipe
}

// A read-only earlier file is kept, whoever runs the engine (root too): open() refuses it.
TEST(OutputUnit, ReadOnlyFileIsAccessDenied) {
  TempDir dir;
  const auto path = dir / "DEF.OUT";
  write_file(path, "old");
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  OutputUnit unit;
  EXPECT_EQ(failure_of([&] { unit.open(2, path.string()); }), kAccessDenied);
  EXPECT_EQ(read_file(path), "old");
  EXPECT_EQ(files_in(dir), 1u);
}

// Regression: a write that failed on a full disk left the file cut at a buffer boundary under its
// own name, its tail still in the stdio buffer. A failing write or close is error 38 on the unit's
// own name; the unit's temporary file is then removed and the earlier file stays, or the file is
// published cut after its complete records.
TEST(OutputUnit, WriteAndCloseFailures) {
  struct Case {
    const char* name;
    size_t budget;      // bytes the sink takes
    int failing_close;  // 1: the close fails
    bool mark;          // the first record is marked complete
    const char* left;   // the file after the failure
  };
  const Case cases[] = {
      {"no byte", 0, 0, false, "old"},
      {"cut in the second record", 10, 0, false, "old"},
      {"close", 1000, 1, false, "old"},
      {"cut after a complete record", 10, 0, true, "complete\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "DEF.OUT", "old");
    test::FailingSink sink;
    sink.budget = c.budget;
    sink.failing_close = c.failing_close;
    OutputUnit unit(sink);
    try {
      unit.open(2, (dir / "DEF.OUT").string());
      unit.write_record("complete");
      if (c.mark) unit.mark_complete();
      unit.write_record("second record");
      unit.close();
      ADD_FAILURE() << "no write error";
    } catch (const RuntimeFailure& f) {
      EXPECT_EQ(
          failure_line(f),
          "forrtl: severe (38): error during write, unit 2, file " + (dir / "DEF.OUT").string());
    }
    unit.publish_complete();
    EXPECT_FALSE(unit.is_open());
    EXPECT_EQ(read_file(dir / "DEF.OUT"), c.left);
    EXPECT_EQ(files_in(dir), 1u);
  }
}

// Regression: finish() closed the temporary file's only descriptor, and with it the file's lock,
// so that another engine's start-up sweep could remove the file before close() renamed it. The
// temporary file is locked from open() until it is renamed or removed, finish() included.
TEST(OutputUnit, TemporaryFileIsLockedUntilRenamedOrRemoved) {
  // Whether another open file of the one file in `dir` can take its lock.
  const auto lock_free = [](const TempDir& dir) {
    return test::lock_is_free(std::filesystem::directory_iterator(dir.path())->path());
  };
  for (const bool publish : {true, false}) {
    SCOPED_TRACE(publish ? "closed" : "discarded");
    TempDir dir;
    OutputUnit unit;
    unit.open(2, (dir / "DEF.OUT").string());
    unit.write_record("record");
    ASSERT_EQ(files_in(dir), 1u);
    EXPECT_FALSE(lock_free(dir));
    unit.finish();
    EXPECT_FALSE(lock_free(dir));
    if (publish) {
      unit.close();
      EXPECT_EQ(read_file(dir / "DEF.OUT"), "record\r\n");
    } else {
      unit.discard();
      EXPECT_EQ(files_in(dir), 0u);
    }
  }
}

// Regression: a unit dropped without close(), after a failure elsewhere, flushed and kept its
// partly written file. A unit destroyed before close() leaves nothing of its own.
TEST(OutputUnit, UnclosedUnitLeavesNoFile) {
  TempDir dir;
  {
    OutputUnit unit;
    unit.open(2, (dir / "MODULI.OUT").string());
    unit.write_record("a record");
  }
  EXPECT_EQ(files_in(dir), 0u);
}

}  // namespace
}  // namespace orva
