// tarvel-cli ports: the serial ports that can be opened and what identifies
// each, as a table. No line is opened.
#pragma once

#include "cli_options.h"
#include "cli_command.h"

// Writes the table and returns kExitDone.
int RunPortsCommand(const TCliOptions& aOptions, const TCliEnvironment& aEnvironment);
