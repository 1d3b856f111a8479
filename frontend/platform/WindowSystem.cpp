/*
 * Holds Qt's messages in a list while the QApplication is built, replacing a fatal one with a
 * single line on standard error and an exit with kUnreachableStatus. holdStartMessages must come
 * before the QApplication and passOnStartMessages after, which replays the held messages in their
 * order.
 */
#include "WindowSystem.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace WindowSystem {

namespace {

struct HeldMessage {
  QtMsgType type;
  QByteArray category;
  QString text;
};
std::vector<HeldMessage> heldMessages;

void holdStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    heldMessages.push_back({type, QByteArray(context.category), text});
    return;
  }
  // The fatal message itself is not read: a held message mentioning "connect to display" means the
  // display refused, else no platform plugin could be used.
  bool displayRefused = false;
  for (const HeldMessage& m : heldMessages)
    displayRefused = displayRefused || m.text.contains(QLatin1String("connect to display"));
  if (displayRefused) {
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
      std::fprintf(stderr, "orva_win: cannot open the display (DISPLAY is not set)\n");
    else
      std::fprintf(stderr, "orva_win: cannot open the display %s\n", display.constData());
  } else {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    std::fprintf(stderr,
                 "orva_win: no window system can be used (Qt platform plugin %s)\n",
                 platform.isEmpty() ? "by default" : platform.constData());
  }
  std::fflush(stderr);
  // _Exit ends at once without atexit handlers or destructors, so Qt's abort never follows.
  std::_Exit(kUnreachableStatus);
}

}  // namespace

void holdStartMessages() { qInstallMessageHandler(holdStartMessage); }

void passOnStartMessages() {
  // The default handler is restored first so the replayed messages reach Qt's output rather than
  // this list again.
  qInstallMessageHandler(nullptr);
  for (const HeldMessage& m : heldMessages) {
    const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
    qt_message_output(m.type, context, m.text);
  }
  heldMessages.clear();
}

}  // namespace WindowSystem
