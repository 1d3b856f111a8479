#include "SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <climits>
#include <cstring>

namespace SafeFile {

namespace {

SyncCall folderSync = ::fsync;

QString systemReason(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

Result failed(const QString& reason) { return {Outcome::kFailed, QString(), reason}; }
Result failed(int code) { return failed(systemReason(code)); }

// Why a Qt file call failed. The call leaves the errno of the system call that failed, whose
// wording (in the user's language) every other reason here has; Qt words a few reasons itself.
QString reasonOf(const QFileDevice& file) {
  return errno != 0 ? systemReason(errno) : file.errorString();
}

// A descriptor closed when it goes out of scope.
struct Descriptor {
  explicit Descriptor(int descriptor) : fd(descriptor) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd;
};

// The folder of a path: "." for a bare name, "/" for a name in the root folder.
QByteArray folderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return QByteArrayLiteral(".");
  return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// Follows the symbolic links from path to the name they lead to (which need not exist yet).
// 0, or the errno that stopped it.
int followLinks(QByteArray& path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(st.st_mode)) return 0;
    QByteArray link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.constData(), link.data(), static_cast<size_t>(link.size()));
    if (n < 0) return errno;
    if (n >= link.size()) return ENAMETOOLONG;
    link.truncate(n);
    path = link.startsWith('/') ? link : folderOf(path) + '/' + link;
  }
  return ELOOP;
}

// The earlier file under the target's name, as its replacement needs it.
struct Earlier {
  bool exists = false;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  bool unchangeable = false;  // immutable or append-only: a rename over it fails
};

// Reads what stands under base in folderFd, not following a link: 0, or the errno that stopped it.
int examine(int folderFd, const QByteArray& base, Earlier& earlier) {
  struct statx sx {};
  if (::statx(folderFd,
              base.constData(),
              AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID,
              &sx) != 0) {
    return errno == ENOENT ? 0 : errno;
  }
  earlier.exists = true;
  earlier.mode = sx.stx_mode;
  earlier.owner = sx.stx_uid;
  earlier.group = sx.stx_gid;
  earlier.unchangeable = (sx.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0;
  return 0;
}

// Why the earlier regular file base in folderFd must be kept, or kDone: no write permission is
// set at all, it is marked immutable or append-only, or this process may not write it. The first
// two hold for root too: the user marked the file so.
Result keptReason(int folderFd,
                  const QByteArray& base,
                  const Earlier& earlier,
                  const QString& shown) {
  if ((earlier.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || earlier.unchangeable)
    return {Outcome::kReadOnly, shown, QString()};
  if (::faccessat(folderFd, base.constData(), W_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EROFS || errno == EPERM)) {
    return {Outcome::kNotWritable, shown, systemReason(errno)};
  }
  return {};
}

// The mode the system gives a new file: 0666 less the umask, read without setting the umask,
// which the process's threads share.
mode_t newFileMode() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      bool ok = false;
      const uint mask = line.startsWith("Umask:") ? line.mid(6).trimmed().toUInt(&ok, 8) : 0;
      if (ok) return 0666 & ~mask;
    }
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Completes the new file open on fd: the earlier file's owner, group and mode (a new file's mode
// where there is none), the bytes, a sync. 0, or the errno of the step that failed. The owner and
// the group are set only where this process may set them (another owner needs root; the group
// must be one of this process's); the mode comes after them, since a change of owner clears
// set-group-ID. The bytes go straight to the descriptor, each failing write with its errno: a disk
// that fills part way is found before the file takes the old one's place, and so is a failed
// sync.
int complete(int fd, const Earlier& earlier, const QByteArray& bytes) {
  if (earlier.exists) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return errno;
    if ((now.st_uid != earlier.owner || now.st_gid != earlier.group) &&
        ::fchown(fd, earlier.owner, earlier.group) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), earlier.group) != 0) {
      // Neither may be set: the new file keeps this process's owner and group.
    }
  }
  if (::fchmod(fd, earlier.exists ? earlier.mode & 07777 : newFileMode()) != 0) return errno;
  if (const int code = writeAll(fd, bytes); code != 0) return code;
  if (::fsync(fd) != 0 && errno != EINVAL) return errno;
  return 0;
}

