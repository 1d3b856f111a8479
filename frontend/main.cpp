// orva_win: the windowed front end. The start window comes first.
#include <QApplication>
#include <csignal>

#include "AppWindows.h"
#include "ExitSignals.h"
#include "Form1.h"
#include "Form3.h"
#include "InstanceLock.h"
#include "Module1.h"
#include "QtPlatform.h"
#include "QtTranslation.h"
#include "WindowSystem.h"

int main(int argc, char** argv) {
  // A write past a file-size limit then fails with EFBIG and is reported like any failed write,
  // instead of SIGXFSZ ending the program with its unsaved edits.
  std::signal(SIGXFSZ, SIG_IGN);

  WindowSystem::holdStartMessages();
  QApplication app(argc, argv);
  WindowSystem::passOnStartMessages();

  const auto qtTexts = QtTranslation::installJapanese();
  // The windows end the program only through their Exit buttons.
  app.setQuitOnLastWindowClosed(false);
  QtPlatform platform;
  // Taken before the start window deletes the work files. Static, so that the exit() that ends
  // the program removes the lock file.
  static const InstanceLock lock(platform.programFolder());
  if (!Module1::StartsAlone(platform, lock, platform.programFolder())) return 1;
  const ExitSignals exitSignals([&platform] { Module1::EndProgram(platform); });

  AppWindows windows(platform);
  windows.showForm3 = [&windows] { ShowForm3(windows); };
  windows.form1 = new Form1(windows);
  windows.form1->Form_Load();
  windows.form1->show();
  return app.exec();
}
