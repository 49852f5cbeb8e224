/*
 * Reads a whole recording and prints one table row per sensor and quantity. The recording reader
 * hands each row to a collector, which drops rows outside the asked address and time span, brings
 * angles to one unit and adds the values to that sensor's sums. Only after the reading has ended
 * without failure are the sums taken, sorted and written, because the driver column's width
 * depends on every sensor found. A failed read therefore logs a message and prints no table.
 */
#include "stats_command.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "cli_output.h"
#include "data_text.h"
#include "line_format.h"
#include "line_messages.h"
#include "reading_recorder.h"
#include "reading_stats.h"
#include "record_reader.h"

namespace lm = line_messages;

namespace {

// Text-format widths: an address, a quantity, a count, a value.
constexpr std::size_t kAddressWidth = 7;
constexpr std::size_t kQuantityWidth = 8;
constexpr std::size_t kCountWidth = 8;
constexpr std::size_t kValueWidth = 17;

// The order is fixed by TStatsCollector::Add, which feeds fSums by number: 0 is x, 1 is y, 2 is
// temp1, 3 is temp2. A name moved here without moving its sum would label the wrong figures.
constexpr const char* kQuantities[] = {"x", "y", "temp1", "temp2"};
constexpr std::size_t kQuantityCount = std::size(kQuantities);

// One entry per pair of address and driver, so an address recorded under two drivers gives two
// entries and eight table rows.
struct TSensorSums {
    std::uint8_t fAddress = 0;
    std::string fDriver;
    std::array<TStatisticsSum, kQuantityCount> fSums;
};

// The sums of each sensor (by address and driver) in the span asked.
class TStatsCollector {
public:
    explicit TStatsCollector(const TCliOptions& aOptions) : fOptions(aOptions) {}

    // Returns true for the rows left out as well as for those summed, so a row that does not match
    // never reports anything different to the reader. Both time limits are inclusive: a row
    // stamped exactly at fSince or fUntil counts.
    bool Add(const TRecordRow& aRow) {
        if (fOptions.fOneAddress && aRow.fAddress != fOptions.fAddress) return true;
        if (fOptions.fSince && aRow.fTime < *fOptions.fSince) return true;
        if (fOptions.fUntil && aRow.fTime > *fOptions.fUntil) return true;
        // The file's units are those of its first row in the span (and of
        // the sensor asked): what is left out does not count.
        if (!fUnitsKnown) {
            fArcSeconds = aRow.fArcSeconds;
            fUnitsKnown = true;
        }
        // Angles are converted to the unit of the first counted row. If that was degrees, a later
        // row of 7200 arc seconds is scaled by 1/3600 and adds 2; the other way round, 2 degrees
        // adds 7200. Temperatures are never scaled.
        double scale = 1.0;
        if (aRow.fArcSeconds != fArcSeconds) scale = fArcSeconds ? kArcSecondsPerDegree : 1.0 / kArcSecondsPerDegree;
        TSensorSums& sensor = SensorOf(aRow);
        sensor.fSums[0].Add(aRow.fX * scale);
        sensor.fSums[1].Add(aRow.fY * scale);
        sensor.fSums[2].Add(aRow.fTemp1);
        sensor.fSums[3].Add(aRow.fTemp2);
        ++fRows;
        return true;
    }
    // The rows summed up.
    std::uint64_t Rows() const { return fRows; }
    // Moves the sums out, so it is for one call after the last Add. Sorting by address, then
    // driver, makes the table's order independent of the order of rows in the file.
    std::vector<TSensorSums> Take() {
        std::sort(fSensors.begin(), fSensors.end(), [](const TSensorSums& a, const TSensorSums& b) {
            return a.fAddress != b.fAddress ? a.fAddress < b.fAddress : a.fDriver < b.fDriver;
        });
        return std::move(fSensors);
    }

private:
    // Finds the sensor's entry or makes one. The reference holds only until the next new sensor,
    // since push_back may move the entries; Add is done with it before the next row.
    TSensorSums& SensorOf(const TRecordRow& aRow) {
        // Rows of one sensor tend to come together, or in the same rounds.
        if (fLast < fSensors.size() && fSensors[fLast].fAddress == aRow.fAddress &&
            fSensors[fLast].fDriver == aRow.fDriver)
            return fSensors[fLast];
        for (fLast = 0; fLast < fSensors.size(); ++fLast)
            if (fSensors[fLast].fAddress == aRow.fAddress && fSensors[fLast].fDriver == aRow.fDriver)
                return fSensors[fLast];
        // The search loop has left fLast at the old size, which is the index of the entry added
        // here, so the next row of this sensor is found at once.
        fSensors.push_back({aRow.fAddress, std::string(aRow.fDriver), {}});
        return fSensors.back();
    }

