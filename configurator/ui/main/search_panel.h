// The search: the driver box (cmbDriver), the address range (teAddressFrom,
// teAddressTill), the read timeout (teTimeout), the progress bar (pbSearch),
// "Начать поиск" (acSearchStart), "Остановить поиск" (acSearchStop) and
// "Быстрый поиск датчика" (acQuickSearch), and "На всех скоростях"
// (cbAllSpeeds, made here), which has both searches made at every line speed
// in turn (speed_search.h).
#pragma once

#include <QObject>

#include <string>

#include "panel_context.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class TPortPanel;
class TSensorListPanel;
struct TStoredSettings;
namespace Ui {
class FormMain;
}

class TSearchPanel : public QObject {
    Q_OBJECT

public:
    TSearchPanel(Ui::FormMain& aUi, const TPanelContext& aContext, TSensorListPanel& aSensorList, TPortPanel& aPort);

    // The driver libraries of aFolder loaded into the line and offered in
    // the driver box ("Авто" first), each logged as it is added.
    void LoadDrivers(const std::string& aFolder);
    void LoadSettings(const TStoredSettings& aStored);
    void SaveSettings(TStoredSettings& aValues) const;
    void UpdateControls();

    void acSearchStartExecute();
    void acSearchStopExecute();
    void acQuickSearchExecute();

    // The line's reports.
    void SearchStep();
    void SearchFound(const TFoundSensor& aSensor);
    // The range search has ended: the end-of-search box, then the found
    // sensors; nothing of it when the window is closing.
    void SearchFinished(const TFoundSensors& aSensors);
    void QuickSearchTried(const TQuickSearchTry& aTry);
    void QuickSearchFinished(const TFoundSensors& aSensors);
    // The line is idle: a search at every speed that has ended shows its
    // end (the speed left at, the found sensors, the box of a range search).
    void LineIdle();

private:
    // The read timeout the searches take, or nothing (and a log line) when
    // it lies outside their range.
    std::optional<std::int32_t> SearchTimeout();
    // "На всех скоростях", on the search's caption line at its right end.
    void MakeAllSpeedsBox(Ui::FormMain& aUi);
    void StartSpeedSearch(const TSweepPlan& aPlan);

    const TPanelContext& fContext;
    TSensorListPanel& fSensorList;
    TPortPanel& fPort;
    QComboBox* cmbDriver;
    QLineEdit* teAddressFrom;
    QLineEdit* teAddressTill;
    QLineEdit* teTimeout;
    QProgressBar* pbSearch;
    QAction* acSearchStart;
    QAction* acSearchStop;
    QAction* acQuickSearch;
    QCheckBox* cbAllSpeeds = nullptr;
};
