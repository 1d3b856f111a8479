// The signals that end the engine, and holding them back while the state that their handler
// settles (the temporary files of output_unit.h, the lock of folder_lock.h) is being changed.
#pragma once

#include <csignal>

namespace orva {

// Control-C (SIGINT), stopping the program (SIGTERM) and closing the console (SIGHUP).
inline constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Holds back the fatal signals for its scope, so that a signal handler never sees a half-changed
// table of temporary files and never falls between renames that belong together. Scopes may nest.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

}  // namespace orva
