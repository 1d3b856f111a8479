// The editor window on a scripted platform, with its own program folder and data folder, a valid
// data set to type into it, and keys and clicks sent as a user sends them. Shared by the tests of
// opening, checking and saving, and running, and the end-to-end tests.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>

#include "AppWindows.h"
#include "ExecFolder.h"
#include "FakePlatform.h"
#include "FlexGrid.h"
#include "Form2.h"
#include "Form3.h"
#include "Module1.h"
#include "TextBox.h"
#include "UpDown.h"

namespace harness {

inline QByteArray readBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

inline QString fixturePath(const char* name) {
  return QStringLiteral(ORVA_TEST_DATA_DIR "/frontend/") + QLatin1String(name);
}

// Sets the rows of a grid from a table of texts (row 1 first); nullptr leaves a cell alone.
inline void setCells(FlexGrid* grid, int firstCol, const std::vector<QStringList>& rows) {
  for (size_t i = 0; i < rows.size(); ++i)
    for (qsizetype c = 0; c < rows[i].size(); ++c)
      grid->setTextMatrix(static_cast<int>(i) + 1, firstCol + static_cast<int>(c), rows[i][c]);
}

// Types text as a user does: each key goes to the widget that has the focus at that moment (the
// grid for the first key, then the editor box that it opened).
inline void typeKeys(const QString& text) {
  for (QChar ch : text) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, ch.toLatin1());
  }
}

// Types text into the cell (row, col) of grid with keys, then Enter.
inline void typeCell(FlexGrid* grid, int row, int col, const QString& text) {
  grid->setFocus();
  QApplication::processEvents();
  grid->setRow(row);
  grid->setCol(col);
  ASSERT_NO_FATAL_FAILURE(typeKeys(text));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// Types the rows of a grid from a table of texts (row 1 first), cell by cell.
inline void typeRows(FlexGrid* grid, int firstCol, const std::vector<QStringList>& rows) {
  for (size_t i = 0; i < rows.size(); ++i)
    for (qsizetype c = 0; c < rows[i].size(); ++c)
      typeCell(grid, static_cast<int>(i) + 1, firstCol + static_cast<int>(c), rows[i][c]);
}

// Clicks the up button of a spin box `times` times.
inline void clickUp(UpDown* spin, int times) {
  for (int i = 0; i < times; ++i) QTest::mouseClick(spin->upButton(), Qt::LeftButton);
}

struct Editor {
  Editor() {
    platform.setProgramFolder(program.path());
    Module1::AppTitle = QStringLiteral("ORVA for Windows v2.2");
    form = windows.loadForm2();
    form->show();
  }

  QString programFile(const QString& name) const { return program.filePath(name); }
  QString dataFile(const QString& name) const { return data.filePath(name); }
  // The names of the files in the program folder, sorted.
  QStringList programFiles() const { return QDir(program.path()).entryList(QDir::Files); }

  // New-data mode with a valid data set: 2 layers, 3 sensors, 2 data sets, project "Route7".
  void typeValidDataSet() {
    form->Option2->click();
    form->UpDown1->setValue(2);
    form->UpDown2->setValue(3);
    form->UpDown3->setValue(2);
    form->Text4->setText(QStringLiteral("Route7"));
    setCells(form->FG1, 1, {{"0", "3000", "0.35", "10", "0"}, {"1", "100", "0.4"}});
    setCells(form->FG2, 1, {{"0", "30", "60"}});
    setCells(form->FG3, 1, {{"49", "400", "200", "100"}, {"50", "410", "205", "101"}});
    setCells(form->FG4, 0, {{"49", "15"}});
  }

  // Three layers over five sensors, two drops, as a user types them: clicks on the spin buttons,
  // keys into the cells and the title box.
  void typeDataSetWithKeys(const QString& title = QStringLiteral("Route7")) {
    form->Option2->click();
    clickUp(form->UpDown1, 2);
    clickUp(form->UpDown2, 4);
    clickUp(form->UpDown3, 1);
    form->Text4->setFocus();
    const bool ascii =
        std::all_of(title.begin(), title.end(), [](QChar c) { return c.unicode() < 128; });
    if (ascii) {
      typeKeys(title);
    } else {
      // Japanese text arrives as the commit of the user's input method.
      QInputMethodEvent commit;
      commit.setCommitString(title);
      QApplication::sendEvent(form->Text4, &commit);
    }
    typeRows(
        form->FG1,
        1,
        {{"0", "3000", "0.35", "15", "0"}, {"0", "300", "0.35", "30", "0"}, {"0", "80", "0.4"}});
    typeRows(form->FG2, 1, {{"0", "20", "30", "60", "90"}});
    typeRows(
        form->FG3,
        1,
        {{"49.1", "452", "338", "281", "172", "121"}, {"48.7", "449", "335", "279", "170", "120"}});
    typeRows(form->FG4, 0, {{"49", "15"}});
  }

  // The results window shows the run of typeDataSetWithKeys: the project name, three moduli, the
  // measured deflections of five sensors as the averaged drops give them, and the count.
  void expectTypedRunShown(Form3* results, const QString& title) {
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->isVisible());
    EXPECT_TRUE(platform.boxes.empty()) << platform.boxTexts().join('|').toStdString();
    ASSERT_TRUE(results->resultsLoaded());
    EXPECT_EQ(results->Label7->text(), title);
    EXPECT_EQ(results->FG1->cols(), 4);
    ASSERT_EQ(results->FG2->cols(), 6);
    EXPECT_EQ(results->FG2->textMatrix(1, 1), QStringLiteral("451.4"));
    EXPECT_EQ(results->FG2->textMatrix(1, 2), QStringLiteral("337.2"));
    EXPECT_GE(results->IterationCount, 1);
    EXPECT_EQ(results->FG3->textMatrix(1, 1), QString::number(results->IterationCount));
  }

  // Saves into the data folder through the folder dialog; true when the run button is enabled.
  bool saveIntoDataFolder() {
    platform.answerFolder(data.path());
    form->Command2_Click();
    return form->Command5->isEnabled();
  }

  ExecFolder program;  // the engine or its stand-in runs from here
  QTemporaryDir data;
  FakePlatform platform;
  AppWindows windows{platform};
  Form2* form = nullptr;
};

