/*
 * Implements the scripted platform. Each prompt is first recorded in a public list, then answered
 * from the front of its own queue, so answers go out in the order the test pushed them. A prompt
 * met with an empty queue adds a non-fatal failure but still returns a declining answer (No, OK or
 * an empty path), so the test runs on. The destructor checks that every queue was drained.
 * Processes go to a real ProcessRunner, and print() either refuses, draws into a throwaway buffer,
 * or writes a PDF at the scripted path.
 */
#include "FakePlatform.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPdfWriter>

#include "Fonts.h"

FakePlatform::FakePlatform(const QString& programFolder) : program_folder_(programFolder) {
  Fonts::installSubstitutions();
}

FakePlatform::~FakePlatform() {
  // EXPECT rather than ASSERT: a destructor cannot return early from the test, so leftover answers
  // only mark it failed.
  EXPECT_EQ(pendingAnswers(), 0) << "scripted answers were never asked for";
}

int FakePlatform::pendingAnswers() const {
  return static_cast<int>(message_answers_.size() + file_answers_.size() + folder_answers_.size() +
                          save_answers_.size());
}

QStringList FakePlatform::boxTexts() const {
  QStringList texts;
  for (const Box& b : boxes) texts << b.text;
  return texts;
}

int FakePlatform::messageBox(QWidget*, const QString& text, int style, const QString& title) {
  boxes.push_back({text, style, title});
  const bool yes_no = style == MsgStyle::kYesNoInfo;
  if (message_answers_.empty()) {
    ADD_FAILURE() << "unscripted message box: \"" << text.toStdString() << "\" (style " << style
                  << ", title \"" << title.toStdString() << "\")";
    // With no script, a yes/no box gets No and any other style gets OK.
    return yes_no ? MsgAnswer::kNo : MsgAnswer::kOk;
  }
  const int answer = message_answers_.front();
  message_answers_.pop_front();
  // The answer must be one the box's style could give: Yes or No for a yes/no box, only OK for any
  // other. A mismatch fails the test but is still returned.
  const bool fits =
      yes_no ? (answer == MsgAnswer::kYes || answer == MsgAnswer::kNo) : answer == MsgAnswer::kOk;
  EXPECT_TRUE(fits) << "answer " << answer << " to the box \"" << text.toStdString()
                    << "\" of style " << style;
  return answer;
}

// Shared by the three dialog kinds. An empty queue yields an empty path, the same value a
// cancelled dialog gives.
QString FakePlatform::askDialog(std::deque<QString>& answers, const Dialog& dialog) {
  dialogs.push_back(dialog);
  if (answers.empty()) {
    ADD_FAILURE() << "unscripted " << dialog.kind.toStdString() << " dialog \""
                  << dialog.title.toStdString() << "\"";
    return {};
  }
  QString path = answers.front();
  answers.pop_front();
  return path;
}

QString FakePlatform::openFileName(QWidget*,
                                   const QString& title,
                                   const QString& initialFolder,
                                   const QString& filter) {
  return askDialog(file_answers_, {QStringLiteral("openFile"), title, initialFolder, filter});
}

QString FakePlatform::folderName(QWidget*, const QString& title, const QString& initialFolder) {
  return askDialog(folder_answers_, {QStringLiteral("folder"), title, initialFolder, QString()});
}

QString FakePlatform::saveFileName(QWidget*,
                                   const QString& title,
                                   const QString& initialPath,
                                   const QString& filter) {
  return askDialog(save_answers_, {QStringLiteral("saveFile"), title, initialPath, filter});
}

int FakePlatform::openDocument(const QString& path) {
  openedDocuments << path;
  return open_document_result_;
}

bool FakePlatform::runProcess(const QString& program,
                              const QStringList& arguments,
                              const QString& workingFolder,
                              ProcessEnd* end,
                              QString* error) {
  // Recorded before it runs, so a program that fails to start still shows up in runs.
  runs.push_back({program, arguments, workingFolder});
  return runner_.run(program, arguments, workingFolder, end, error);
}

void FakePlatform::killProcess() {
  ++kills;
  runner_.stop();
}

PrintResult FakePlatform::print(const QString& title,
                                const QString& creator,
                                const std::function<bool(QPagedPaintDevice*)>& draw) {
  switch (refusal_) {
    case Refusal::kRejectsJobs:
      return PrintResult::kRefused;
    // The draw code still runs, into an in-memory PDF, so drawing is exercised as for a real job.
    // Then the job is refused and nothing is added to printJobs.
    case Refusal::kRefusesTheJob: {
      QBuffer page;
      page.open(QIODevice::WriteOnly);
      QPdfWriter writer(&page);
      draw(&writer);
      return PrintResult::kRefused;
    }
    case Refusal::kNone:
      break;
  }
  // No PDF path means no printer, and draw is never called.
  if (pdf_path_.isEmpty()) return PrintResult::kNoPrinter;
  QPdfWriter printer(pdf_path_);
  printer.setTitle(title);
  printer.setCreator(creator);
  // A draw that reports failure is a refusal, and its title is not recorded as a job.
  if (!draw(&printer)) return PrintResult::kRefused;
  printJobs << title;
  return PrintResult::kPrinted;
}
