#include "search_panel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScopeGuard>

#include <algorithm>

#include "driver_discovery.h"
#include "line_engine.h"
#include "line_messages.h"
#include "port_panel.h"
#include "sensor_list_panel.h"
#include "settings.h"
#include "ui_FormMain.h"
#include "widget_style.h"

namespace {

// Where the section's caption line ends, and the box's room over it.
constexpr int kCaptionLineRight = 421;
constexpr int kAllSpeedsTop = 14;
constexpr int kAllSpeedsHeight = 17;

}  // namespace

TSearchPanel::TSearchPanel(Ui::FormMain& aUi, const TPanelContext& aContext, TSensorListPanel& aSensorList,
                           TPortPanel& aPort)
    : fContext(aContext),
      fSensorList(aSensorList),
      fPort(aPort),
      cmbDriver(aUi.cmbDriver),
      teAddressFrom(aUi.teAddressFrom),
      teAddressTill(aUi.teAddressTill),
      teTimeout(aUi.teTimeout),
      pbSearch(aUi.pbSearch),
      acSearchStart(aUi.acSearchStart),
      acSearchStop(aUi.acSearchStop),
      acQuickSearch(aUi.acQuickSearch) {
    AcceptDigitsOnly(teTimeout, QStringLiteral("[0-9]*"));
    MakeAllSpeedsBox(aUi);
}

void TSearchPanel::MakeAllSpeedsBox(Ui::FormMain& aUi) {
    // Over the right end of the section's caption line, as the poll
    // interval sits on the readings' line: no control of the form moves.
    cbAllSpeeds = new QCheckBox(tr("На всех скоростях"), aUi.lblSearch->parentWidget());
    cbAllSpeeds->setObjectName(QStringLiteral("cbAllSpeeds"));
    cbAllSpeeds->setToolTip(
        tr("Поиск и быстрый поиск проходят по очереди все скорости линии; порт остаётся на первой скорости, "
           "где найдены датчики"));
    cbAllSpeeds->setAutoFillBackground(true);
    const int width = cbAllSpeeds->sizeHint().width();
    cbAllSpeeds->setGeometry(kCaptionLineRight - width, kAllSpeedsTop, width, kAllSpeedsHeight);
    cbAllSpeeds->show();
    // Tabbed to after the search's last field.
    QWidget::setTabOrder(aUi.teTimeout, cbAllSpeeds);
}

void TSearchPanel::LoadDrivers(const std::string& aFolder) {
    cmbDriver->clear();
    fContext.Session().SetSensors({});
    // A library that fails while it is tried ends the loading with an error
    // report, but the drivers loaded before it are in use by the searches:
    // the box offers them all the same.
    const auto offerLoaded = qScopeGuard([this, &aFolder] {
        const std::vector<std::string> names = fContext.fEngine->DriverNames();
        // A folder without a single library leaves the box empty; libraries
        // that all refused still offer "Авто".
        if (names.empty() && FindDriverFiles(aFolder).empty()) return;
        cmbDriver->addItem(tr("Авто"));
        for (const std::string& name : names) cmbDriver->addItem(QString::fromStdString(name));
        cmbDriver->setCurrentIndex(0);
    });
    fContext.fEngine->LoadDrivers(aFolder, [this](const std::string& aDeviceName) {
        fContext.LogLines(fContext.Words().DriverAdded(aDeviceName));
    });
}

void TSearchPanel::LoadSettings(const TStoredSettings& aStored) {
    teTimeout->setText(QString::number(aStored.ComPortTimeout.value_or(kDefaultReadTimeoutMs)));
}

void TSearchPanel::SaveSettings(TStoredSettings& aValues) const {
    aValues.ComPortTimeout = ParseInt32(teTimeout->text());
}

void TSearchPanel::UpdateControls() {
    const TLineSession& session = fContext.Session();
    const auto number = [](const QLineEdit* aEdit) { return ParseInt32(aEdit->text()).has_value(); };
    cmbDriver->setEnabled(session.May(laChooseDriver));
    acSearchStart->setEnabled(session.May(
        laSearchStart, {.fNumbersValid = number(teAddressFrom) && number(teAddressTill) && number(teTimeout)}));
    acSearchStop->setEnabled(session.May(laSearchStop));
    acQuickSearch->setEnabled(session.May(laQuickSearch, {.fNumbersValid = number(teTimeout)}));
    cbAllSpeeds->setEnabled(session.May(laSearchStart));
    const bool sensorControls = session.May(laSensorControls);
    for (QLineEdit* field : {teAddressFrom, teAddressTill, teTimeout}) field->setEnabled(sensorControls);
}

std::optional<std::int32_t> TSearchPanel::SearchTimeout() {
    const std::int32_t timeout = StrToInt(teTimeout->text());
    if (timeout < kMinSearchTimeoutMs || timeout > kMaxSearchTimeoutMs) {
        fContext.Log(fContext.Text(line_messages::kTimeoutOutOfRange));
        return std::nullopt;
    }
    return timeout;
}

