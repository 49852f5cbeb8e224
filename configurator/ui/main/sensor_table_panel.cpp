#include "sensor_table_panel.h"

#include <QBrush>
#include <QFont>
#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>
#include <QTime>

#include "sensor_alarms.h"
#include "ui_FormMain.h"

namespace {

constexpr int kCaptionSlackPx = 4;

// The columns of the table.
enum TSensorColumn { tcAddress, tcType, tcAngleX, tcAngleY, tcTemp1, tcTemp2, tcTime, tcFailures, tcCount };

// A row in alarm: a strong background; a row whose alarm is over but not yet
// acknowledged: a pale one. Neither stands alone: the address carries an
// icon, the row a hint that names the alarm, and the axis in alarm (or the
// failures, for "no answer") is in bold.
const QColor kAlarmBackground(0xFF, 0x8C, 0x8C);
const QColor kLatchedBackground(0xFF, 0xE4, 0xE1);
constexpr int kAlarmIconPx = 12;

// What the row's hint says: the alarms now ("X", "Y", "XY", "нет ответа"),
// then those over but latched ("было: X").
QString AlarmText(const TTiltAlarmState& aState) {
    const auto axes = [&](bool aX, bool aY, bool aNoAnswer) {
        QString text;
        if (aNoAnswer) text = TSensorTablePanel::tr("нет ответа");
        if (aX || aY)
            text += (text.isEmpty() ? QString() : QStringLiteral(", ")) + (aX ? QStringLiteral("X") : QString()) +
                    (aY ? QStringLiteral("Y") : QString());
        return text;
    };
    const QString now = axes(aState.fAngleX.fActive, aState.fAngleY.fActive, aState.fNoAnswer.fActive);
    const QString past =
        axes(aState.fAngleX.fLatched && !aState.fAngleX.fActive, aState.fAngleY.fLatched && !aState.fAngleY.fActive,
             aState.fNoAnswer.fLatched && !aState.fNoAnswer.fActive);
    if (now.isEmpty()) return past.isEmpty() ? QString() : TSensorTablePanel::tr("Было: ") + past;
    return TSensorTablePanel::tr("Тревога: ") + now +
           (past.isEmpty() ? QString() : TSensorTablePanel::tr("; было: ") + past);
}

}  // namespace

TSensorTablePanel::TSensorTablePanel(Ui::FormMain& aUi, const TPanelContext& aContext)
    : fContext(aContext), sgSensors(aUi.sgSensors) {
    sgSensors->verticalHeader()->hide();
    // Two-line captions keep the temperatures' columns narrow.
    QHeaderView* header = sgSensors->horizontalHeader();
    header->setDefaultAlignment(Qt::Alignment::fromInt(Qt::AlignCenter | Qt::TextWordWrap));
    header->setMinimumHeight(2 * header->fontMetrics().height() + kCaptionSlackPx);
    const int failuresWidth = header->fontMetrics().horizontalAdvance(tr("Сбоев")) + 3 * kCaptionSlackPx;
    const int temperatureWidth = header->fontMetrics().horizontalAdvance(tr("Температура")) + 2 * kCaptionSlackPx;
    const int columnWidths[] = {40, 70, 52, 52, temperatureWidth, temperatureWidth, 54, failuresWidth};
    // The device names differ at their ends.
    sgSensors->setTextElideMode(Qt::ElideLeft);
    sgSensors->setWordWrap(false);
    sgSensors->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A row is chosen for its sensor's alarm settings.
    sgSensors->setSelectionMode(QAbstractItemView::SingleSelection);
    sgSensors->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgSensors->setIconSize(QSize(kAlarmIconPx, kAlarmIconPx));
    for (int column = 0; column < static_cast<int>(std::size(columnWidths)); ++column)
        sgSensors->setColumnWidth(column, columnWidths[column]);
}

bool TSensorTablePanel::Take(const TPollReading& aReading, bool aInSeconds) {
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
    if (aReading.fResultT == crOK) row.fTemp2 = QString::fromStdString(texts.fTemp2);
    if (read) row.fTime = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    return failed;
}

void TSensorTablePanel::CountFailure(const TFoundSensor& aSensor) {
    ++fRows[{aSensor.fDevice, aSensor.fAddress}].fFailures;
}

std::map<int, int> TSensorTablePanel::FailuresByAddress() const {
    std::map<int, int> failures;
    for (const auto& [key, row] : fRows) failures[key.second] += row.fFailures;
    return failures;
}

void TSensorTablePanel::Refresh() {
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
        MarkAlarm(static_cast<int>(index), sensor);
    }
}

std::optional<TFoundSensor> TSensorTablePanel::SensorAt(int aRow) const {
    const TFoundSensors& sensors = fContext.Session().Sensors();
    if (aRow < 0 || aRow >= static_cast<int>(sensors.size())) return std::nullopt;
    return sensors[static_cast<std::size_t>(aRow)];
}

void TSensorTablePanel::MarkAlarm(int aRow, const TFoundSensor& aSensor) {
    const std::optional<TTiltAlarmState> state =
        fContext.fAlarms != nullptr ? fContext.fAlarms->State(AlarmSensorOf(aSensor)) : std::nullopt;
    const QString text = state ? AlarmText(*state) : QString();
    const bool active = state && !AlarmCode(*state).empty();
    QVariant background;
    QVariant icon;
    if (!text.isEmpty()) {
        background = QBrush(active ? kAlarmBackground : kLatchedBackground);
        icon =
            sgSensors->style()->standardIcon(active ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation);
    }
    QFont bold = sgSensors->font();
    bold.setBold(true);
    const auto boldWhen = [&](bool aBold) { return aBold ? QVariant(bold) : QVariant(); };
    for (int column = 0; column < tcCount; ++column) {
        QTableWidgetItem* cell = sgSensors->item(aRow, column);
        cell->setData(Qt::BackgroundRole, background);
        if (column != tcType) cell->setData(Qt::ToolTipRole, text.isEmpty() ? QVariant() : QVariant(text));
    }
    QTableWidgetItem* type = sgSensors->item(aRow, tcType);
    type->setToolTip(QString::fromStdString(aSensor.fDeviceName) +
                     (text.isEmpty() ? QString() : QStringLiteral("\n") + text));
    QTableWidgetItem* address = sgSensors->item(aRow, tcAddress);
    address->setData(Qt::DecorationRole, icon);
    address->setData(Qt::AccessibleTextRole,
                     text.isEmpty() ? QVariant() : QVariant(address->text() + QStringLiteral(", ") + text));
    sgSensors->item(aRow, tcAngleX)->setData(Qt::FontRole, boldWhen(state && state->fAngleX.fActive));
    sgSensors->item(aRow, tcAngleY)->setData(Qt::FontRole, boldWhen(state && state->fAngleY.fActive));
    sgSensors->item(aRow, tcFailures)->setData(Qt::FontRole, boldWhen(state && state->fNoAnswer.fActive));
}
