// The start and the end of the program: one orva_win per program folder (the lock and the message
// of a second start), SIGTERM and SIGHUP as Exit, the descriptors that the engine could inherit;
// and orva_win itself as a process, offscreen in a program folder of its own: a second start on
// the folder, the end on a signal, SIGXFSZ, and a window system that cannot be reached.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QSet>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>

#include "ExitSignals.h"
#include "FakePlatform.h"
#include "InstanceLock.h"
#include "Module1.h"
#include "ProcessRunner.h"
#include "program_harness.h"

namespace {

using namespace harness;

QString lockPath(const QString& folder) {
  return folder + "/" + QLatin1String(InstanceLock::kFileName);
}

// What may stand under the lock's name when a program starts, and what the start makes of it. A
// lock file that nobody holds is what a crash or a power loss leaves: it never blocks a start. A
// lock held elsewhere is another orva_win: the start is refused with its message and touches
// nothing. A link or a FIFO under the name is not followed and does not block: the program runs
// without a lock. A lock file is removed when its holder ends, and only then.
TEST(InstanceLock, WhatStandsUnderItsNameDecidesTheStart) {
  using State = InstanceLock::State;
  ExecFolder elsewhere;
  const QString target = elsewhere.filePath("target");
  writeFile(target, "kept");
  struct Case {
    const char* name;
    std::function<void(const QString& lock)> prepare;
    bool heldByAnother;
    State state;
    QStringList namesAfter;  // the folder's entries once the lock is gone
  };
  const QString kName = QLatin1String(InstanceLock::kFileName);
  const auto nothing = [](const QString&) {};
  // clang-format off
  const Case cases[] = {
      {"nothing",                  nothing,                                      false,
       State::kHeld,           kWorkFiles},
      {"a lock file nobody holds", [](const QString& lock) { writeFile(lock, ""); }, false,
       State::kHeld,           kWorkFiles},
      {"a lock held by another",   nothing,                                      true,
       State::kHeldElsewhere,  kWorkFiles + QStringList{kName}},
      {"a link",                   [&](const QString& lock) { QFile::link(target, lock); }, false,
       State::kUnavailable,    kWorkFiles + QStringList{kName}},
      {"a FIFO",                   [](const QString& lock) {
                                     ::mkfifo(QFile::encodeName(lock).constData(), 0644); }, false,
       State::kUnavailable,    kWorkFiles + QStringList{kName}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExecFolder folder;
    placeWorkFiles(folder.path());
    c.prepare(lockPath(folder.path()));
    std::optional<OtherHolder> other;
    if (c.heldByAnother) {
      other.emplace(lockPath(folder.path()));
      ASSERT_TRUE(other->held());
    }
    const QStringList before = snapshot(folder.path());
    FakePlatform platform(folder.path());
    if (c.state == State::kHeldElsewhere) platform.answerMessage(MsgAnswer::kOk);
    {
      const InstanceLock lock(folder.path());
      EXPECT_EQ(lock.state(), c.state);
      EXPECT_EQ(Module1::StartsAlone(platform, lock, folder.path()),
                c.state != State::kHeldElsewhere);
      if (c.state == State::kHeld) {
        EXPECT_TRUE(lockedElsewhere(lockPath(folder.path())));
      } else {
        EXPECT_EQ(snapshot(folder.path()), before);
      }
    }
    if (c.state == State::kHeldElsewhere) {
      ASSERT_EQ(platform.boxes.size(), 1u);
      EXPECT_EQ(platform.boxes[0].text, QStringLiteral("ORVAは既に起動しています。"));
      EXPECT_EQ(platform.boxes[0].style, MsgStyle::kExclamation);
      EXPECT_EQ(platform.boxes[0].title, QStringLiteral("Error"));
      EXPECT_TRUE(lockedElsewhere(lockPath(folder.path())));  // the other's lock stays
    } else {
      EXPECT_TRUE(platform.boxes.empty()) << platform.boxTexts().join('|').toStdString();
    }
    QStringList expected = c.namesAfter;
    expected.sort();
    QStringList after = names(folder.path());
    after.sort();
    EXPECT_EQ(after, expected);
  }
  EXPECT_FALSE(lockedElsewhere(target));  // the link led nowhere
  EXPECT_EQ(names(elsewhere.path()), QStringList{"target"});
}

// A program folder that cannot be written starts as before, without a lock (the start window
// reports such a folder); nothing is created in it.
TEST(InstanceLock, AFolderThatCannotBeWrittenStartsWithoutALock) {
  ExecFolder folder;
  const UnwritableFolder unwritable(folder.path());
  if (!unwritable.made())
    GTEST_SKIP() << "a folder cannot be made unwritable here (root, and no immutable attribute)";
  FakePlatform platform(folder.path());
  const InstanceLock lock(folder.path());
  EXPECT_EQ(lock.state(), InstanceLock::State::kUnavailable);
  EXPECT_TRUE(Module1::StartsAlone(platform, lock, folder.path()));
  EXPECT_TRUE(names(folder.path()).isEmpty());
}

// Regression guard for the removal at the end: a lock file that is no longer the one locked (the
// name was given to another file meanwhile) is not removed, so that its holder keeps its lock.
TEST(InstanceLock, TheEndRemovesOnlyTheFileItLocked) {
  ExecFolder folder;
  const QString path = lockPath(folder.path());
  {
    const InstanceLock lock(folder.path());
    ASSERT_EQ(lock.state(), InstanceLock::State::kHeld);
    writeFile(folder.filePath("other"), "another one's");
    ASSERT_TRUE(::rename(QFile::encodeName(folder.filePath("other")).constData(),
                         QFile::encodeName(path).constData()) == 0);
  }
  QFile kept(path);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("another one's"));
}

// A signal's disposition for the scope.
class Disposition {
 public:
  Disposition(int signal, void (*handler)(int))
      : signal_(signal), previous_(std::signal(signal, handler)) {}
  ~Disposition() { std::signal(signal_, previous_); }

