// The working folder's lock, in one process: two descriptors of one file opened apart conflict
// under flock as two engines' do, so a thread stands in for a second engine.
#include "folder_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "current_folder.h"
#include "file_lock.h"
#include "runtime_failure.h"
#include "test_support.h"

namespace orva {
namespace {

namespace fs = std::filesystem;
using test::CurrentFolder;
using test::lock_is_free;
using test::read_file;
using test::TempDir;
using test::wait_until_lock_waited_for;
using test::write_file;

constexpr int kUnit = 7;
constexpr std::chrono::seconds kWaitLimit(20);

// A held lock keeps every other descriptor of the file out, and the holder removes the lock file
// before it lets go: a request that was waiting for the lock finds the name gone. A lock file left
// by an engine that was killed is simply taken.
TEST(WorkingFolderLock, HolderKeepsOthersOutAndRemovesItsFileBeforeLettingGo) {
  for (const bool left : {false, true}) {
    SCOPED_TRACE(left ? "a lock file left by a killed engine" : "no lock file");
    TempDir dir;
    CurrentFolder here(dir.path());
    if (left) write_file(kWorkingFolderLockName, "left");
    WorkingFolderLock lock;
    lock.acquire(kUnit);
    ASSERT_TRUE(fs::is_regular_file(kWorkingFolderLockName));
    EXPECT_FALSE(lock_is_free(kWorkingFolderLockName));
    if (left) {
      EXPECT_EQ(read_file(kWorkingFolderLockName), "left");  // the same file, taken
    }

    const int other = ::open(kWorkingFolderLockName, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    bool named_once_locked = true;
    std::thread waiter([&] {
      if (::flock(other, LOCK_EX) == 0) named_once_locked = fs::exists(kWorkingFolderLockName);
    });
    const bool waits = wait_until_lock_waited_for(kWorkingFolderLockName, kWaitLimit);
    lock.release();
    waiter.join();
    ::close(other);
    EXPECT_TRUE(waits);
    EXPECT_FALSE(named_once_locked);
    EXPECT_FALSE(fs::exists(kWorkingFolderLockName));
    lock.release();  // not held: nothing
  }
}

// From a signal handler: the holder's lock file goes at once; a later release() has nothing left
// to do.
TEST(WorkingFolderLock, HandlersRemovalTakesTheFileOfTheHolder) {
  TempDir dir;
  CurrentFolder here(dir.path());
  remove_working_folder_lock();  // nothing held: nothing
  WorkingFolderLock lock;
  lock.acquire(kUnit);
  remove_working_folder_lock();
  EXPECT_FALSE(fs::exists(kWorkingFolderLockName));
  write_file("other", "");
  lock.release();
  EXPECT_TRUE(fs::exists("other"));
}

// A waiter that gets the lock once its holder has let go opens the name again when it no longer
// names the file it waited on, and holds the file the name names then. While it waits, the
// signal handler's removal leaves the holder's file alone.
TEST(WorkingFolderLock, WaiterOpensTheNameAgainWhenItNamesAnotherFile) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced by another file" : "removed");
    TempDir dir;
    CurrentFolder here(dir.path());
    const int held = ::open(kWorkingFolderLockName, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ASSERT_EQ(::link(kWorkingFolderLockName, "waited-on"), 0);  // keeps the first file's inode

    WorkingFolderLock lock;
    std::thread waiter([&] { lock.acquire(kUnit); });
    const bool waits = wait_until_lock_waited_for(kWorkingFolderLockName, kWaitLimit);
    if (waits) remove_working_folder_lock();
    const bool kept = fs::exists(kWorkingFolderLockName);
    if (replaced) {
      write_file("new", "new");
      ::rename("new", kWorkingFolderLockName);
    } else {
      ::unlink(kWorkingFolderLockName);
    }
    ::close(held);
    waiter.join();
    EXPECT_TRUE(waits);
    EXPECT_TRUE(kept);
    EXPECT_TRUE(lock_is_free("waited-on"));
    EXPECT_FALSE(lock_is_free(kWorkingFolderLockName));
    if (replaced) {
      EXPECT_EQ(read_file(kWorkingFolderLockName), "new");
    }
    lock.release();
    EXPECT_FALSE(fs::exists(kWorkingFolderLockName));
  }
}

// A lock file's name that is not a regular file is never followed, opened or removed: acquire()
// fails with the open failure on its unit, and the name stays as it was.
TEST(WorkingFolderLock, NameThatIsNoRegularFileIsRefusedUntouched) {
  using Make = std::function<void(const fs::path& outside)>;
  struct Case {
    const char* name;
    Make make;
  };
  const Case cases[] = {
      {"a link to a file outside",
       [](const fs::path& outside) {
         fs::create_symlink(outside / "victim", kWorkingFolderLockName);
       }},
      {"a dangling link",
       [](const fs::path& outside) {
         fs::create_symlink(outside / "none", kWorkingFolderLockName);
       }},
      {"a folder", [](const fs::path&) { fs::create_directory(kWorkingFolderLockName); }},
      {"a FIFO", [](const fs::path&) { ASSERT_EQ(::mkfifo(kWorkingFolderLockName, 0600), 0); }},
      {"a link to a device",
       [](const fs::path&) { fs::create_symlink("/dev/null", kWorkingFolderLockName); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TempDir outside;
    CurrentFolder here(dir.path());
    write_file(outside / "victim", "outside");
    ASSERT_NO_FATAL_FAILURE(c.make(outside.path()));
    const fs::file_status before = fs::symlink_status(kWorkingFolderLockName);
    {
      WorkingFolderLock lock;
      try {
        lock.acquire(kUnit);
        ADD_FAILURE() << "acquired";
      } catch (const RuntimeFailure& f) {
        EXPECT_EQ(f.number, kOpenFailure);
        EXPECT_EQ(f.unit, kUnit);
        EXPECT_EQ(f.path, kWorkingFolderLockName);
      }
      remove_working_folder_lock();
    }
    EXPECT_EQ(fs::symlink_status(kWorkingFolderLockName).type(), before.type());
    EXPECT_FALSE(fs::exists(outside / "none"));
    EXPECT_EQ(read_file(outside / "victim"), "outside");
  }
}

}  // namespace
}  // namespace orva
