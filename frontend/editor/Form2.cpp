/*
 * Builds the editor window's controls at fixed pixel positions, wires their signals to the event
 * procedures, and keeps the grids, counts and buttons in step with the chosen mode. The
 * constructor runs buildControls, connectControls and connectActions in that order, so every
 * control exists before any connection refers to it. ResetEditor empties the four grids and
 * rewrites their headers and count ranges; the mode choices and Clear call it and then set the
 * buttons themselves. Edits the controls report go through dataEdited, which moves saveState_ and,
 * after a completed save, turns run and results off until the data are checked and saved again.
 */
#include "Form2.h"

#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>

#include "AppWindows.h"
#include "FlexGrid.h"
#include "Fonts.h"
#include "Module1.h"
#include "Platform.h"
#include "TextBox.h"
#include "Twips.h"
#include "UpDown.h"

namespace {

// A count label: the number with a leading blank (the sign position) and the suffix: " 2層".
QString countLabel(int n, const QString& suffix) {
  // QLocale::c() writes digits without group separators, whatever the user's locale; for example,
  // countLabel(3, "S") gives " 3S".
  return QLatin1Char(' ') + QLocale::c().toString(n) + suffix;
}

// These helpers create each widget as a child of parent, so Qt deletes it with the window, and its
// geometry is in pixels relative to that parent.
QPushButton* makeButton(QWidget* parent, const QString& caption, int x, int y, int w, int h) {
  auto* b = new QPushButton(caption, parent);
  b->setGeometry(x, y, w, h);
  return b;
}

QLabel* makeLabel(QWidget* parent, const QString& caption, int x, int y, int w, int h) {
  auto* l = new QLabel(caption, parent);
  l->setGeometry(x, y, w, h);
  return l;
}

// Every grid sits at the same offset inside its group box, below the box title; only the size
// differs.
FlexGrid* makeGrid(QGroupBox* frame, int w, int h) {
  auto* g = new FlexGrid(frame);
  g->setGeometry(10, 22, w, h);
  return g;
}

// The floating cell editor of a grid: light yellow, hidden until an edit starts.
TextBox* makeCellEditor(QGroupBox* frame) {
  // The box is a child of the same frame as its grid, so both share one coordinate space.
  auto* box = new TextBox(frame);
  box->setFrame(false);
  box->setTakesTab(true);
  QPalette pal = box->palette();
  // Base is the text-entry background role, so the field is coloured, not the text.
  pal.setColor(QPalette::Base, QColor(255, 255, 128));
  box->setPalette(pal);
  box->hide();
  return box;
}

}  // namespace

// windows_ is a reference, so the AppWindows passed in must outlive this form.
Form2::Form2(AppWindows& windows, QWidget* parent) : FormWindow(parent), windows_(windows) {
  buildControls();
  connectControls();
  connectActions();
}

Form2::~Form2() = default;

