#include "mqtt_queue.h"

#include <algorithm>

TMqttQueue::TMqttQueue(std::size_t aBound)
    : fBound(std::max<std::size_t>(aBound, 2)), fInFlightLimit(std::min(kMaxInFlight, fBound / 2)) {}

void TMqttQueue::Push(TMqttMessage aMessage) {
    // At most half the bound is in flight, so a waiting reading is there to drop.
    if (Size() >= fBound && !fWaiting.empty()) {
        fWaiting.pop_front();
        ++fDropped;
        ++fDroppedInAll;
    }
    fWaiting.push_back(std::move(aMessage));
}

const TMqttMessage* TMqttQueue::Next() const {
    if (fWaiting.empty() || fHanded.size() >= fInFlightLimit) return nullptr;
    return &fWaiting.front();
}

void TMqttQueue::Handed(int aId) {
    if (fWaiting.empty()) return;
    fHanded.emplace_back(aId, std::move(fWaiting.front()));
    fWaiting.pop_front();
}

void TMqttQueue::Discard() {
    if (fWaiting.empty()) return;
    fWaiting.pop_front();
    ++fDropped;
    ++fDroppedInAll;
}

bool TMqttQueue::Done(int aId) {
    // Confirmations come in the order of sending as a rule: the front first.
    const auto it =
        std::find_if(fHanded.begin(), fHanded.end(), [aId](const auto& aEntry) { return aEntry.first == aId; });
    if (it == fHanded.end()) return false;
    fHanded.erase(it);
    return true;
}

void TMqttQueue::TakeBack() {
    while (!fHanded.empty()) {
        fWaiting.push_front(std::move(fHanded.back().second));
        fHanded.pop_back();
    }
}

std::uint64_t TMqttQueue::TakeDropped() { return std::exchange(fDropped, 0); }
