// How the line's reports reach the window: each one handed to the window's
// thread as a queued call, in the order the engine made it, and routed there
// to the panel that shows it.
#pragma once

#include <QMetaObject>

#include "form_main.h"
#include "line_engine.h"
#include "poll_panel.h"
#include "search_panel.h"
#include "sensor_list_panel.h"
#include "sensor_settings_panel.h"

// Hands every report of the engine to the window's thread, in order. The
// window outlives the engine; what is still queued for a window that is gone
// is dropped with it.
class TFormMain::TLineEvents final : public TLineListener {
public:
    explicit TLineEvents(TFormMain& aForm) : fForm(aForm) {}

    void CommandStarted(TLineCommandId aId, TLineCommandKind aKind) override {
        Queue([this, aId, aKind] { fForm.fSession->CommandStarted(aId, aKind); });
    }
    void CommandFailed(TLineCommandId aId, TLineCommandKind aKind, const std::string& aMessage) override {
        Queue([this, aId, aKind, message = QString::fromStdString(aMessage)] {
            fForm.LineCommandFailed(aId, aKind, message);
        });
    }
    void CommandEnded(TLineCommandId aId, TLineCommandKind aKind, TLineCommandEnd aHow) override {
        Queue([this, aId, aKind, aHow] { fForm.fSession->CommandEnded(aId, aKind, aHow); });
    }
    void LineIdle() override {
        Queue([this] { fForm.LineIdle(); });
    }
    void PortOpenDone(const TPortOpenResult& aResult) override {
        Queue([this, aResult] { fForm.fPort->PortOpenDone(aResult); });
    }
    void PortClosed(const TPortCloseResult& aResult) override {
        Queue([this, aResult] { fForm.fPort->PortClosed(aResult); });
    }
    void PortLost(const TPortLostReport& aReport) override {
        Queue([this, aReport] { fForm.fPort->PortLost(aReport); });
    }
    void SearchStep(std::uint8_t) override {
        Queue([this] { fForm.fSearch->SearchStep(); });
    }
    void SearchFound(const TFoundSensor& aSensor) override {
        Queue([this, aSensor] { fForm.fSearch->SearchFound(aSensor); });
    }
    void SearchFinished(const TFoundSensors& aSensors, bool) override {
        Queue([this, aSensors] { fForm.fSearch->SearchFinished(aSensors); });
    }
    void QuickSearchTried(const TQuickSearchTry& aTry) override {
        Queue([this, aTry] { fForm.fSearch->QuickSearchTried(aTry); });
    }
    void QuickSearchFinished(const TFoundSensors& aSensors) override {
        Queue([this, aSensors] { fForm.fSearch->QuickSearchFinished(aSensors); });
    }
    void AddressChangeDone(const TAddressChange& aChange) override {
        Queue([this, aChange] { fForm.fSensorList->AddressChangeDone(aChange); });
    }
    void PollCycleDone(const TPollReading& aReading) override {
        Queue([this, aReading] { fForm.PollCycleDone(aReading); });
    }
    void SensorSettingDone(const TSensorSetting& aSetting) override {
        Queue([this, aSetting] { fForm.fSettings->SensorSettingDone(aSetting); });
    }

private:
    // Each report is one command of the window's: an error inside it goes
    // to the error report, as for the operator's commands.
    template <class TCall>
    void Queue(TCall aCall) {
        QMetaObject::invokeMethod(
            &fForm, [this, call = std::move(aCall)] { fForm.RunCommand(call); }, Qt::QueuedConnection);
    }

    TFormMain& fForm;
};
