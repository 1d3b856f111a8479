// A temporary folder from which a test may run programs: the built programs put into a program
// folder, shell stand-ins for the engine. TMPDIR may be mounted noexec, so these folders lie under
// the build folder (ORVA_TEST_EXEC_DIR) instead; they are removed with their contents on
// destruction.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "install_program.h"

// The engine of the build.
inline const QString kBuiltEngine = QStringLiteral(ORVA_PROGRAM_DIR "/ORVA-V4");

class ExecFolder : public QTemporaryDir {
 public:
  ExecFolder() : QTemporaryDir(ensureParent() + QStringLiteral("/XXXXXX")) {}

  // Puts the program file `program` into the folder (install_program: a hard link, else a copy).
  bool addProgram(const QString& program) const {
    return orva::test::install_program(QFile::encodeName(program).toStdString(),
                                       QFile::encodeName(path()).toStdString());
  }

 private:
  static QString ensureParent() {
    const QString parent = QStringLiteral(ORVA_TEST_EXEC_DIR);
    QDir().mkpath(parent);
    return parent;
  }
};
