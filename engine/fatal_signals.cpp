/*
 * Blocks the fatal signals for a scope; restoring the saved mask keeps nested scopes held.
 */
#include "fatal_signals.h"

namespace orva {

SignalsHeld::SignalsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kFatalSignals) sigaddset(&set, s);
  ::sigprocmask(SIG_BLOCK, &set, &old_);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace orva
