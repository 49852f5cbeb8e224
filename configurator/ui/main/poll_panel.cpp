#include "poll_panel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

#include "sensor_list_panel.h"
#include "sensor_table_panel.h"
#include "settings.h"
#include "ui_FormMain.h"
#include "widget_style.h"

namespace {

// With no pause between cycles, the timer looks this often whether polling
// is asked for while none is.
constexpr int kIdlePollLookMs = 100;

}  // namespace

TPollPanel::TPollPanel(Ui::FormMain& aUi, const TPanelContext& aContext, QTimer& aTimer, TSensorListPanel& aSensorList,
                       TSensorTablePanel& aTable)
    : fContext(aContext),
      tmGetData(aTimer),
      fSensorList(aSensorList),
      fTable(aTable),
      cbRequest(aUi.cbRequest),
      cbRequestAll(aUi.cbRequestAll),
      tePollInterval(aUi.tePollInterval),
      rgUnitsSeconds(aUi.rgUnitsSeconds),
      teAngleX(aUi.teAngleX),
      teAngleY(aUi.teAngleY),
      teTemp1(aUi.teTemp1),
      teTemp2(aUi.teTemp2) {
    AcceptDigitsOnly(tePollInterval, QStringLiteral("[0-9]{0,7}"));
    ShowAsReadingField(teAngleX, kBlue);
    ShowAsReadingField(teAngleY, kBlue);
    ShowAsReadingField(teTemp1, kMaroon);
    ShowAsReadingField(teTemp2, kMaroon);
    tmGetData.setInterval(kDefaultPollIntervalMs);
    // A coarse timer may fire 5 % early or late: the pause is a second.
    tmGetData.setTimerType(Qt::PreciseTimer);
}

void TPollPanel::LoadSettings(const TStoredSettings& aStored) {
    tePollInterval->setText(QString::number(aStored.PollInterval.value_or(kDefaultPollIntervalMs)));
}

void TPollPanel::SaveSettings(TStoredSettings& aValues) const {
    aValues.PollInterval = ParseInt32(tePollInterval->text());
}

bool TPollPanel::PollingOn() const { return cbRequest->isChecked() || cbRequestAll->isChecked(); }

bool TPollPanel::InSeconds() const { return rgUnitsSeconds->isChecked(); }

void TPollPanel::UpdateControls() {
    const bool sensorControls = fContext.Session().May(laSensorControls);
    cbRequest->setEnabled(sensorControls);
    cbRequestAll->setEnabled(sensorControls);
}

void TPollPanel::Stop() {
    // A cycle already posted by the last tick must not run after the window
    // has gone: it would hold the program for a whole cycle before it ends.
    fClosed = true;
    tmGetData.stop();
}

void TPollPanel::cbRequestClick() {
    // One polling mode at a time.
    if (cbRequest->isChecked()) cbRequestAll->setChecked(false);
    fContext.UpdateControls();
}

void TPollPanel::cbRequestAllClick() {
    if (cbRequestAll->isChecked()) cbRequest->setChecked(false);
    fContext.UpdateControls();
}

void TPollPanel::tePollIntervalChange() {
    // A text that is no number leaves the default pause.
    const int interval =
        std::clamp(ParseInt32(tePollInterval->text()).value_or(kDefaultPollIntervalMs), 0, kMaxPollIntervalMs);
    // An active timer starts its new interval afresh: a cycle under way
    // keeps the timer stopped, and the next pause is the new one.
    if (interval != tmGetData.interval()) tmGetData.setInterval(interval);
}

void TPollPanel::tmGetDataTimer() {
    // The timer stays off until the poll has ended, so cycles never overlap.
    tmGetData.stop();
    QMetaObject::invokeMethod(
        this, [this] { fContext.fRunCommand([this] { PollSelectedSensor(); }); }, Qt::QueuedConnection);
}

void TPollPanel::PollSelectedSensor() {
    if (fClosed) return;
    // The next cycle starts the poll interval after this one has ended,
    // however it ends: here when none is asked for, else when the line
    // reports its end. With no interval the timer would run hot while
    // nothing is polled: it looks again a little later instead.
    auto rearm = qScopeGuard([this] {
        if (tmGetData.interval() > 0)
            tmGetData.start();
        else
            QTimer::singleShot(kIdlePollLookMs, &tmGetData, [this] {
                if (!fClosed && !fContext.Session().PollPending()) tmGetData.start();
            });
    });
    TLineSession& session = fContext.Session();
    // The units chosen now are those of this cycle (of this round).
    if (cbRequestAll->isChecked()) {
        if (!session.May(laPoll, {.fSensorSelected = !session.Sensors().empty()})) return;
        rearm.dismiss();
        if (!session.StartRound(InSeconds())) PollCycleEnded();
        return;
    }
    const std::optional<TFoundSensor> sensor = fSensorList.SelectedSensor();
    if (!cbRequest->isChecked() || !session.May(laPoll, {.fSensorSelected = sensor.has_value()})) return;
    session.PollOne(*sensor, InSeconds());
    rearm.dismiss();
}

void TPollPanel::PollCycleEnded() {
    fContext.Session().EndPoll();
    if (!fClosed) tmGetData.start();
}

void TPollPanel::RoundStep(const TFoundSensor& aSensor, bool aFailed) {
    if (aFailed) fTable.CountFailure(aSensor);
    fTable.Refresh();
    if (!fContext.Session().NextOfRound(!fClosed && cbRequestAll->isChecked()) && !fClosed) tmGetData.start();
}

void TPollPanel::PollCycleDone(const TPollReading& aReading) {
    TLineSession& session = fContext.Session();
    if (!session.Round().On()) {
        const auto rearm = qScopeGuard([this] { PollCycleEnded(); });
        ShowReading(aReading, true);
        return;
    }
    // Every sensor in turn: the fields show the selected one's readings.
    ShowReading(aReading, fSensorList.SelectedSensor() == aReading.fSensor);
    RoundStep(aReading.fSensor, fTable.Take(aReading, session.PollInSeconds()));
}

void TPollPanel::PollCycleFailed() {
    const TLineSession& session = fContext.Session();
    if (session.Round().On() && session.Round().Current())
        RoundStep(*session.Round().Current(), true);
    else
        PollCycleEnded();
}

void TPollPanel::LineIdle() {
    if (fContext.Session().PollPending()) PollCycleEnded();
}

void TPollPanel::ShowReading(const TPollReading& aReading, bool aShowFields) {
    const TLineWords words = fContext.Words();
    const bool inSeconds = fContext.Session().PollInSeconds();
    fContext.LogLines(words.PollCycleDone(aReading, inSeconds));
    if (!aShowFields) return;
    // A field keeps its last reading when this one failed.
    const TReadingTexts texts = words.ReadingTexts(aReading, inSeconds);
    const std::pair<QLineEdit*, const std::string*> fields[] = {
        {teAngleX, &texts.fAngleX}, {teAngleY, &texts.fAngleY}, {teTemp1, &texts.fTemp1}, {teTemp2, &texts.fTemp2}};
    for (const auto& [field, text] : fields)
        if (!text->empty()) field->setText(QString::fromStdString(*text));
}
