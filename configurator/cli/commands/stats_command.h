// tarvel-cli stats: the statistics of a recording's readings, per sensor and
// quantity, over a span of time. No line is opened.
#pragma once

#include "cli_options.h"
#include "cli_command.h"

// Writes the table and returns the exit code (kExitDone; kExitSensorFailed:
// no reading to sum up; kExitFileFailed: the file cannot be used).
int RunStatsCommand(const TCliOptions& aOptions, const TCliEnvironment& aEnvironment);
