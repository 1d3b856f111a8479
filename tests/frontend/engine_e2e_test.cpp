// End to end through the real engine: a data set typed into the editor with key events, saved into
// a data folder, run with the built ORVA-V4 from a temporary program folder, its results shown
// and printed; the same with a Japanese project title; runs that fail (a wrong launch code, a
// result file in the way), which must not pass for a success; and Exit during a run. Without the
// built engine these tests fail.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTimer>

#include "Cp932.h"
#include "Form3.h"
#include "PdfPages.h"
#include "editor_harness.h"

namespace {

using harness::readBytes;

// True when program behaves as the engine does in an empty folder: it creates the missing
// "SESF.LAB" before its read of the launch code fails. The project skeleton's placeholder engine
// does nothing at all.
bool isTheEngine(const QString& program) {
  QTemporaryDir empty;
  QProcess p;
  p.setWorkingDirectory(empty.path());
  p.setStandardInputFile(QProcess::nullDevice());
  p.start(program, {});
  return p.waitForFinished(10000) && QFile::exists(empty.filePath("SESF.LAB"));
}

class EngineEndToEnd : public ::testing::Test, public harness::Editor {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFile::exists(kBuiltEngine))
        << "the engine is not built: " << kBuiltEngine.toStdString();
    ASSERT_TRUE(isTheEngine(kBuiltEngine))
        << "the engine's placeholder is built, not the engine: " << kBuiltEngine.toStdString();
    ASSERT_TRUE(program.addProgram(kBuiltEngine));
    windows.showForm3 = [this] { ShowForm3(windows); };
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }
  void TearDown() override { delete windows.form3; }

  // Clicks the editor's results button and returns the results window it shows.
  Form3* showResults() {
    EXPECT_TRUE(form->Command6->isEnabled());
    QTest::mouseClick(form->Command6, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    return windows.form3;
  }

  // Clicks the results window's print button; returns the page's text.
  QString printPage(Form3* results) {
    const QString pdf = data.filePath("page.pdf");
    platform.setPrinterPdf(pdf);
    QTest::mouseClick(results->Command5, Qt::LeftButton);
    EXPECT_TRUE(platform.boxes.empty()) << platform.boxTexts().join('|').toStdString();
    return pdfText(pdf);
  }
};

TEST_F(EngineEndToEnd, TypedDataSetSavedAndRun) {
  typeDataSetWithKeys();
  EXPECT_EQ(form->FG3->textMatrix(2, 6), QStringLiteral("120"));
  ASSERT_TRUE(saveIntoDataFolder()) << platform.boxTexts().join('|').toStdString();
  const QByteArray saved = readBytes(dataFile("Route7.dat"));
  EXPECT_TRUE(saved.contains("\r\n3   5\r\n"));
  EXPECT_TRUE(saved.contains("\r\n1,0,\"99:99\",49.1\r\n452\r\n"));

  form->Command5_Click();
  EXPECT_TRUE(platform.boxes.empty()) << platform.boxTexts().join('|').toStdString();
  const QByteArray report = readBytes(dataFile("Route7.out"));
  EXPECT_TRUE(report.contains("PROJECT TITLE:    Route7")) << report.left(2000).constData();
  // The drops normalised to the standard load and averaged, by hand: 452 * 49 / 49.1 and
  // 449 * 49 / 48.7 give 451.4; 338 * 49 / 49.1 and 335 * 49 / 48.7 give 337.2.
  EXPECT_TRUE(report.contains("451.4   337.2")) << report.left(2000).constData();
  EXPECT_EQ(readBytes(programFile("out1.dat")), report);
  EXPECT_FALSE(QFile::exists(programFile("Route7.out")));  // moved beside the data file
  EXPECT_EQ(Module1::FileState(programFile("DEF.OUT")), 1);
  EXPECT_EQ(Module1::FileState(programFile("MODULI.OUT")), 1);
  EXPECT_TRUE(form->Command6->isEnabled());
  EXPECT_FALSE(form->Command5->isEnabled());

  // On through the results to the printed page.
  Form3* results = showResults();
  ASSERT_NO_FATAL_FAILURE(expectTypedRunShown(results, QStringLiteral("Route7")));
  const QString page = printPage(results);
  EXPECT_TRUE(page.contains(QStringLiteral("プロジェクト名：Route7"))) << page.toStdString();
  EXPECT_TRUE(page.contains(QStringLiteral("計算回数：%1").arg(results->IterationCount)))
      << page.toStdString();
  EXPECT_TRUE(page.contains(QStringLiteral("評価関数(cm)：") + results->EvaluationText))
      << page.toStdString();
  for (const char* word : {"E1", "E3", "弾性係数(MPa):"})
    EXPECT_TRUE(page.contains(QString::fromUtf8(word))) << word << "\n" << page.toStdString();
}

