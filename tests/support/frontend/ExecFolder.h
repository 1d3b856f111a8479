// A temporary folder from which a test may run programs: the built programs put into a program
// folder, shell stand-ins for the engine. TMPDIR may be mounted noexec, so these folders lie under
// the build folder (ORVA_TEST_EXEC_DIR) instead; they are removed with their contents on
// destruction.
#pragma once

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// The engine of the build.
inline const QString kBuiltEngine = QStringLiteral(ORVA_PROGRAM_DIR "/ORVA-V4");

class ExecFolder : public QTemporaryDir {
 public:
  ExecFolder() : QTemporaryDir(ensureParent() + QStringLiteral("/XXXXXX")) {}

  // Puts the program file `program` into the folder under its own name: a hard link where the
  // file system allows one, else a copy. A link is the build's own file: a test that changes the
  // program removes it first. True when the program is there.
  bool addProgram(const QString& program) const {
    const QString target = filePath(QFileInfo(program).fileName());
    const bool linked =
        ::link(QFile::encodeName(program).constData(), QFile::encodeName(target).constData()) == 0;
    return linked || QFile::copy(program, target);
  }

 private:
  static QString ensureParent() {
    const QString parent = QStringLiteral(ORVA_TEST_EXEC_DIR);
    QDir().mkpath(parent);
    return parent;
  }
};
