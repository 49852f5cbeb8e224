// scan and find with --baud all: the search at every line speed
// (speed_search.h) as tarvel-cli runs it, its table with the speed each
// sensor answered at as the last column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cli_options.h"
#include "line_session.h"
#include "record_writer.h"

// The search each speed gets, from the options.
TSweepPlan CliSweepPlan(const TCliOptions& aOptions, std::int32_t aDriverIndex);

// The columns of scan and find: address and driver, then baud with --baud all.
std::vector<TColumn> SearchColumns(const TCliOptions& aOptions, std::size_t aAddressWidth, std::size_t aDriverWidth);

// A found sensor's row; with the speed while a search at every speed runs.
std::vector<TFieldValue> FoundRow(const TFoundSensor& aSensor, const TLineSession& aSession);