void Form2::buildControls() {
  setFont(QFont(Fonts::kPGothic, 9));
  // All geometry below is absolute, so a resizable window would not reflow the controls.
  setFixedSize(890, 600);

  // Both buttons have the same parent, and QRadioButton is auto-exclusive by default, so checking
  // one unchecks the other.
  Option1 = new QRadioButton(QStringLiteral("既存データを読み込む"), this);
  Option1->setGeometry(20, 12, 170, 24);
  Option2 = new QRadioButton(QStringLiteral("新規データ作成"), this);
  Option2->setGeometry(200, 12, 150, 24);

  Label4 = makeLabel(this, QStringLiteral("プロジェクト名"), 380, 12, 90, 24);
  Text4 = new TextBox(this);
  Text4->setGeometry(470, 12, 400, 24);

  // Each row holds the addresses of the member pointers so the loop can store the widgets it
  // creates in Label1/Text1/UpDown1 and the rest. Within a row the box is at x+72 and the spin at
  // x+116; for sensors (x=180) that gives 252 and 296.
  struct CountRow {
    QLabel** label;
    TextBox** box;
    UpDown** spin;
    const char* caption;
    int x;
  };
  const CountRow counts[] = {
      {&Label1, &Text1, &UpDown1, "層　数", 20},
      {&Label2, &Text2, &UpDown2, "センサー数", 180},
      {&Label3, &Text3, &UpDown3, "全データ数", 340},
  };
  for (const CountRow& c : counts) {
    *c.label = makeLabel(this, QString::fromUtf8(c.caption), c.x, 50, 70, 24);
    *c.box = new TextBox(this);
    (*c.box)->setGeometry(c.x + 72, 50, 44, 24);
    (*c.box)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The spin button alone sets a count, so the box never holds a text outside its range.
    (*c.box)->setReadOnly(true);
    (*c.box)->setText(QStringLiteral("0"));
    *c.spin = new UpDown(this);
    (*c.spin)->setGeometry(c.x + 116, 50, 18, 24);
  }

  // These boxes sit 90 pixels apart from x=520 (520, 610, 700, 790); Form_Load hides them, so they
  // only hold values.
  Text5 = new TextBox(this);
  Text7 = new TextBox(this);
  Text8 = new TextBox(this);
  Text9 = new TextBox(this);
  int hidden_x = 520;
  for (TextBox* box : {Text5, Text7, Text8, Text9}) {
    box->setGeometry(hidden_x, 50, 80, 24);
    hidden_x += 90;
  }

  // Grids sized to show their largest contents (5 layers, 10 sensors, 10 data sets) whole.
  Frame1 = new QGroupBox(QStringLiteral("層特性"), this);
  Frame1->setGeometry(10, 88, 400, 150);
  FG1 = makeGrid(Frame1, 380, 118);
  Frame4 = new QGroupBox(QStringLiteral("基準荷重と載荷板半径"), this);
  Frame4->setGeometry(420, 88, 260, 76);
  FG4 = makeGrid(Frame4, 240, 44);
  Frame2 = new QGroupBox(QStringLiteral("センサー位置(cm)"), this);
  Frame2->setGeometry(10, 246, 680, 76);
  FG2 = makeGrid(Frame2, 660, 44);
  Frame3 = new QGroupBox(QStringLiteral("載荷荷重(kN)とセンサー位置のたわみ(μm)"), this);
  Frame3->setGeometry(10, 330, 680, 258);
  FG3 = makeGrid(Frame3, 660, 226);
  for (FlexGrid* g : {FG1, FG2, FG3, FG4}) g->setFont(QFont(Fonts::kPGothic, 9));
  // Six columns: column 0 for the layer labels from UpDown1_Change, and columns 1..5 for the
  // headers ResetEditor writes.
  FG1->setCols(6);
  // With no fixed column, FG4's column 0 (the standard load) is an editable cell; a file's values
  // go to row 1, columns 0 and 1.
  FG4->setFixedCols(0);
  T1 = makeCellEditor(Frame1);
  T2 = makeCellEditor(Frame2);
  T3 = makeCellEditor(Frame3);
  T4 = makeCellEditor(Frame4);

  const int bx = 710;
  const int bw = 160;
  const int bh = 36;
  Command1 = makeButton(this, QStringLiteral("データ読込"), bx, 96, bw, bh);
  Command2 = makeButton(this, QStringLiteral("データ保存"), bx, 142, bw, bh);
  Command5 = makeButton(this, QStringLiteral("解析"), bx, 188, bw, bh);
  Command6 = makeButton(this, QStringLiteral("結果表示"), bx, 234, bw, bh);
  Command4 = makeButton(this, QStringLiteral("クリア"), bx, 440, bw, bh);
  Command7 = makeButton(this, QStringLiteral("マニュアル"), bx, 486, bw, bh);
  Command3 = makeButton(this, QStringLiteral("終了"), bx, 532, bw, bh);
  // Open, check and save, run and results stay off until a mode is chosen.
  for (QPushButton* b : {Command1, Command2, Command5, Command6}) b->setEnabled(false);
}

