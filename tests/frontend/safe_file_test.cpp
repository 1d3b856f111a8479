// The safe replacement of files: whole files or the old one, what is refused and with which words,
// links, owner, group and mode, names as long as the file system allows, and the folder's sync.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <climits>
#include <cstring>

#include "Module1.h"
#include "SafeFile.h"
#include "file_size_limit.h"
#include "inode_flag.h"

namespace {

using SafeFile::Outcome;

// What the windows show for a result.
QString text(const SafeFile::Result& result) { return Module1::SafeFileText(result); }

// What a folder holds, hidden names, FIFOs and devices too.
QStringList names(const QString& folder) {
  return QDir(folder).entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct stat statOf(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
  return st;
}

// The text of a symbolic link, as it was made.
QByteArray linkText(const QString& path) {
  QByteArray text(PATH_MAX, '\0');
  const ssize_t n = ::readlink(QFile::encodeName(path).constData(), text.data(), text.size());
  return n < 0 ? QByteArray() : text.left(n);
}

QString notRegular(const QString& path) {
  return path + QStringLiteral(" は通常のファイルではないため、置き換えません。");
}

QString readOnly(const QString& path) {
  return path + QStringLiteral(" は読み取り専用のため、置き換えません。");
}

// Regression: the data file was written over the old one in place, so a write that failed part-way
// left a cut file and lost the old one.
TEST(SafeFiles, ReplacesWholeFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString target = dir.filePath("a.dat");
  SafeFile::Result result = SafeFile::replace(target, "old\r\n");
  ASSERT_TRUE(result.ok()) << text(result).toStdString();
  result = SafeFile::replace(target, "new\r\n");
  ASSERT_TRUE(result.ok()) << text(result).toStdString();
  EXPECT_EQ(contents(target), QByteArray("new\r\n"));
  EXPECT_EQ(names(dir.path()), QStringList{"a.dat"});  // no temporary left

  // A copy onto itself leaves the file alone.
  EXPECT_TRUE(SafeFile::copy(target, dir.path() + "/./a.dat").ok());
  EXPECT_TRUE(SafeFile::copy(target, dir.filePath("b.dat")).ok());
  EXPECT_EQ(contents(dir.filePath("b.dat")), QByteArray("new\r\n"));
  EXPECT_TRUE(SafeFile::isSamePath(target, dir.path() + "/./a.dat"));
  EXPECT_FALSE(SafeFile::isSamePath(target, dir.filePath("b.dat")));
  result = SafeFile::copy(dir.filePath("missing"), dir.filePath("c.dat"));
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  EXPECT_EQ(text(result), QString::fromLocal8Bit(std::strerror(ENOENT)));
  EXPECT_FALSE(QFile::exists(dir.filePath("c.dat")));
}

// Regression: an existing file whose name was 248 bytes long or longer could not be replaced
// (ENAMETOOLONG), since the temporary file beside it was named after it with more bytes; a user
// reaches that with a long name in the PDF save dialog. A file of any name the file system allows
// is made and replaced, keeps its mode, and nothing is left beside it.
TEST(SafeFiles, ANameOfAnyLengthTheFileSystemAllowsIsReplaced) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const long nameMax = ::pathconf(QFile::encodeName(dir.path()).constData(), _PC_NAME_MAX);
  ASSERT_EQ(nameMax, 255) << "a file system with another limit on names";
  for (const int length : {247, 248, 249, 250, 255}) {
    SCOPED_TRACE(length);
    const QString name = QString(length - 4, QLatin1Char('n')) + ".pdf";
    const QString path = dir.filePath(name);
    SafeFile::Result result = SafeFile::replace(path, "old");
    ASSERT_TRUE(result.ok()) << text(result).toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    result = SafeFile::replace(path, "new");
    EXPECT_TRUE(result.ok()) << text(result).toStdString();
    EXPECT_EQ(contents(path), "new");
    EXPECT_EQ(statOf(path).st_mode & 07777, 0640u);
    EXPECT_EQ(names(dir.path()), QStringList{name});
    QFile::remove(path);
  }
}

// A write that fails names the system's reason. /dev/full refuses every write with ENOSPC; a file
// size limit lets the first part of a write in and refuses the rest with EFBIG, as a disk that
// fills part way does. Regression: QSaveFile's buffered write took a small file whole and its
// commit put the cut file in place of the old one, reported as success ("Unknown error" for a large
// one). The old file stays, and no temporary is left beside it, whatever the length of its name.
TEST(SafeFiles, AFailedWriteNamesTheSystemsReason) {
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_EQ(SafeFile::writeAll(full, QByteArray(100, 'x')), ENOSPC);
  ::close(full);

  QTemporaryDir dir;
  for (const QString& name : {QStringLiteral("a.dat"), QString(251, QLatin1Char('n')) + ".dat"}) {
    SCOPED_TRACE(name.size());
    const QString target = dir.filePath(name);
    ASSERT_TRUE(SafeFile::replace(target, "old").ok());
    SafeFile::Result result;
    {
      orva::test::FileSizeLimit limit(100);
      ASSERT_TRUE(limit.ok());
      result = SafeFile::replace(target, QByteArray(1000, 'x'));
    }
    EXPECT_EQ(result.outcome, Outcome::kFailed);
    EXPECT_EQ(text(result), QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(contents(target), QByteArray("old"));
    EXPECT_EQ(names(dir.path()), QStringList{name});
    QFile::remove(target);
  }
}

// Regression: a FIFO or a device node at the target was replaced by a regular file (run as root,
// /dev/null once). A target that is not a regular file, also when a link leads to it, is refused
// with a message that names it, and stays as it was; nothing is left beside it. A FIFO as the
// source of a copy is refused at once instead of waiting for a writer.
TEST(SafeFiles, ATargetThatIsNotARegularFileIsRefusedAndLeftAsItWas) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString fifo = dir.filePath("pipe.dat");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0) << std::strerror(errno);
  const QString folder = dir.filePath("folder.dat");
  ASSERT_TRUE(QDir().mkdir(folder));
  const QString link = dir.filePath("link.dat");
  ASSERT_TRUE(QFile::link(fifo, link));
  struct Case {
    const char* name;
    QString target;
    QString refused;  // the node named in the message
    mode_t type;
  };
  const Case cases[] = {
      {"FIFO", fifo, fifo, S_IFIFO},
      {"folder", folder, folder, S_IFDIR},
      {"link to a FIFO", link, fifo, S_IFIFO},
  };
  const QStringList before = names(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SafeFile::Result result = SafeFile::replace(c.target, "new");
    EXPECT_EQ(result.outcome, Outcome::kNotRegularFile);
    EXPECT_EQ(text(result), notRegular(c.refused));
    EXPECT_EQ(statOf(c.refused).st_mode & S_IFMT, c.type);
    EXPECT_EQ(names(dir.path()), before);
  }
  EXPECT_EQ(linkText(link), QFile::encodeName(fifo));

