// The readings on their way to the MQTT broker: those waiting for the
// client, and those handed to it that it is not done with yet (QoS 1: until
// the broker confirms them; QoS 0: until they are written to the socket).
// Both count against one bound; past it the oldest waiting reading goes, and
// the drops are counted so that they can be told. Plain C++; the publisher
// guards it with its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

struct TMqttMessage {
    std::string fTopic;
    std::string fPayload;
    bool fRetain = false;  // the broker keeps it for later subscribers
};

class TMqttQueue {
public:
    // At most this many readings are with the client at once, so that a
    // backlog goes out at the broker's pace and most of the bound is left
    // for readings waiting their turn.
    static constexpr std::size_t kMaxInFlight = 50;

    // aBound: readings kept in all, waiting and handed (at least 2).
    explicit TMqttQueue(std::size_t aBound);

    // A new reading at the back. When the queue is full, the oldest waiting
    // reading is dropped first.
    void Push(TMqttMessage aMessage);
    // The oldest waiting reading, when there is one and the client may take
    // another; nullptr otherwise.
    const TMqttMessage* Next() const;
    // The reading Next gave is with the client now, under aId.
    void Handed(int aId);
    // The reading Next gave cannot be sent at all: it is dropped (counted).
    void Discard();
    // The client is done with aId; false when no reading was handed under it.
    bool Done(int aId);
    // The handed readings go back to the front of the waiting ones, in the
    // order they were handed (the client lost them with the link).
    void TakeBack();

    std::size_t Size() const { return fWaiting.size() + fHanded.size(); }
    std::size_t InFlight() const { return fHanded.size(); }
    std::size_t InFlightLimit() const { return fInFlightLimit; }
    // The readings dropped since the last call, and since the start.
    std::uint64_t TakeDropped();
    std::uint64_t DroppedInAll() const { return fDroppedInAll; }

private:
    std::size_t fBound;
    std::size_t fInFlightLimit;
    std::deque<TMqttMessage> fWaiting;
    std::deque<std::pair<int, TMqttMessage>> fHanded;  // in the order handed
    std::uint64_t fDropped = 0;
    std::uint64_t fDroppedInAll = 0;
};