void Form2::connectControls() {
  // toggled fires for the button turning off as well as the one turning on; filtering on `on` runs
  // exactly one mode handler per choice.
  connect(Option1, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Option1_Click();
  });
  connect(Option2, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Option2_Click();
  });
  connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
  connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
  connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
  // Each spin is connected again below to dataEdited; Qt calls slots in connection order, so the
  // grids are resized before the save state moves.
  connect(UpDown1, &UpDown::change, this, [this] { UpDown1_Change(); });
  connect(UpDown2, &UpDown::change, this, [this] { UpDown2_Change(); });
  connect(UpDown3, &UpDown::change, this, [this] { UpDown3_Change(); });
  // What the user can change after a save: the counts, the project name and every cell (typed
  // through the cell editors, emptied with Delete, or changed any other way).
  for (UpDown* spin : {UpDown1, UpDown2, UpDown3})
    connect(spin, &UpDown::change, this, [this] { dataEdited(); });
  // Text4 also signals when code sets it, but ResetEditor sets saveState_ to kNotWritten before
  // clearing it, so dataEdited then changes nothing.
  connect(Text4, &TextBox::textChanged, this, [this] { dataEdited(); });
  for (FlexGrid* grid : {FG1, FG2, FG3, FG4})
    connect(grid, &FlexGrid::cellChanged, this, [this] { dataEdited(); });

  connect(FG1, &FlexGrid::keyPress, this, [this](int c) { FG1_KeyPress(c); });
  connect(FG1, &FlexGrid::keyDown, this, [this](int k, int s) { FG1_KeyDown(k, s); });
  connect(FG1, &FlexGrid::leaveCell, this, [this] { FG1_LeaveCell(); });
  connect(FG1, &FlexGrid::gotFocus, this, [this] { GridFocusCommit1(); });
  connect(T1, &TextBox::textChanged, this, [this] { T1_Change(); });
  // The editor box passes the character by pointer, so its handler can write a different code
  // back; the grids pass it by value.
  connect(T1, &TextBox::keyPress, this, [this](int* c) { T1_KeyPress(c); });
  connect(T1, &TextBox::keyDown, this, [this](int k, int s) { T1_KeyDown(k, s); });

  connect(FG2, &FlexGrid::keyPress, this, [this](int c) { FG2_KeyPress(c); });
  connect(FG2, &FlexGrid::keyDown, this, [this](int k, int s) { FG2_KeyDown(k, s); });
  connect(FG2, &FlexGrid::leaveCell, this, [this] { FG2_LeaveCell(); });
  connect(FG2, &FlexGrid::gotFocus, this, [this] { GridFocusCommit2(); });
  connect(T2, &TextBox::textChanged, this, [this] { T2_Change(); });
  connect(T2, &TextBox::keyPress, this, [this](int* c) { T2_KeyPress(c); });
  connect(T2, &TextBox::keyDown, this, [this](int k, int s) { T2_KeyDown(k, s); });

  connect(FG3, &FlexGrid::keyPress, this, [this](int c) { FG3_KeyPress(c); });
  connect(FG3, &FlexGrid::keyDown, this, [this](int k, int s) { FG3_KeyDown(k, s); });
  connect(FG3, &FlexGrid::leaveCell, this, [this] { FG3_LeaveCell(); });
  connect(FG3, &FlexGrid::gotFocus, this, [this] { GridFocusCommit3(); });
  connect(T3, &TextBox::textChanged, this, [this] { T3_Change(); });
  connect(T3, &TextBox::keyPress, this, [this](int* c) { T3_KeyPress(c); });
  connect(T3, &TextBox::keyDown, this, [this](int k, int s) { T3_KeyDown(k, s); });

  connect(FG4, &FlexGrid::keyPress, this, [this](int c) { FG4_KeyPress(c); });
  connect(FG4, &FlexGrid::keyDown, this, [this](int k, int s) { FG4_KeyDown(k, s); });
  connect(FG4, &FlexGrid::leaveCell, this, [this] { FG4_LeaveCell(); });
  connect(FG4, &FlexGrid::gotFocus, this, [this] { GridFocusCommit4(); });
  connect(T4, &TextBox::textChanged, this, [this] { T4_Change(); });
  connect(T4, &TextBox::keyPress, this, [this](int* c) { T4_KeyPress(c); });
  connect(T4, &TextBox::keyDown, this, [this](int k, int s) { T4_KeyDown(k, s); });
}

void Form2::Form_Load() {
  removeCloseCommand();
  // "0" makes ResetEditor leave the mode buttons' checked state alone.
  ClearMode = QStringLiteral("0");
  DataOrigin = 0;
  setWindowTitle(Module1::AppTitle + QStringLiteral(" - 初期設定"));
  for (TextBox* box : {Text5, Text7, Text8, Text9}) box->hide();
  ResetEditor();
}

