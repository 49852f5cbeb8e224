// The table of every found sensor's readings (sgSensors): address, type,
// the last readings, their time and the count of failed cycles, kept from
// the round that polls every sensor in turn. A row whose sensor is in alarm,
// or was since the last acknowledgement, is marked (TPanelContext::fAlarms).
#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <utility>

#include "panel_context.h"

class QTableWidget;
namespace Ui {
class FormMain;
}

class TSensorTablePanel : public QObject {
    Q_OBJECT

public:
    TSensorTablePanel(Ui::FormMain& aUi, const TPanelContext& aContext);

    // A cycle of the round reported its reading (in degrees, or seconds of
    // arc when aInSeconds): the row keeps what was read. True when any of
    // its readings failed.
    bool Take(const TPollReading& aReading, bool aInSeconds);
    // A cycle of aSensor failed (a reading, or the driver threw).
    void CountFailure(const TFoundSensor& aSensor);
    // Rebuilds the table from the session's found sensors.
    void Refresh();
    // The failed cycles counted, per address (over every family).
    std::map<int, int> FailuresByAddress() const;
    // The sensor shown in aRow; none for no row.
    std::optional<TFoundSensor> SensorAt(int aRow) const;

private:
    // The alarm's mark on aRow: none while its sensor is not watched or
    // nothing is raised or latched.
    void MarkAlarm(int aRow, const TFoundSensor& aSensor);

    struct TSensorRow {
        QString fAngleX, fAngleY, fTemp1, fTemp2, fTime;
        int fFailures = 0;
    };
    using TSensorKey = std::pair<const TCustomInclinometerDevice*, std::uint8_t>;

    const TPanelContext& fContext;
    QTableWidget* sgSensors;
    std::map<TSensorKey, TSensorRow> fRows;
};
