// Replacing files safely: the bytes go to a temporary file in the target's folder (Qt's
// QTemporaryFile) that takes the target's place only once complete, so a failed write leaves the
// old file as it was. The answer is a state with the file concerned and the system's reason; the
// windows word the message. The rule both programs keep is in ARCHITECTURE.md.
#pragma once

#include <QByteArray>
#include <QString>

namespace SafeFile {

enum class Outcome {
  kDone,
  kNotRegularFile,        // path, the target, is a FIFO, a device or a folder: left as it was
  kReadOnly,              // path has no write permission at all, or is immutable or append-only
  kNotWritable,           // this process may not write path (reason says why): left as it was
  kSourceNotRegularFile,  // path, the source of a copy, is not a regular file: not read
  kFolderNotSynced,       // the new file is in place, but its folder path could not be synced
  kFailed,                // reason: the system's; the old file is whole
};

struct Result {
  Outcome outcome = Outcome::kDone;
  QString path;    // the file or folder concerned: for a target, the file that a link leads to
  QString reason;  // the system's reason (strerror), where it gave one
  bool ok() const { return outcome == Outcome::kDone; }
};

// Writes bytes to target, replacing it whole. A symbolic link is followed to the file it names,
// and that file is replaced in its own folder (the link stays). The new file takes the old one's
// owner and group where this process may set them, and its mode, set-group-ID included (a new
// file gets 0666 less the umask); it is synced before it takes the old one's place, and the folder
// after, so that the new name survives a power loss. Any name the file system allows can be
// replaced.
// Refused, with the target left as it was: a target that is not a regular file, and a read-only
// earlier file (no write permission set at all, marked immutable or append-only, or one this
// process may not write), for root too. A failure leaves the old file whole and no temporary file
// behind.
Result replace(const QString& target, const QByteArray& bytes);

// Copies source over target in the same safe way; copying a file onto itself (same canonical
// path) does nothing and succeeds. A source that is not a regular file is refused without
// waiting on it (a FIFO would block the read).
Result copy(const QString& source, const QString& target);

// True when both paths name the same existing file or folder.
bool isSamePath(const QString& a, const QString& b);

// Writes all bytes to the open file descriptor fd, resuming after short writes: 0, or the errno
// of the write that failed (ENOSPC for a write that takes nothing).
int writeAll(int fd, const QByteArray& bytes);

// The call that syncs the folder after the new file took its place (fsync). A test puts its own
// in place to see which folder is synced and when, or to make the sync fail; the call replaced is
// returned.
using SyncCall = int (*)(int fd);
SyncCall setFolderSync(SyncCall sync);

}  // namespace SafeFile