void Form2::ResetEditor() {
  // The callers set the buttons themselves: what is written here is no edit of saved data.
  saveState_ = SaveState::kNotWritten;
  // An edit under way ends with the grids it edits: a box left open would go on writing into the
  // erased (and perhaps disabled) grid.
  EndCellEdits();
  // Counts and grids stay disabled until Option1_Click or Option2_Click enables them again.
  Option1->setEnabled(true);
  Option2->setEnabled(true);
  for (QWidget* w :
       std::initializer_list<QWidget*>{UpDown1, UpDown2, UpDown3, FG1, FG2, FG3, FG4}) {
    w->setEnabled(false);
  }

  // The fixed texts are written through the current cell, which is left on the last one written.
  FG1->clear();
  FG1->setColWidth(0, 500);
  FG1->setColWidth(1, 500);
  FG1->setColWidth(2, 1400);
  FG1->setColWidth(5, 1000);
  const QString layer_headers[] = {QStringLiteral("固定"),
                                   QStringLiteral("弾性係数(MPa)"),
                                   QStringLiteral("ﾎﾟｱｿﾝ比"),
                                   QStringLiteral("層厚(cm)"),
                                   QStringLiteral("層間すべり率")};
  // The headers go in row 0, columns 1..5; column 0 of later rows takes the layer labels.
  FG1->setRow(0);
  for (int c = 1; c <= 5; ++c) {
    FG1->setCol(c);
    FG1->setText(layer_headers[c - 1]);
  }

  FG2->clear();
  FG2->setColWidth(0, 1400);
  // Row 0 of FG2 holds the sensor labels from UpDown2_Change, so the caption goes in row 1 beside
  // the positions.
  FG2->setRow(1);
  FG2->setCol(0);
  FG2->setText(QStringLiteral("センサー位置"));

  FG3->clear();
  FG3->setColWidth(0, 900);
  FG3->setColWidth(1, 800);
  FG3->setRow(0);
  // Column 1 heads the load; the sensor columns start at 2 (UpDown2_Change).
  FG3->setCol(1);
  FG3->setText(QStringLiteral("荷重"));

  FG4->clear();
  FG4->setColWidth(0, 1400);
  FG4->setColWidth(1, 1600);
  // Row 0 holds FG4's two headers, and row 1 holds their values.
  FG4->setRow(0);
  FG4->setCol(0);
  FG4->setText(QStringLiteral("基準荷重(kN)"));
  FG4->setCol(1);
  FG4->setText(QStringLiteral("載荷板半径(cm)"));

  struct Count {
    UpDown* spin;
    TextBox* box;
    int max;
  };
  for (const Count& c :
       {Count{UpDown1, Text1, 5}, Count{UpDown2, Text2, 10}, Count{UpDown3, Text3, 10}}) {
    c.spin->setBuddy(c.box);
    c.spin->setIncrement(1);
    c.spin->setMax(c.max);
    c.spin->setMin(1);
    c.spin->setValue(1);
  }

  Text4->setText(QString());

  // Only after Clear (ClearMode "1") are both modes unchecked, so the user must choose a mode
  // again before anything else is enabled.
  if (ClearMode.toInt() == 1) {
    // Deselecting raises no click: the exclusive group would refuse an unchecked state.
    for (QRadioButton* option : {Option1, Option2}) {
      const QSignalBlocker block(option);
      option->setAutoExclusive(false);
      option->setChecked(false);
      option->setAutoExclusive(true);
    }
  }
}

// Only two states move: kSaved becomes kWritten and asks for a new save at once, and kRunning
// becomes kEditedWhileRunning, which is left for RunInProgress's destructor to act on.
// kNotWritten, kWritten and kEditedWhileRunning stay as they are.
void Form2::dataEdited() {
  if (saveState_ == SaveState::kSaved) {
    saveState_ = SaveState::kWritten;
    askForCheckAndSave();
  } else if (saveState_ == SaveState::kRunning) {
    saveState_ = SaveState::kEditedWhileRunning;
  }
}

void Form2::askForCheckAndSave() {
  // Run and results go off because they would work on files that no longer match the window, and
  // check and save comes on.
  Command5->setEnabled(false);
  Command6->setEnabled(false);
  Command2->setEnabled(true);
}

// The guard acts only when a completed save exists; a run that starts in any other state leaves
// saveState_ alone in both the constructor and the destructor.
Form2::RunInProgress::RunInProgress(Form2& form) : form_(form) {
  if (form_.saveState_ == SaveState::kSaved) form_.saveState_ = SaveState::kRunning;
}

Form2::RunInProgress::~RunInProgress() {
  // The destructor runs on every way out of the run's scope, so kRunning always returns to kSaved
  // unless an edit arrived meanwhile.
  if (form_.saveState_ == SaveState::kRunning) {
    form_.saveState_ = SaveState::kSaved;
  } else if (form_.saveState_ == SaveState::kEditedWhileRunning) {
    // The run analysed the saved data, not what the window shows now.
    form_.saveState_ = SaveState::kWritten;
    form_.askForCheckAndSave();
  }
}

