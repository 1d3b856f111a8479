// orva_win and its program folder as another process sees them, for the tests of the start and
// the end: the work files, the folder's entries, locks taken from outside, a folder that cannot be
// written, this process's descriptors, and orva_win started offscreen in a folder of its own.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <climits>
#include <optional>

#include "ExecFolder.h"
#include "inode_flag.h"

namespace harness {

inline const QStringList kWorkFiles = {"inp.dat", "out1.dat", "SESF.LAB", "DEF.OUT", "MODULI.OUT"};

inline void writeFile(const QString& path, const QByteArray& bytes = "x") {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

inline void placeWorkFiles(const QString& folder) {
  for (const QString& name : kWorkFiles) writeFile(folder + "/" + name);
}

// Every entry of folder, hidden ones included, with what a change to it would change: its file,
// its size and its time of last change.
inline QStringList snapshot(const QString& folder) {
  QStringList entries;
  const QDir dir(folder);
  for (const QString& name : dir.entryList(
           QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
    struct stat st {};
    ::lstat(QFile::encodeName(dir.filePath(name)).constData(), &st);
    entries << QStringLiteral("%1 %2 %3 %4.%5")
                   .arg(name)
                   .arg(st.st_ino)
                   .arg(st.st_size)
                   .arg(st.st_mtim.tv_sec)
                   .arg(st.st_mtim.tv_nsec);
  }
  return entries;
}

inline QStringList names(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
}

// An exclusive flock on path through an open file description of its own, as another process
// would take it.
class OtherHolder {
 public:
  explicit OtherHolder(const QString& path) {
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~OtherHolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// True when some other open file description holds a lock on path.
inline bool lockedElsewhere(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return locked;
}

inline bool canCreateIn(const QString& folder) {
  const QByteArray probe = QFile::encodeName(folder + "/probe");
  const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.constData());
  return true;
}

// A folder in which no file can be created, even by root where the immutable attribute can be
// set, for its lifetime.
class UnwritableFolder {
 public:
  explicit UnwritableFolder(const QString& folder) : path_(QFile::encodeName(folder)) {
    ::chmod(path_.constData(), 0555);
    if (canCreateIn(folder)) immutable_.emplace(path_.toStdString(), FS_IMMUTABLE_FL);
    made_ = !canCreateIn(folder);
  }
  ~UnwritableFolder() {
    immutable_.reset();
    ::chmod(path_.constData(), 0755);
  }
  bool made() const { return made_; }

 private:
  QByteArray path_;
  std::optional<orva::test::InodeFlag> immutable_;
  bool made_ = false;
};

// The targets of this process's descriptors (paths, "pipe:[inode]").
inline QSet<QString> descriptorTargets() {
  QSet<QString> targets;
  const QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    char target[PATH_MAX];
    const ssize_t n =
        ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
    if (n > 0) targets.insert(QString::fromLocal8Bit(target, n));
  }
  return targets;
}

// orva_win in a program folder of its own (a hard link to the built program where the file system
// allows one), started offscreen.
class OrvaWin {
 public:
  OrvaWin() { installed = folder.addProgram(QStringLiteral(ORVA_WIN)); }

  // Starts a process of it with the environment changes given ("NAME=value", or "NAME" to remove
  // the variable); fileSizeLimit > 0 limits the size of the files it writes.
  void start(QProcess& process, const QStringList& environment = {}, rlim_t fileSizeLimit = 0) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const QString& change : environment) {
      const qsizetype eq = change.indexOf('=');
      if (eq < 0)
        env.remove(change);
      else
        env.insert(change.left(eq), change.mid(eq + 1));
    }
    process.setProcessEnvironment(env);
    process.setProgram(folder.filePath("orva_win"));
    if (fileSizeLimit > 0) {
      process.setChildProcessModifier([fileSizeLimit] {
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      });
    }
    process.start();
  }

  // Waits until the start window has loaded: it has deleted the work files placed before.
  bool loaded() const {
    for (QDeadlineTimer deadline(30000); !deadline.hasExpired(); QThread::msleep(10)) {
      bool any = false;
      for (const QString& name : kWorkFiles) any = any || QFile::exists(folder.filePath(name));
      if (!any) return true;
    }
    return false;
  }

  ExecFolder folder;
  bool installed = false;
};

// True when process pid ignores sig (its SigIgn mask in /proc).
inline bool ignores(qint64 pid, int sig) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("SigIgn:"))
      return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (sig - 1)) & 1;
  }
  return false;
}

}  // namespace harness
