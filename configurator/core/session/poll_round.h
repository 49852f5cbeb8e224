// Polling every found sensor in turn: one round takes each sensor once, in
// list order; the round's client posts a sensor's cycle when the cycle
// before has reported.
#pragma once

#include <deque>
#include <optional>

#include "line_engine.h"

class TPollRound {
public:
    // A round over aSensors begins; none of them is under way yet.
    void Start(const TFoundSensors& aSensors) {
        fToCome.assign(aSensors.begin(), aSensors.end());
        fCurrent.reset();
        fOn = true;
    }
    // The next sensor of the round, now under way; nothing when the round
    // has taken every sensor.
    std::optional<TFoundSensor> Next() {
        fCurrent.reset();
        if (!fToCome.empty()) {
            fCurrent = fToCome.front();
            fToCome.pop_front();
        }
        return fCurrent;
    }
    void End() {
        fToCome.clear();
        fCurrent.reset();
        fOn = false;
    }

    bool On() const { return fOn; }
    // The sensor whose cycle is under way.
    const std::optional<TFoundSensor>& Current() const { return fCurrent; }
    // Sensors of the round are still to come after the one under way.
    bool Remaining() const { return !fToCome.empty(); }

private:
    std::deque<TFoundSensor> fToCome;
    std::optional<TFoundSensor> fCurrent;
    bool fOn = false;
};
