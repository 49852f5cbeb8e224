// The table of every found sensor's readings (sgSensors): address, type,
// the last readings, their time and the count of failed cycles, kept from
// the round that polls every sensor in turn.
#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <utility>

#include "panel_context.h"

class QTableWidget;
namespace Ui {
class FormMain;
}

class TSensorTablePanel : public QObject {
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

private:
    struct TSensorRow {
        QString fAngleX, fAngleY, fTemp1, fTemp2, fTime;
        int fFailures = 0;
    };
    using TSensorKey = std::pair<const TCustomInclinometerDevice*, std::uint8_t>;

    const TPanelContext& fContext;
    QTableWidget* sgSensors;
    std::map<TSensorKey, TSensorRow> fRows;
};