  const SafeFile::Result result = SafeFile::copy(fifo, dir.filePath("copy.dat"));
  EXPECT_EQ(result.outcome, Outcome::kSourceNotRegularFile);
  EXPECT_EQ(text(result), fifo + QStringLiteral(" は通常のファイルではないため、読み込みません。"));
  EXPECT_EQ(names(dir.path()), before);
}

// A device node made in the test folder (the null device's numbers, 1 and 3), never one in /dev.
TEST(SafeFiles, ADeviceNodeIsRefusedAndLeftAsItWas) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString node = dir.filePath("null.dat");
  if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "no device node can be made here (" << std::strerror(errno)
                 << "): that takes root outside a user namespace";
  }
  const SafeFile::Result result = SafeFile::replace(node, "new");
  EXPECT_EQ(result.outcome, Outcome::kNotRegularFile);
  EXPECT_EQ(text(result), notRegular(node));
  const struct stat st = statOf(node);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(st.st_rdev, makedev(1, 3));
  EXPECT_EQ(names(dir.path()), QStringList{"null.dat"});
}

// A link is followed to the file it names, which is replaced in its own folder: the link stays as
// it was made, relative, absolute or through another link, and no temporary file is left in either
// folder. A link to a file not there yet makes that file.
TEST(SafeFiles, ALinkIsFollowedAndTheFileItNamesIsReplaced) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
  ASSERT_TRUE(QDir(dir.path()).mkdir("links"));
  const QString real = dir.filePath("real/a.dat");
  ASSERT_TRUE(SafeFile::replace(real, "old").ok());
  struct Case {
    const char* name;
    const char* text;  // of the link in links/
    QString file;      // the file it leads to
  };
  const Case cases[] = {
      {"rel.dat", "../real/a.dat", real},
      {"abs.dat", nullptr, real},
      {"chain.dat", "rel.dat", real},
      {"new.dat", "../real/b.dat", dir.filePath("real/b.dat")},
  };
  for (const Case& c : cases) {
    const QByteArray text = c.text ? QByteArray(c.text) : QFile::encodeName(real);
    ASSERT_EQ(::symlink(text.constData(), QFile::encodeName(dir.filePath("links/") + c.name)), 0);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString link = dir.filePath("links/") + c.name;
    const QByteArray before = linkText(link);
    const QByteArray bytes = QByteArray("new through ") + c.name;
    const SafeFile::Result result = SafeFile::replace(link, bytes);
    EXPECT_TRUE(result.ok()) << text(result).toStdString();
    EXPECT_EQ(contents(c.file), bytes);
    EXPECT_TRUE(S_ISLNK(statOf(link).st_mode));
    EXPECT_EQ(linkText(link), before);
  }
  EXPECT_EQ(names(dir.filePath("real")), (QStringList{"a.dat", "b.dat"}));
  EXPECT_EQ(names(dir.filePath("links")),
            (QStringList{"abs.dat", "chain.dat", "new.dat", "rel.dat"}));
}