// Writes the new file as Qt's temporary file of a short name of its own in the folder (an unnamed
// file where the file system has them, given a name once complete), then renames it over base.
// The temporary file is removed unless it took base's place. QSaveFile would name its temporary
// file after the target, 7 bytes longer, so that no file with a name of 249 bytes or more could
// be replaced, and its commit syncs the file a second time after the checked sync here.
Result writeAndRename(int folderFd,
                      const QByteArray& folder,
                      const QByteArray& base,
                      const Earlier& earlier,
                      const QByteArray& bytes) {
  QTemporaryFile file(QFile::decodeName(folder) + QStringLiteral("/.XXXXXX"));
  errno = 0;
  if (!file.open()) return failed(reasonOf(file));
  if (const int code = complete(file.handle(), earlier, bytes); code != 0) return failed(code);
  const QByteArray name = QFile::encodeName(QFileInfo(file.fileName()).fileName());
  if (::renameat(folderFd, name.constData(), folderFd, base.constData()) != 0) return failed(errno);
  file.setAutoRemove(false);
  return {};
}

}  // namespace

SyncCall setFolderSync(SyncCall sync) {
  const SyncCall previous = folderSync;
  folderSync = sync;
  return previous;
}

int writeAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
    if (written < 0 && errno == EINTR) continue;
    // A write that takes nothing without an error code: the device is full.
    if (written <= 0) return written < 0 ? errno : ENOSPC;
    data += written;
    left -= written;
  }
  return 0;
}

Result replace(const QString& target, const QByteArray& bytes) {
  QByteArray path = QFile::encodeName(target);
  if (path.isEmpty()) return failed(ENOENT);
  if (const int code = followLinks(path); code != 0) return failed(code);
  const QByteArray base = path.mid(path.lastIndexOf('/') + 1);
  if (base.isEmpty()) return failed(EISDIR);
  const QString shown = QFile::decodeName(path);
  const QByteArray folder = folderOf(path);

  const Descriptor folderFd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd.fd < 0) return failed(errno);
  Earlier earlier;
  if (const int code = examine(folderFd.fd, base, earlier); code != 0) return failed(code);
  if (earlier.exists) {
    // Never written over: a FIFO or a device would take the bytes or block, and a rename would
    // put a regular file in place of the node.
    if (!S_ISREG(earlier.mode)) return {Outcome::kNotRegularFile, shown, QString()};
    if (Result kept = keptReason(folderFd.fd, base, earlier, shown); !kept.ok()) return kept;
  }

  const Result written = writeAndRename(folderFd.fd, folder, base, earlier, bytes);
  if (!written.ok()) return written;
  // The new name is lasting only once the folder is synced: until then a power loss can bring the
  // old file back.
  if (folderSync(folderFd.fd) != 0 && errno != EINVAL)
    return {Outcome::kFolderNotSynced, QFile::decodeName(folder), systemReason(errno)};
  return {};
}

Result copy(const QString& source, const QString& target) {
  if (isSamePath(source, target)) return {};
  // Opened without waiting, then checked: a FIFO would block the open or the read.
  const Descriptor in(
      ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (in.fd < 0) return failed(errno);
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) return failed(errno);
  if (!S_ISREG(st.st_mode)) return {Outcome::kSourceNotRegularFile, source, QString()};
  QFile file;
  if (!file.open(in.fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
    return failed(file.errorString());
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return failed(file.errorString());
  return replace(target, bytes);
}

bool isSamePath(const QString& a, const QString& b) {
  const QString ca = QFileInfo(a).canonicalFilePath();
  return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

}  // namespace SafeFile
