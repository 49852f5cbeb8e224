#include "sensor_table_panel.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QTime>

#include "ui_FormMain.h"

namespace {

constexpr int kCaptionSlackPx = 4;

// The columns of the table.
enum TSensorColumn { tcAddress, tcType, tcAngleX, tcAngleY, tcTemp1, tcTemp2, tcTime, tcFailures };

}  // namespace

TSensorTablePanel::TSensorTablePanel(Ui::FormMain& aUi, const TPanelContext& aContext)
    : fContext(aContext), sgSensors(aUi.sgSensors)
{
    sgSensors->verticalHeader()->hide();
    // Two-line captions keep the temperatures' columns narrow.
    QHeaderView* header = sgSensors->horizontalHeader();
    header->setDefaultAlignment(Qt::Alignment::fromInt(Qt::AlignCenter | Qt::TextWordWrap));
    header->setMinimumHeight(2 * header->fontMetrics().height() + kCaptionSlackPx);
    const int failuresWidth = header->fontMetrics().horizontalAdvance(QStringLiteral("Сбоев")) + 3 * kCaptionSlackPx;
    const int temperatureWidth =
        header->fontMetrics().horizontalAdvance(QStringLiteral("Температура")) + 2 * kCaptionSlackPx;
    const int columnWidths[] = {40, 70, 52, 52, temperatureWidth, temperatureWidth, 54, failuresWidth};
    // The device names differ at their ends.
    sgSensors->setTextElideMode(Qt::ElideLeft);
    sgSensors->setWordWrap(false);
    sgSensors->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int column = 0; column < static_cast<int>(std::size(columnWidths)); ++column)
        sgSensors->setColumnWidth(column, columnWidths[column]);
}

bool TSensorTablePanel::Take(const TPollReading& aReading, bool aInSeconds)
{
    const TReadingTexts texts = fContext.Words().ReadingTexts(aReading, aInSeconds);
    TSensorRow& row = fRows[{aReading.fSensor.fDevice, aReading.fSensor.fAddress}];
    bool failed = false;
    bool read = false;
    const auto take = [&](TCommandResult aResult, QString& aCell, const std::string& aText) {
        if (aResult == crOK) {
            aCell = QString::fromStdString(aText);
            read = true;
        } else {
            failed = true;
        }
    };
    take(aReading.fResultX, row.fAngleX, texts.fAngleX);
    take(aReading.fResultY, row.fAngleY, texts.fAngleY);
    take(aReading.fResultT.value_or(crInternalError), row.fTemp1, texts.fTemp1);
    if (aReading.fResultT == crOK)
        row.fTemp2 = QString::fromStdString(texts.fTemp2);
    if (read)
        row.fTime = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    return failed;
}

void TSensorTablePanel::CountFailure(const TFoundSensor& aSensor)
{
    ++fRows[{aSensor.fDevice, aSensor.fAddress}].fFailures;
}

std::map<int, int> TSensorTablePanel::FailuresByAddress() const
{
    std::map<int, int> failures;
    for (const auto& [key, row] : fRows)
        failures[key.second] += row.fFailures;
    return failures;
}

void TSensorTablePanel::Refresh()
{
    const TFoundSensors& sensors = fContext.Session().Sensors();
    sgSensors->setRowCount(static_cast<int>(sensors.size()));
    for (std::size_t index = 0; index < sensors.size(); ++index) {
        const TFoundSensor& sensor = sensors[index];
        const auto found = fRows.find({sensor.fDevice, sensor.fAddress});
        const TSensorRow row = found != fRows.end() ? found->second : TSensorRow{};
        const QString cells[] = {QString::number(sensor.fAddress),
                                 QString::fromStdString(sensor.fDeviceName),
                                 row.fAngleX,
                                 row.fAngleY,
                                 row.fTemp1,
                                 row.fTemp2,
                                 row.fTime,
                                 QString::number(row.fFailures)};
        for (int column = 0; column < static_cast<int>(std::size(cells)); ++column) {
            QTableWidgetItem* cell = sgSensors->item(static_cast<int>(index), column);
            if (cell == nullptr) {
                cell = new QTableWidgetItem;
                sgSensors->setItem(static_cast<int>(index), column, cell);
            }
            cell->setText(cells[column]);
        }
        // The type's column is narrower than a device name.
        sgSensors->item(static_cast<int>(index), tcType)->setToolTip(cells[tcType]);
    }
}