 private:
  int signal_;
  void (*previous_)(int);
};

// SIGTERM and SIGHUP end the program as Exit answered Yes does, without a run too (then nothing is
// stopped): once, however many arrive, and from the event loop, never inside the signal handler.
// A signal ignored when the program started (nohup) stays ignored.
TEST(ExitSignals, EachEndsTheProgramOnceFromTheEventLoop) {
  struct Case {
    int signal;
    bool ignoredAtStart;
  };
  const Case cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGHUP, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.ignoredAtStart ? ", ignored" : ""));
    ExecFolder folder;
    placeWorkFiles(folder.path());
    FakePlatform platform(folder.path());
    const Disposition atStart(c.signal, c.ignoredAtStart ? SIG_IGN : SIG_DFL);
    int ends = 0;
    const ExitSignals exitSignals([&] {
      ++ends;
      Module1::EndProgram(platform);
    });
    if (c.ignoredAtStart) {
      struct sigaction now {};
      ::sigaction(c.signal, nullptr, &now);
      EXPECT_EQ(now.sa_handler, SIG_IGN);
      continue;
    }
    ::kill(::getpid(), c.signal);
    ::kill(::getpid(), c.signal);
    EXPECT_EQ(ends, 0);
    for (QDeadlineTimer deadline(10000); ends == 0 && !deadline.hasExpired();)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(platform.quits, 1);
    EXPECT_EQ(names(folder.path()), QStringList());  // the work files are gone
  }
}

// The engine inherits no descriptor of the front end: a lock inherited by it would outlive the
// front end, and the signals' pipe would let it write into the front end's.
TEST(ExitSignals, TheEngineInheritsNeitherTheLockNorThePipe) {
  ExecFolder folder;
  const QSet<QString> before = descriptorTargets();
  const InstanceLock lock(folder.path());
  ASSERT_EQ(lock.state(), InstanceLock::State::kHeld);
  const ExitSignals exitSignals({});
  const QSet<QString> ours = descriptorTargets() - before;
  ASSERT_TRUE(ours.contains(QFileInfo(lockPath(folder.path())).canonicalFilePath()));
  ASSERT_TRUE(std::any_of(
      ours.begin(), ours.end(), [](const QString& target) { return target.startsWith("pipe:"); }));

  const QString script = folder.filePath("job.sh");
  writeFile(script, "#!/bin/sh\nfor f in /proc/$$/fd/*; do readlink \"$f\"; done > fds.txt\n");
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ProcessRunner runner;
  ProcessEnd end;
  QString error;
  ASSERT_TRUE(runner.run(script, {}, folder.path(), &end, &error)) << error.toStdString();
  QFile listed(folder.filePath("fds.txt"));
  ASSERT_TRUE(listed.open(QIODevice::ReadOnly));
  QSet<QString> inherited;
  for (const QByteArray& line : listed.readAll().split('\n')) inherited.insert(line);
  ASSERT_GT(inherited.size(), 3);  // at least standard input, output and error
  EXPECT_TRUE((inherited & ours).isEmpty())
      << QStringList((inherited & ours).values()).join(' ').toStdString();
}

