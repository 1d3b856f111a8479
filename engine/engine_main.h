// The engine program: the launch handshake, the input, the iteration report and the loop over the
// data sets of "inp.dat", all in the current directory.
#pragma once

#include <cstdint>
#include <ostream>

#include "engine_state.h"
#include "forward_model.h"
#include "list_read.h"
#include "output_unit.h"
#include "solvers.h"

namespace orva {

// Launch code that "SESF.LAB" must hold; any other value stops the engine silently.
inline constexpr int32_t kLaunchCode = 2958;

// The unit of "SESF.LAB", the first file of a run; the working folder's lock file, taken just
// before it, is reported on it too.
inline constexpr int kHandshakeUnit = 7;

// Everything one run owns: the input data set, the current data set with its history tables, the
// input file (unit 1), the iteration report (unit 3), the unit of the result files (unit 2) and the
// states of the model and the solvers.
struct EngineRun {
  EngineRun() = default;
  explicit EngineRun(OutputSink& sink) : report(sink), results(sink) {}

  InputData input;
  DataSet data;
  InputUnit input_file;
  OutputUnit report;
  OutputUnit results;
  ModelState model;
  SvdWork svd;
  SolverState solver;
};

// The exit statuses of the engine besides the run-time error numbers (24, 59, 64, 43, 29, 9, 30,
// 38, 39 of runtime_failure.h), each distinct from them.
inline constexpr int kInputRejectedStatus = 2;           // InputRejected
inline constexpr int kOutOfMemoryStatus = 3;             // std::bad_alloc
inline constexpr int kBackCalculationFailureStatus = 4;  // BackCalculationError
inline constexpr int kInterruptStatus = 200;             // SIGINT, SIGTERM, SIGHUP

// Runs the engine and returns the exit status:
//   0   normal end, or a launch code other than 2958 (nothing written);
//   N   a run-time failure, after "forrtl: severe (N): MESSAGE, unit U, file PATH" on `err`
//       (24, 59, 64, 43, 29, 9, 30, 38, 39);
//   2   input rejected by the reader's or the driver's checks, after "input error, file inp.dat:
//       ..." on `err`;
//   3   the engine's arrays cannot be obtained, after a line saying so;
//   4   a data set's results are not all finite numbers, after "back-calculation error: ..." on
//       `err`; nothing of that data set is written;
//   200 a signal ended the run (below).
//
// The order of a run, each step in the unit that owns its rules:
//   1. the working folder's lock (folder_lock.h), held until the last file is published, so that
//      the report, DEF.OUT and MODULI.OUT in a folder always come from one run;
//   2. the start-up sweep of the temporary files that no running engine holds, in the working
//      folder (remove_dead_temporary_files_beside, output_unit.h);
//   3. the handshake: the launch code from "SESF.LAB" on unit 7 (list_read.h);
//   4. the input "inp.dat" on unit 1 (input_reader.h); once the report's name is known, an earlier
//      report of that name is removed (remove_output_file) and the report's folder swept too;
//   5. the report on unit 3 and, for each data set, DEF.OUT and MODULI.OUT published together
//      (results_files.h); the report is published at the end (output_unit.h), so that it exists
//      only when the run has ended normally. After a failure in a later data set the report holds
//      the complete records of the data sets before it, and DEF.OUT and MODULI.OUT are those of
//      the last data set completed.
// The rules shared with the front end (publishing by temporary and rename, the read-only rule, the
// folder's lock) are gathered in ARCHITECTURE.md.
//
// Control-C (SIGINT), SIGTERM and SIGHUP end the process the same way, with "forrtl: error (200):
// program aborting due to control-C event" and status 200, also while it waits for the folder; the
// handler settles the temporary files (output_unit.h) and the lock (folder_lock.h) first.
// `sink` receives every byte of the output files.
int engine_main(std::ostream& err, OutputSink& sink);
int engine_main(std::ostream& err);
int engine_main();

}  // namespace orva