void Form2::UpDown1_Change() {
  // Any open edit is closed first so it cannot write over the labels. The count is read from the
  // buddy box, not the spin, and the extra row is the header; for example, 3 layers give 4 rows
  // labelled " 1層" to " 3層".
  EndCellEdits();
  LayerCount = Text1->text().toInt();
  FG1->setRows(LayerCount + 1);
  for (int i = 1; i <= LayerCount; ++i) {
    FG1->setRow(i);
    FG1->setCol(0);
    FG1->setText(countLabel(i, QStringLiteral("層")));
  }
}

void Form2::UpDown2_Change() {
  EndCellEdits();
  SensorCount = Text2->text().toInt();
  // FG2 needs a label column plus the sensors, and FG3 needs a label column, the load column and
  // the sensors; with 4 sensors that is 5 and 6 columns, and sensor 4 is at FG2 column 4 and FG3
  // column 5.
  FG2->setCols(SensorCount + 1);
  FG3->setCols(SensorCount + 2);
  for (int j = 1; j <= SensorCount; ++j) {
    const QString label = countLabel(j, QStringLiteral("S"));
    FG2->setRow(0);
    FG2->setCol(j);
    FG2->setText(label);
    FG2->setColWidth(j, 800);
    FG3->setRow(0);
    FG3->setCol(j + 1);
    FG3->setText(label);
    FG3->setColWidth(j + 1, 800);
  }
}

void Form2::UpDown3_Change() {
  EndCellEdits();
  DataCount = Text3->text().toInt();
  // The extra row is the header; data set i occupies row i, labelled " iDATA".
  FG3->setRows(DataCount + 1);
  for (int i = 1; i <= DataCount; ++i) {
    FG3->setRow(i);
    FG3->setCol(0);
    FG3->setText(countLabel(i, QStringLiteral("DATA")));
  }
}

void Form2::Option1_Click() {
  ClearMode = QStringLiteral("0");
  ResetEditor();
  // In existing-data mode only opening a file leads on; Command2 is relabelled as the check, and
  // it is enabled by a successful open.
  Command1->setEnabled(true);
  Command2->setEnabled(false);
  Command5->setEnabled(false);
  Command6->setEnabled(false);
  Command2->setText(QStringLiteral("データチェック"));
  for (QWidget* w :
       std::initializer_list<QWidget*>{UpDown1, UpDown2, UpDown3, FG1, FG2, FG3, FG4}) {
    w->setEnabled(true);
  }
  // This runs after the grids are enabled, so the current cells move on enabled grids.
  toFirstEditableCells();
}

void Form2::Option2_Click() {
  DataOrigin = 0;
  ClearMode = QStringLiteral("0");
  // New data take the regularisation default of their layer count, never the value of a file
  // opened earlier.
  Text8->setText(QString());
  ResetEditor();
  for (UpDown* spin : {UpDown1, UpDown2, UpDown3}) spin->setEnabled(true);
  Command2->setEnabled(true);
  Command1->setEnabled(false);
  Command5->setEnabled(false);
  Command6->setEnabled(false);
  Command2->setText(QStringLiteral("データ保存"));
  for (FlexGrid* g : {FG1, FG2, FG3, FG4}) g->setEnabled(true);
  toFirstEditableCells();
}

void Form2::Command4_Click() {
  const int answer = windows_.platform.messageBox(this,
                                                  QStringLiteral("本当にクリアしますか？"),
                                                  MsgStyle::kYesNoInfo,
                                                  QStringLiteral("Information"));
  // Any answer but Yes returns with nothing changed.
  if (answer != MsgAnswer::kYes) return;
  // "1" makes ResetEditor uncheck both modes; with counts and grids disabled and these four
  // buttons off, only a mode choice leads on.
  ClearMode = QStringLiteral("1");
  ResetEditor();
  Command1->setEnabled(false);
  Command2->setEnabled(false);
  Command6->setEnabled(false);
  Command5->setEnabled(false);
}

void Form2::Command3_Click() { Module1::ConfirmExit(windows_.platform, this); }

void Form2::Command7_Click() {
  Module1::OpenDocument(windows_.platform,
                        Module1::ProgramFile(windows_.platform, Module1::kManualName));
}