// Regression: the replacement dropped set-group-ID and took the default mode. It keeps the earlier
// file's mode, set-group-ID included; a new file gets 0666 less the umask.
TEST(SafeFiles, TheReplacementKeepsTheModeAndANewFileTakesTheUmasks) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("a.dat");
  for (const mode_t mode : {mode_t(0600), mode_t(02640), mode_t(0604), mode_t(0775)}) {
    SCOPED_TRACE(mode);
    QFile::remove(path);
    ASSERT_TRUE(SafeFile::replace(path, "old").ok());
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    // Without root, set-group-ID stays only on a file of one of this process's groups.
    const mode_t old = statOf(path).st_mode & 07777;
    const SafeFile::Result result = SafeFile::replace(path, "new");
    ASSERT_TRUE(result.ok()) << text(result).toStdString();
    EXPECT_EQ(statOf(path).st_mode & 07777, old);
    EXPECT_EQ(contents(path), "new");
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const QString fresh = dir.filePath("fresh.dat");
  ASSERT_TRUE(SafeFile::replace(fresh, "new").ok());
  EXPECT_EQ(statOf(fresh).st_mode & 07777, 0666 & ~mask);
  EXPECT_EQ(names(dir.path()), (QStringList{"a.dat", "fresh.dat"}));
}

// Regression: root saving another user's file made it root's. The owner and the group stay, also
// for a name too long for a temporary name derived from it.
TEST(SafeFiles, TheReplacementKeepsAnotherUsersOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const QString& name : {QStringLiteral("a.dat"), QString(251, QLatin1Char('n')) + ".dat"}) {
    SCOPED_TRACE(name.size());
    const QString path = dir.filePath(name);
    ASSERT_TRUE(SafeFile::replace(path, "old").ok());
    if (::chown(QFile::encodeName(path).constData(), 4321, 4322) != 0) {
      GTEST_SKIP() << "chown refused (" << std::strerror(errno)
                   << "): root in a user namespace has no other user to give the file to";
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 02640), 0);  // chown cleared it
    const SafeFile::Result result = SafeFile::replace(path, "new");
    ASSERT_TRUE(result.ok()) << text(result).toStdString();
    const struct stat st = statOf(path);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(st.st_mode & 07777, 02640u);
    EXPECT_EQ(contents(path), "new");
  }
}