// The engine's temporary files in folder (".orva-PID-SLOT-ATTEMPT.tmp"), by the exact case of their
// names: a filter that ignores case takes the engine's lock file ".ORVA-V4.lock", there from the
// engine's start, for one of them.
inline QStringList engineTemporaries(const QString& folder) {
  return QDir(folder).entryList({".orva-*.tmp"}, QDir::Files | QDir::Hidden | QDir::CaseSensitive);
}

// The valid data set, saved into the data folder without a message: the run is on. `adjust`
// changes the data set before the save.
struct Saved : Editor {
  explicit Saved(const std::function<void(Form2*)>& adjust = {}) {
    typeValidDataSet();
    if (adjust) adjust(form);
    saved = saveIntoDataFolder() && platform.boxes.empty();
  }
  bool saved = false;
};

// A stand-in engine in the editor's program folder: a shell script of the commands. An earlier
// program of that name is removed first, so that nothing is written through a link to it.
inline void installEngine(const Editor& e, const QByteArray& commands) {
  const QString path = e.programFile("ORVA-V4");
  QFile::remove(path);
  writeBytes(path, "#!/bin/sh\n" + commands + "\n");
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Stand-in engine commands that write what the real engine writes for the valid data set, after
// checking the hand-over files.
inline const QByteArray kGoodEngine =
    "[ \"$(head -c 4 SESF.LAB)\" = 2958 ] && [ -s inp.dat ] || exit 1\n"
    "printf 'report\\r\\n' > Route7.out; printf 'def\\r\\n' > DEF.OUT; "
    "printf 'moduli\\r\\n' > MODULI.OUT";

// A stand-in engine that marks its start with the file "started", then waits (at most 20 s) for
// the test to create "go" before it goes on with `then`.
inline QByteArray waitingEngine(const QByteArray& then) {
  return "touch started; i=0; while [ ! -e go ] && [ $i -lt 1000 ]; do sleep 0.02; i=$((i+1)); "
         "done; rm -f started go; " +
         then;
}

// Lets a waiting engine go on.
inline void releaseEngine(const Editor& e) { writeBytes(e.programFile("go"), ""); }

// Calls `act` once, from the event loop that runs while the editor waits for the engine, as soon
// as the engine has created "started".
inline void whenEngineStarted(const Editor& e, std::function<void()> act) {
  auto* poll = new QTimer(e.form);
  QObject::connect(poll, &QTimer::timeout, e.form, [&e, poll, act] {
    if (!QFile::exists(e.programFile("started"))) return;
    poll->stop();
    poll->deleteLater();
    act();
  });
  poll->start(10);
}

}  // namespace harness
