#include "search_panel.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QScopeGuard>

#include <algorithm>

#include "driver_discovery.h"
#include "line_engine.h"
#include "line_messages.h"
#include "sensor_list_panel.h"
#include "settings.h"
#include "ui_FormMain.h"
#include "widget_style.h"

namespace {

QString Text(const char* aUtf8)
{
    return QString::fromUtf8(aUtf8);
}

}  // namespace

TSearchPanel::TSearchPanel(Ui::FormMain& aUi, const TPanelContext& aContext, TSensorListPanel& aSensorList)
    : fContext(aContext), fSensorList(aSensorList), cmbDriver(aUi.cmbDriver), teAddressFrom(aUi.teAddressFrom),
      teAddressTill(aUi.teAddressTill), teTimeout(aUi.teTimeout), pbSearch(aUi.pbSearch),
      acSearchStart(aUi.acSearchStart), acSearchStop(aUi.acSearchStop), acQuickSearch(aUi.acQuickSearch)
{
    AcceptDigitsOnly(teTimeout, QStringLiteral("[0-9]*"));
}

void TSearchPanel::LoadDrivers(const std::string& aFolder)
{
    cmbDriver->clear();
    fContext.Session().SetSensors({});
    // A library that fails while it is tried ends the loading with an error
    // report, but the drivers loaded before it are in use by the searches:
    // the box offers them all the same.
    const auto offerLoaded = qScopeGuard([this, &aFolder] {
        const std::vector<std::string> names = fContext.fEngine->DriverNames();
        // A folder without a single library leaves the box empty; libraries
        // that all refused still offer "Авто".
        if (names.empty() && FindDriverFiles(aFolder).empty())
            return;
        cmbDriver->addItem(QStringLiteral("Авто"));
        for (const std::string& name : names)
            cmbDriver->addItem(QString::fromStdString(name));
        cmbDriver->setCurrentIndex(0);
    });
    fContext.fEngine->LoadDrivers(aFolder, [this](const std::string& aDeviceName) {
        fContext.LogLines(fContext.Words().DriverAdded(aDeviceName));
    });
}

void TSearchPanel::LoadSettings(const TStoredSettings& aStored)
{
    teTimeout->setText(QString::number(aStored.ComPortTimeout.value_or(kDefaultReadTimeoutMs)));
}

void TSearchPanel::SaveSettings(TStoredSettings& aValues) const
{
    aValues.ComPortTimeout = ParseInt32(teTimeout->text());
}

void TSearchPanel::UpdateControls()
{
    const TLineSession& session = fContext.Session();
    const auto number = [](const QLineEdit* aEdit) { return ParseInt32(aEdit->text()).has_value(); };
    cmbDriver->setEnabled(session.May(laChooseDriver));
    acSearchStart->setEnabled(session.May(
        laSearchStart, {true, number(teAddressFrom) && number(teAddressTill) && number(teTimeout), true, true}));
    acSearchStop->setEnabled(session.May(laSearchStop));
    acQuickSearch->setEnabled(session.May(laQuickSearch, {true, number(teTimeout), true, true}));
    const bool sensorControls = session.May(laSensorControls);
    for (QLineEdit* field : {teAddressFrom, teAddressTill, teTimeout})
        field->setEnabled(sensorControls);
}

std::optional<std::int32_t> TSearchPanel::SearchTimeout()
{
    const std::int32_t timeout = StrToInt(teTimeout->text());
    if (timeout < kMinSearchTimeoutMs || timeout > kMaxSearchTimeoutMs) {
        fContext.Log(Text(line_messages::kTimeoutOutOfRange));
        return std::nullopt;
    }
    return timeout;
}

void TSearchPanel::acSearchStartExecute()
{
    TLineSession& session = fContext.Session();
    if (!session.May(laSearchStart))
        return;
    const auto refresh = qScopeGuard([this] { fContext.UpdateControls(); });
    const std::int32_t from = StrToInt(teAddressFrom->text());
    const std::int32_t till = StrToInt(teAddressTill->text());
    if (from == 0 || till == 0) {
        fContext.fBoxes->Warning(
            fContext.fWindow, WrongAddressCaption(),
            QStringLiteral("Адрес 0 запрещён для указания диапазона поиска.\r"
                           "Если вы не знаете адреса и датчик в шлейфе один, воспользуйтесь кнопкой "
                           "\"Быстрый поиск датчика\""));
        return;
    }
    if (till < from || from < 0 || till > kMaxSensorAddress) {
        fContext.fBoxes->Warning(fContext.fWindow, WrongAddressCaption(),
                                 QStringLiteral("Неверно задан диапазон адресов для поиска датчиков!"));
        return;
    }
    const std::optional<std::int32_t> timeout = SearchTimeout();
    if (!timeout)
        return;
    // Entry 0 is "Авто" (-1); an empty box (-2) also asks every driver.
    const std::int32_t driverIndex = cmbDriver->currentIndex() - 1;

    pbSearch->setMaximum(till - from + 1);
    pbSearch->setValue(0);
    pbSearch->setVisible(true);
    fSensorList.Clear();
    // The timeout stays in force for every later exchange, polling included.
    session.StartSearch(driverIndex, static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(till),
                        static_cast<std::uint32_t>(*timeout));
}

void TSearchPanel::acSearchStopExecute()
{
    if (!fContext.Session().Searching())
        return;
    acSearchStop->setEnabled(false);
    fContext.Session().StopSearch();  // seen between two addresses
}

void TSearchPanel::acQuickSearchExecute()
{
    TLineSession& session = fContext.Session();
    if (!session.May(laQuickSearch))
        return;
    const std::optional<std::int32_t> timeout = SearchTimeout();
    if (!timeout)
        return;
    // An empty driver box: no driver library was found, nobody to ask.
    if (cmbDriver->currentIndex() < 0)
        return;
    fSensorList.Clear();
    session.SetSensors({});
    fContext.UpdateControls();
    // Every sensor answers at address 0 with its own address: with one
    // sensor on the line, the first driver that gets an answer has found it.
    session.QuickSearch(cmbDriver->currentIndex() - 1, static_cast<std::uint32_t>(*timeout));
}

void TSearchPanel::SearchStep()
{
    pbSearch->setValue(std::min(pbSearch->value() + 1, pbSearch->maximum()));
}

void TSearchPanel::SearchFound(const TFoundSensor& aSensor)
{
    fContext.LogLines(fContext.Words().SearchFound(aSensor));
}

void TSearchPanel::SearchFinished(const TFoundSensors& aSensors)
{
    fContext.Session().SearchFinished(aSensors);
    if (fContext.fClosing())
        return;  // the window closes once the line is idle
    fContext.fBoxes->Information(fContext.fWindow, Text(line_messages::kSearchCaption),
                                 Text(line_messages::kSearchFinished));
    pbSearch->setValue(0);
    pbSearch->hide();
    fContext.fSensorsChanged();
    fContext.UpdateControls();
}

void TSearchPanel::QuickSearchTried(const TQuickSearchTry& aTry)
{
    fContext.LogLines(fContext.Words().QuickSearchTried(aTry));
}

void TSearchPanel::QuickSearchFinished(const TFoundSensors& aSensors)
{
    fContext.Session().QuickSearchFinished(aSensors);
    fContext.fSensorsChanged();
    fSensorList.SelectFirst();
    fContext.UpdateControls();
    fSensorList.FocusAddressChange();
}