// Regression: SIGTERM or SIGHUP ended the program at once, its work files left behind, and a write
// past a file-size limit ended it with SIGXFSZ. Now it ignores SIGXFSZ from its start (a save past
// the limit fails with its message, and the edits stay); on either signal it ends with status 0,
// its work files and its lock file gone, the lock released.
TEST(Program, EndsOnSigtermOrSighupAsExitDoes) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    OrvaWin orva;
    ASSERT_TRUE(orva.installed);
    placeWorkFiles(orva.folder.path());
    QProcess process;
    orva.start(process, {}, 1 << 20);
    ASSERT_TRUE(process.waitForStarted()) << process.errorString().toStdString();
    ASSERT_TRUE(orva.loaded()) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(ignores(process.processId(), SIGXFSZ));
    EXPECT_TRUE(lockedElsewhere(lockPath(orva.folder.path())));
    placeWorkFiles(orva.folder.path());  // as a run leaves them
    ::kill(static_cast<pid_t>(process.processId()), signal);
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(names(orva.folder.path()), QStringList{"orva_win"});
  }
}

// A second orva_win on a program folder says so on standard error and in its box, and touches no
// file: the first one's work files and lock stay as they were, and the first one goes on.
TEST(Program, ASecondStartOnTheFolderTouchesNothing) {
  OrvaWin orva;
  ASSERT_TRUE(orva.installed);
  placeWorkFiles(orva.folder.path());
  QProcess first;
  orva.start(first);
  ASSERT_TRUE(first.waitForStarted()) << first.errorString().toStdString();
  ASSERT_TRUE(orva.loaded()) << first.readAllStandardError().toStdString();
  placeWorkFiles(orva.folder.path());
  const QStringList before = snapshot(orva.folder.path());

  QProcess second;
  orva.start(second);
  ASSERT_TRUE(second.waitForStarted()) << second.errorString().toStdString();
  const QByteArray line = "orva_win: ORVA is already running in this program folder: " +
                          QFile::encodeName(QFileInfo(orva.folder.path()).canonicalFilePath()) +
                          "\n";
  QByteArray err;
  for (QDeadlineTimer deadline(30000); !err.contains(line) && !deadline.hasExpired();) {
    second.waitForReadyRead(100);
    err += second.readAllStandardError();
  }
  EXPECT_TRUE(err.contains(line)) << err.toStdString();
  EXPECT_EQ(second.state(), QProcess::Running);  // its box waits for an answer
  second.kill();
  ASSERT_TRUE(second.waitForFinished(10000));

  EXPECT_EQ(snapshot(orva.folder.path()), before);
  EXPECT_TRUE(lockedElsewhere(lockPath(orva.folder.path())));
  EXPECT_EQ(first.state(), QProcess::Running);
  first.terminate();
  ASSERT_TRUE(first.waitForFinished(30000));
  EXPECT_EQ(first.exitCode(), 0);
}

// Regression: with a display that cannot be opened (a stale DISPLAY, an ssh session) orva_win
// aborted with Qt's fatal message (status 134). It ends with status 2 and one line that says why,
// and touches no file; the same where no platform plugin can be used.
TEST(Program, AWindowSystemThatCannotBeReachedEndsWithStatus2) {
  // A display number that no server serves: no socket of it, named or abstract.
  QByteArray unix;
  {
    QFile sockets(QStringLiteral("/proc/net/unix"));
    if (sockets.open(QIODevice::ReadOnly)) unix = sockets.readAll();
  }
  int number = 90;
  while (number < 200 && (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
                          unix.contains("/tmp/.X11-unix/X" + QByteArray::number(number) + "\n")))
    ++number;
  const QString display = QStringLiteral(":%1").arg(number);
  struct Case {
    const char* name;
    QStringList environment;
    QByteArray line;
  };
  const Case cases[] = {
      {"no such platform plugin",
       {"QT_QPA_PLATFORM=nosuch"},
       "orva_win: no window system can be used (Qt platform plugin nosuch)\n"},
      {"a display that does not answer",
       {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display, "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"},
       "orva_win: cannot open the display " + display.toUtf8() + "\n"},
      {"no display",
       {"QT_QPA_PLATFORM=xcb", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"},
       "orva_win: cannot open the display (DISPLAY is not set)\n"},
  };
  const bool xcb = QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                                 QStringLiteral("/platforms/libqxcb.so"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!xcb && c.environment.contains("QT_QPA_PLATFORM=xcb")) continue;
    OrvaWin orva;
    ASSERT_TRUE(orva.installed);
    QProcess process;
    orva.start(process, c.environment);
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_EQ(process.readAllStandardError(), c.line);
    EXPECT_EQ(names(orva.folder.path()), QStringList{"orva_win"});
  }
  if (!xcb) GTEST_SKIP() << "Qt's xcb platform plugin is not installed: no display case was run";
}

}  // namespace
