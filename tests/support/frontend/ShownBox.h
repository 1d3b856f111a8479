// A message box of the real Qt platform answered as a user answers it.
#pragma once

#include <QMessageBox>

#include "QtPlatform.h"

// Shows a question of `style` (its text and title fixed) through the real seam and clicks its
// `button` as soon as the box is up; returns what the seam returns.
int answerShownBox(QtPlatform& platform, int style, QMessageBox::StandardButton button);
