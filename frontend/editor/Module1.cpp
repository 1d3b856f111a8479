/*
 * Carries out the procedures the windows share on the program folder and the desktop. EndProgram
 * is where ConfirmExit's Yes and the exit signals end up: it stops the engine, has DelFlag remove
 * all five work files with the flag string "11111", and then quits. DelFlag and the callers in the
 * windows use FileState to skip names that are missing or are folders. Failures of opening a
 * document or of a SafeFile write become text for message boxes. StartsAlone and FolderIsWritable
 * are asked at the start, before any work file is touched.
 */
#include "Module1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

#include "InstanceLock.h"
#include "Platform.h"

namespace Module1 {

void DelFlag(Platform& platform, const QString& folder, const QString& flags) {
  if (flags.size() != 5) {
    platform.messageBox(nullptr,
                        QStringLiteral("DelFlag$ の引数が間違っています。"),
                        MsgStyle::kOk,
                        QStringLiteral("ERROR"));
    platform.quit();
    return;
  }
  for (int k = 0; k < 5; ++k) {
    if (flags[k] != QLatin1Char('1')) continue;
    // Flag k picks kWorkFiles[k], so "10100" removes inp.dat and SESF.LAB and leaves the other
    // three.
    const QString path = folder + QLatin1Char('/') + QLatin1String(kWorkFiles[k]);
    const int state = FileState(path);
    // Only a regular file, empty or not, is removed; a missing name or a folder under the name
    // returns -1 and is passed over.
    if (state == 0 || state == 1) QFile::remove(path);
  }
}

int FileState(const QString& path) {
  const QFileInfo file(path);
  if (path.isEmpty() || !file.exists() || !file.isFile()) return -1;
  const qint64 n = file.size();
  if (n == 0) return 0;
  return n > 0 ? 1 : -1;
}

QString OpenDocumentErrorText(int code) {
  switch (code) {
    case 2:
      return QStringLiteral("File not found");
    case 3:
      return QStringLiteral("Path not found");
    case 5:
      return QStringLiteral("Access denied");
    case 8:
      return QStringLiteral("Out of memory");
    case 11:
      return QStringLiteral("Invalid EXE file or error in EXE image");
    case 26:
      return QStringLiteral("A sharing violation occurred");
    case 27:
      return QStringLiteral("Incomplete or invalid file association");
    case 28:
      return QStringLiteral("DDE Time out");
    case 29:
      return QStringLiteral("DDE transaction failed");
    case 30:
      return QStringLiteral("DDE busy");
    case 31:
      return QStringLiteral("No association for file extension");
    case 32:
      return QStringLiteral("DLL not found");
    default:
      return QStringLiteral("Unknown error");
  }
}

void OpenDocument(Platform& platform, const QString& path) {
  const int r = platform.openDocument(path);
  // Codes of 32 and below are failures. For example, 31 reads "No association for file extension",
  // and a code missing from the table, such as 0, reads "Unknown error".
  if (r <= 32) {
    platform.messageBox(nullptr,
                        OpenDocumentErrorText(r),
                        MsgStyle::kExclamation,
                        QStringLiteral("HELP OPENING ERROR"));
  }
}

void ConfirmExit(Platform& platform, QWidget* owner) {
  const int answer = platform.messageBox(owner,
                                         QStringLiteral("本当に終了しますか？"),
                                         MsgStyle::kYesNoInfo,
                                         QStringLiteral("Information"));
  if (answer == MsgAnswer::kYes) EndProgram(platform);
}

void EndProgram(Platform& platform) {
  // The engine is stopped before its output and input files are deleted, and quit comes last,
  // after both.
  platform.killProcess();
  DelFlag(platform, platform.programFolder(), QStringLiteral("11111"));
  platform.quit();
}

QString SafeFileText(const SafeFile::Result& result) {
  using SafeFile::Outcome;
  // kDone gives empty text; kFailed falls out of the switch and shows the system's reason alone.
  switch (result.outcome) {
    case Outcome::kDone:
      return QString();
    case Outcome::kNotRegularFile:
      return QStringLiteral("%1 は通常のファイルではないため、置き換えません。").arg(result.path);
    case Outcome::kReadOnly:
      return QStringLiteral("%1 は読み取り専用のため、置き換えません。").arg(result.path);
    case Outcome::kNotWritable:
      return result.path + QStringLiteral("：") + result.reason;
    case Outcome::kSourceNotRegularFile:
      return QStringLiteral("%1 は通常のファイルではないため、読み込みません。").arg(result.path);
    case Outcome::kFolderNotSynced:
      return QStringLiteral("フォルダ %1 を同期できません：%2").arg(result.path, result.reason);
    case Outcome::kFailed:
      break;
  }
  return result.reason;
}

bool StartsAlone(Platform& platform, const InstanceLock& lock, const QString& folder) {
  // kUnavailable lets the program go on without a lock; only a lock held by another process stops
  // the start.
  if (lock.state() != InstanceLock::State::kHeldElsewhere) return true;
  std::fprintf(stderr,
               "orva_win: ORVA is already running in this program folder: %s\n",
               QFile::encodeName(QDir::toNativeSeparators(folder)).constData());
  // Flushed so that the line is out before the modal box waits for the user.
  std::fflush(stderr);
  platform.messageBox(
      nullptr, kAlreadyRunningText, MsgStyle::kExclamation, QStringLiteral("Error"));
  return false;
}

QString ProgramFile(Platform& platform, const QString& name) {
  return platform.programFolder() + QLatin1Char('/') + name;
}

bool FolderIsWritable(const QString& folder) {
  // QTemporaryFile replaces XXXXXX with a unique name and removes the file when the probe goes out
  // of scope, so the check leaves nothing behind.
  QTemporaryFile probe(folder + QStringLiteral("/.orva_write_test_XXXXXX"));
  return probe.open();
}

}  // namespace Module1
