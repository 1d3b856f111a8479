// The window system at the start. Qt's messages while the QApplication is built are held back.
// When no window system can be reached (a display that does not answer, no usable platform
// plugin), Qt's fatal message would abort the program; it ends instead with one line of its own on
// standard error and status 2, which the scripts that start it take for "no display". Otherwise
// the messages held back are passed on.
#pragma once

namespace WindowSystem {

// The exit status of a start without a window system.
constexpr int kUnreachableStatus = 2;

// Holds Qt's messages back from here on: called before the QApplication is built.
void holdStartMessages();

// Passes the messages held back on to Qt's own output, and holds no more: called once the
// QApplication is built.
void passOnStartMessages();

}  // namespace WindowSystem