void TSearchPanel::acSearchStartExecute() {
    TLineSession& session = fContext.Session();
    if (!session.May(laSearchStart)) return;
    const auto refresh = qScopeGuard([this] { fContext.UpdateControls(); });
    const std::int32_t from = StrToInt(teAddressFrom->text());
    const std::int32_t till = StrToInt(teAddressTill->text());
    if (from == 0 || till == 0) {
        fContext.fBoxes->Warning(fContext.fWindow, WrongAddressCaption(),
                                 tr("Адрес 0 запрещён для указания диапазона поиска.\r"
                                    "Если вы не знаете адреса и датчик в шлейфе один, воспользуйтесь кнопкой "
                                    "\"Быстрый поиск датчика\""));
        return;
    }
    if (till < from || from < 0 || till > kMaxSensorAddress) {
        fContext.fBoxes->Warning(fContext.fWindow, WrongAddressCaption(),
                                 tr("Неверно задан диапазон адресов для поиска датчиков!"));
        return;
    }
    const std::optional<std::int32_t> timeout = SearchTimeout();
    if (!timeout) return;
    // Entry 0 is "Авто" (-1); an empty box (-2) also asks every driver.
    const std::int32_t driverIndex = cmbDriver->currentIndex() - 1;

    // At every speed the bar takes each speed's addresses in turn.
    pbSearch->setMaximum((till - from + 1) * (cbAllSpeeds->isChecked() ? int(kLineBaudRates.size()) : 1));
    pbSearch->setValue(0);
    pbSearch->setVisible(true);
    fSensorList.Clear();
    if (cbAllSpeeds->isChecked()) {
        StartSpeedSearch({swRange, driverIndex, static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(till),
                          static_cast<std::uint32_t>(*timeout)});
        return;
    }
    // The timeout stays in force for every later exchange, polling included.
    session.StartSearch(driverIndex, static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(till),
                        static_cast<std::uint32_t>(*timeout));
}

void TSearchPanel::acSearchStopExecute() {
    if (!fContext.Session().Searching()) return;
    acSearchStop->setEnabled(false);
    fContext.Session().StopSearch();  // seen between two addresses
}

void TSearchPanel::acQuickSearchExecute() {
    TLineSession& session = fContext.Session();
    if (!session.May(laQuickSearch)) return;
    const std::optional<std::int32_t> timeout = SearchTimeout();
    if (!timeout) return;
    // An empty driver box: no driver library was found, nobody to ask.
    if (cmbDriver->currentIndex() < 0) return;
    fSensorList.Clear();
    session.SetSensors({});
    fContext.UpdateControls();
    if (cbAllSpeeds->isChecked()) {
        StartSpeedSearch({swQuick, cmbDriver->currentIndex() - 1, 1, 1, static_cast<std::uint32_t>(*timeout)});
        return;
    }
    // Every sensor answers at address 0 with its own address: with one
    // sensor on the line, the first driver that gets an answer has found it.
    session.QuickSearch(cmbDriver->currentIndex() - 1, static_cast<std::uint32_t>(*timeout));
}

void TSearchPanel::StartSpeedSearch(const TSweepPlan& aPlan) {
    fContext.Session().StartSpeedSearch(aPlan);
    fContext.LogLines(fContext.Session().TakeSpeedSearchLines());
}

void TSearchPanel::SearchStep() { pbSearch->setValue(std::min(pbSearch->value() + 1, pbSearch->maximum())); }

void TSearchPanel::SearchFound(const TFoundSensor& aSensor) {
    fContext.LogLines(SearchFoundLines(fContext.Words(), fContext.Session().SpeedSearch(), aSensor));
}

void TSearchPanel::SearchFinished(const TFoundSensors& aSensors) {
    const bool atEverySpeed = fContext.Session().SpeedSearch().On();
    fContext.Session().SearchFinished(aSensors);
    // One speed of many: the search goes on, and shows its end when the
    // line is idle.
    fContext.LogLines(fContext.Session().TakeSpeedSearchLines());
    if (atEverySpeed) return;
    if (fContext.fClosing()) return;  // the window closes once the line is idle
    fContext.fBoxes->Information(fContext.fWindow, fContext.Text(line_messages::kSearchCaption),
                                 fContext.Text(line_messages::kSearchFinished));
    pbSearch->setValue(0);
    pbSearch->hide();
    fContext.fSensorsChanged();
    fContext.UpdateControls();
}

void TSearchPanel::QuickSearchTried(const TQuickSearchTry& aTry) {
    fContext.LogLines(QuickSearchTriedLines(fContext.Words(), fContext.Session().SpeedSearch(), aTry));
}

void TSearchPanel::QuickSearchFinished(const TFoundSensors& aSensors) {
    const bool atEverySpeed = fContext.Session().SpeedSearch().On();
    fContext.Session().QuickSearchFinished(aSensors);
    fContext.LogLines(fContext.Session().TakeSpeedSearchLines());
    if (atEverySpeed) return;
    fContext.fSensorsChanged();
    fSensorList.SelectFirst();
    fContext.UpdateControls();
    fSensorList.FocusAddressChange();
}

void TSearchPanel::LineIdle() {
    TLineSession& session = fContext.Session();
    if (!session.TakeSpeedSearchEnd() || fContext.fClosing()) return;
    const TSpeedSearch& search = session.SpeedSearch();
    if (search.End() == sweDone) fPort.ShowBaudRate(search.LeftAt());
    if (search.Plan().fSearch == swRange) {
        fContext.fBoxes->Information(fContext.fWindow, fContext.Text(line_messages::kSearchCaption),
                                     fContext.Text(line_messages::kSearchFinished));
        pbSearch->setValue(0);
        pbSearch->hide();
    }
    fContext.fSensorsChanged();
    if (search.Plan().fSearch == swQuick) fSensorList.SelectFirst();
    fContext.UpdateControls();
    if (search.Plan().fSearch == swQuick) fSensorList.FocusAddressChange();
}