// A Japanese title names the data file in CP932 inside and the report in UTF-8 outside: the
// engine's report is found under that name, and the results window shows and prints the title.
TEST_F(EngineEndToEnd, JapaneseTitleThroughTheWholeFlow) {
  const QString title = QStringLiteral("国道７号試験区間");
  typeDataSetWithKeys(title);
  EXPECT_EQ(form->Text4->text(), title);
  ASSERT_TRUE(saveIntoDataFolder()) << platform.boxTexts().join('|').toStdString();
  const QByteArray saved = readBytes(dataFile(title + ".dat"));
  EXPECT_TRUE(saved.contains("\r\n" + Cp932::encode(title) + "\r\n")) << saved.constData();
  EXPECT_TRUE(saved.contains("\r\n" + Cp932::encode(title + ".out") + "\r\n"));

  form->Command5_Click();
  EXPECT_TRUE(platform.boxes.empty()) << platform.boxTexts().join('|').toStdString();
  const QByteArray report = readBytes(dataFile(title + ".out"));  // a UTF-8 file name
  EXPECT_TRUE(report.contains("PROJECT TITLE:    " + Cp932::encode(title)))
      << report.left(2000).constData();
  EXPECT_EQ(readBytes(programFile("out1.dat")), report);

  Form3* results = showResults();
  ASSERT_NO_FATAL_FAILURE(expectTypedRunShown(results, title));
  const QString page = printPage(results);
  EXPECT_TRUE(page.contains(QStringLiteral("プロジェクト名：") + title)) << page.toStdString();
}

TEST_F(EngineEndToEnd, RefusedRunIsAFailure) {
  typeDataSetWithKeys();
  ASSERT_TRUE(saveIntoDataFolder()) << platform.boxTexts().join('|').toStdString();
  // The engine stops at once, silently, on a launch code that is not its own.
  harness::writeBytes(programFile("SESF.LAB"), "1234\r\n");
  platform.answerMessage(MsgAnswer::kOk);
  form->Command5_Click();
  EXPECT_EQ(platform.boxTexts(),
            QStringList{"解析に失敗しました。入力ファイルを確認してください（out1）。"});
  EXPECT_EQ(programFiles(), QStringList{"ORVA-V4"});
  EXPECT_FALSE(QFile::exists(dataFile("Route7.out")));
  EXPECT_FALSE(form->Command6->isEnabled());
}

// Regression: with DEF.OUT or MODULI.OUT a folder the engine stopped with status 9 after writing
// the whole report, so the front end showed a success and the results window found no MODULI.OUT.
// The front end shows the failure, however complete the engine's other files are.
TEST_F(EngineEndToEnd, ResultFileInTheWayIsAFailure) {
  typeDataSetWithKeys();
  for (const char* name : {"DEF.OUT", "MODULI.OUT"}) {
    SCOPED_TRACE(name);
    QFile::remove(dataFile("Route7.dat"));  // saved afresh, without the question to overwrite
    ASSERT_TRUE(saveIntoDataFolder()) << platform.boxTexts().join('|').toStdString();
    ASSERT_TRUE(QDir(program.path()).mkdir(name));
    platform.boxes.clear();
    platform.answerMessage(MsgAnswer::kOk);
    form->Command5_Click();
    EXPECT_EQ(platform.boxTexts(),
              QStringList{"解析に失敗しました。入力ファイルを確認してください（out1）。\n"
                          "解析プログラムの終了コード：9"});
    EXPECT_FALSE(QFile::exists(dataFile("Route7.out")));
    EXPECT_FALSE(QFile::exists(programFile("out1.dat")));
    EXPECT_FALSE(form->Command6->isEnabled());
    ASSERT_TRUE(QDir(program.path()).rmdir(name));
  }
}

// Regression: Exit during a run killed the engine outright, so its temporary report stayed in the
// program folder for ever. The engine is asked to stop and removes it; the run counts as failed.
TEST_F(EngineEndToEnd, ExitDuringARunLeavesNoTemporaryFile) {
  typeDataSetWithKeys();
  ASSERT_TRUE(saveIntoDataFolder()) << platform.boxTexts().join('|').toStdString();
  // The same data set many times over, so that the run lasts long enough to be stopped.
  QByteArray input = readBytes(programFile("inp.dat"));
  const qsizetype drops = input.indexOf("1,0,\"99:99\"");
  ASSERT_GT(drops, 0);
  const QByteArray set = input.mid(drops);
  for (int k = 1; k < 5000; ++k) input += set;
  harness::writeBytes(programFile("inp.dat"), input);

  auto temporaries = [this] { return harness::engineTemporaries(program.path()); };
  // The engine is inside its run once its report's temporary file is there.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, form, [&] {
    if (temporaries().isEmpty()) return;
    poll.stop();
    platform.answerMessage(MsgAnswer::kYes);  // "本当に終了しますか？"
    platform.answerMessage(MsgAnswer::kOk);   // the failure, once the run procedure goes on
    form->Command3_Click();
  });
  poll.start(5);
  form->Command5_Click();
  ASSERT_EQ(platform.kills, 1) << "the run ended before it could be stopped";
  EXPECT_EQ(platform.quits, 1);
  EXPECT_EQ(platform.boxTexts(),
            (QStringList{"本当に終了しますか？",
                         "解析に失敗しました。入力ファイルを確認してください（out1）。\n"
                         "解析プログラムの終了コード：200"}));
  EXPECT_TRUE(temporaries().isEmpty()) << temporaries().join(' ').toStdString();
  EXPECT_FALSE(QFile::exists(programFile(".ORVA-V4.lock")));
  EXPECT_EQ(programFiles(), QStringList{"ORVA-V4"});
}

}  // namespace