// Regression: root replaced a file marked read-only (0444) and left it 0644. It is kept, for root
// too, with the message; through a link the message names the file itself.
TEST(SafeFiles, AReadOnlyEarlierFileIsKeptForRootToo) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("a.dat");
  const QString link = dir.filePath("link.dat");
  ASSERT_TRUE(SafeFile::replace(path, "old").ok());
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
  ASSERT_TRUE(QFile::link(path, link));
  for (const QString& target : {path, link}) {
    SCOPED_TRACE(target.toStdString());
    const SafeFile::Result result = SafeFile::replace(target, "new");
    EXPECT_EQ(result.outcome, Outcome::kReadOnly);
    EXPECT_EQ(text(result), readOnly(path));
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(statOf(path).st_mode & 07777, 0444u);
    EXPECT_EQ(names(dir.path()), (QStringList{"a.dat", "link.dat"}));
  }
}

// A file marked immutable or append-only is kept with the same message (the marks take root, and
// a file system that holds them).
TEST(SafeFiles, AnImmutableOrAppendOnlyFileIsKept) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("a.dat");
  ASSERT_TRUE(SafeFile::replace(path, "old").ok());
  for (const int mark : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
    SCOPED_TRACE(mark);
    const orva::test::InodeFlag flag(QFile::encodeName(path).toStdString(), mark);
    if (flag.error() != 0)
      GTEST_SKIP() << "the file cannot be marked here: " << std::strerror(flag.error());
    const SafeFile::Result result = SafeFile::replace(path, "new");
    EXPECT_EQ(result.outcome, Outcome::kReadOnly);
    EXPECT_EQ(text(result), readOnly(path));
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(names(dir.path()), QStringList{"a.dat"});
  }
}

// The folder sync as the test sees it: which folder, what the file held then, and a failure on
// request.
struct SyncSeen {
  QString file;  // read when the folder is synced
  int calls = 0;
  QString folder;
  QByteArray contents;
  int failWith = 0;
};
SyncSeen seen;

int seeingSync(int fd) {
  ++seen.calls;
  seen.folder = QFile::decodeName(linkText(QStringLiteral("/proc/self/fd/%1").arg(fd)));
  seen.contents = contents(seen.file);
  if (seen.failWith == 0) return ::fsync(fd);
  errno = seen.failWith;
  return -1;
}

// Regression: the folder was not synced after the rename, so after a power loss the old file could
// come back. The folder synced is the one the file lies in (a link's target's), after the rename;
// a failure of the sync is reported with its reason (the new file is in place, its lasting is not
// sure).
TEST(SafeFiles, TheFilesFolderIsSyncedAfterTheRenameAndAFailedSyncIsReported) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
  const QString path = dir.filePath("real/a.dat");
  const QString link = dir.filePath("link.dat");
  ASSERT_TRUE(QFile::link(path, link));
  seen = SyncSeen();
  seen.file = path;
  struct Restore {
    SafeFile::SyncCall previous = SafeFile::setFolderSync(&seeingSync);
    ~Restore() { SafeFile::setFolderSync(previous); }
  } restore;

  SafeFile::Result result = SafeFile::replace(link, "new");
  ASSERT_TRUE(result.ok()) << text(result).toStdString();
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.folder, QFileInfo(dir.filePath("real")).canonicalFilePath());
  EXPECT_EQ(seen.contents, "new");

  seen.failWith = EIO;
  result = SafeFile::replace(link, "newer");
  EXPECT_EQ(result.outcome, Outcome::kFolderNotSynced);
  EXPECT_EQ(seen.calls, 2);
  EXPECT_EQ(text(result),
            QStringLiteral("フォルダ %1 を同期できません：%2")
                .arg(dir.filePath("real"), QString::fromLocal8Bit(std::strerror(EIO))));
  EXPECT_EQ(contents(path), "newer");
  EXPECT_EQ(names(dir.filePath("real")), QStringList{"a.dat"});
}

}  // namespace
