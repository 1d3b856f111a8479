// The error number of the RuntimeFailure that an I/O call throws.
#pragma once

#include "runtime_failure.h"

namespace orva::test {

// Runs `call` and returns the error number it throws, 0 when none.
template <typename F>
int failure_of(F&& call) {
  try {
    call();
  } catch (const RuntimeFailure& f) {
    return f.number;
  }
  return 0;
}

}  // namespace orva::test
