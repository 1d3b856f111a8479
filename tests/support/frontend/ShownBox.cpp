/*
 * Clicks a real Qt message box from a zero-interval timer, which fires inside the box's own event
 * loop while messageBox blocks.
 */
#include "ShownBox.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

int answerShownBox(QtPlatform& platform, int style, QMessageBox::StandardButton button) {
  QTimer clicker;
  QObject::connect(&clicker, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      // Waiting for a visible box that has the button keeps the click from landing early.
      if (box && box->isVisible() && box->button(button)) {
        clicker.stop();
        box->button(button)->click();
        return;
      }
    }
  });
  clicker.start(0);
  return platform.messageBox(nullptr, QStringLiteral("入力データを更新しますか？"), style, "T");
}