    // Held by reference: the options must outlive the collector.
    const TCliOptions& fOptions;
    std::vector<TSensorSums> fSensors;
    std::size_t fLast = 0;
    bool fUnitsKnown = false;
    // Means nothing until fUnitsKnown is set.
    bool fArcSeconds = false;
    std::uint64_t fRows = 0;
};

std::vector<TColumn> StatsColumns(std::size_t aDriverWidth) {
    return {{"address", kAddressWidth}, {"driver", aDriverWidth}, {"quantity", kQuantityWidth},
            {"count", kCountWidth},     {"mean", kValueWidth},    {"stddev", kValueWidth},
            {"min", kValueWidth},       {"max", kValueWidth},     {"peak_to_peak", 0}};
}

std::vector<TFieldValue> StatsValues(const TSensorSums& aSensor, std::size_t aQuantity) {
    const TAxisStatistics stats = aSensor.fSums[aQuantity].Result();
    // With no values counted, the statistics become empty fields instead of numbers that no
    // reading backs.
    const auto value = [&stats](double aValue) { return stats.fCount > 0 ? TFieldValue(aValue) : TFieldValue(); };
    return {std::int64_t(aSensor.fAddress),
            aSensor.fDriver,
            std::string(kQuantities[aQuantity]),
            std::int64_t(stats.fCount),
            value(stats.fMean),
            value(stats.fDeviation),
            value(stats.fMin),
            value(stats.fMax),
            value(stats.PeakToPeak())};
}

}  // namespace

int RunStatsCommand(const TCliOptions& aOptions, const TCliEnvironment& aEnvironment) {
    const TUiLanguage language = LogLanguage(aOptions, aEnvironment);
    const auto text = [language](const char* aRussian) { return LineText(aRussian, language); };
    TCliOutput output(aEnvironment.fOut, aEnvironment.fErr, aOptions.fFormat, 0, language);
    const std::string& path = aOptions.fStatsFile;
    TStatsCollector collector(aOptions);
    const TRecordReadResult read =
        ReadRecording(path, [&collector](const TRecordRow& aRow) { return collector.Add(aRow); });
    switch (read.fFailure) {
    case rrfNone: break;
    case rrfOpen:
        output.Log(FormatLine(text(lm::kRecordReadOpenFailed), {path, read.ErrorText()}));
        return kExitFileFailed;
    case rrfOtherHeader:
        output.Log(FormatLine(text(lm::kRecordNotOurs), {path, RecordingHeader()}));
        return kExitFileFailed;
    case rrfRead: output.Log(FormatLine(text(lm::kRecordReadFailed), {path, read.ErrorText()})); return kExitFileFailed;
    }
    // Skipped rows are only reported; they do not change the exit code.
    if (read.fSkipped > 0)
        output.Log(FormatLine(text(lm::kRecordRowsSkipped), {static_cast<long long>(read.fSkipped)}));

    const std::vector<TSensorSums> sensors = collector.Take();
    std::size_t driverWidth = 0;
    for (const TSensorSums& sensor : sensors) driverWidth = std::max(driverWidth, TextWidth(sensor.fDriver));
    output.StartTable(StatsColumns(driverWidth));
    for (const TSensorSums& sensor : sensors)
        for (std::size_t quantity = 0; quantity < kQuantityCount; ++quantity) output.Row(StatsValues(sensor, quantity));
    // The table has been started by now, so a span without readings still gives a table without
    // rows, then the message and its own exit code.
    if (collector.Rows() == 0) {
        output.Log(FormatLine(text(lm::kRecordNoReadings), {path}));
        return kExitSensorFailed;
    }
    return kExitDone;
}
