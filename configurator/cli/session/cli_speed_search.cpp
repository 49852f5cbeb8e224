/*
 * Turns the parsed options into the settings of one sweep and builds the table of its finds, where
 * SearchColumns and FoundRow have to agree on the order of the cells.
 */
#include "cli_speed_search.h"

TSweepPlan CliSweepPlan(const TCliOptions& aOptions, std::int32_t aDriverIndex) {
    TSweepPlan plan;
    // Every command but ccFind gets the range search.
    plan.fSearch = aOptions.fCommand == ccFind ? swQuick : swRange;
    plan.fDriverIndex = aDriverIndex;
    plan.fFrom = aOptions.fFrom;
    plan.fTill = aOptions.fTo;
    plan.fReadTimeoutMs = static_cast<std::uint32_t>(aOptions.fTimeoutMs);
    return plan;
}

std::vector<TColumn> SearchColumns(const TCliOptions& aOptions, std::size_t aAddressWidth, std::size_t aDriverWidth) {
    std::vector<TColumn> columns{{"address", aAddressWidth}, {"driver", aDriverWidth}};
    if (aOptions.fAllSpeeds) columns.push_back({"baud", 0});
    return columns;
}

std::vector<TFieldValue> FoundRow(const TFoundSensor& aSensor, const TLineSession& aSession) {
    std::vector<TFieldValue> row;
    row.emplace_back(std::int64_t(aSensor.fAddress));
    row.emplace_back(aSensor.fDeviceName);
    // This cell hangs on the session's search being on, its column on fAllSpeeds: the two must go
    // together, or rows and header differ in length.
    if (aSession.SpeedSearch().On()) row.push_back(std::int64_t(aSession.SpeedSearch().BaudRate()));
    return row;
}
