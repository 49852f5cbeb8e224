// read --mqtt: each poll cycle's reading published to an MQTT broker as a
// JSON object of the read's columns (the same fields and values as the CSV
// rows), at PREFIX/PORT/ADDRESS; the line's status, "online" or "offline",
// retained at PREFIX/PORT/status ("offline" also as the client's last will,
// which the broker publishes when the client vanishes). With limits, each
// reading's object also has its alarm's code, and PREFIX/PORT/ADDRESS/alarm
// holds ON or OFF (retained; at the sensor's first reading and at each
// change), queued with the readings. --mqtt-discovery announces the sensors
// to Home Assistant (mqtt_discovery.h) at each connection and whenever it
// says it is back online.
//
// The client connects in the background and never holds up the line: a
// reading is queued and returns at once. While the broker is away (at the
// start, or lost later) the readings wait in a bounded queue and the client
// tries again with a growing pause; once connected, the queue goes out
// oldest first. QoS 1 keeps each reading until the broker confirms it (the
// library sends what was unconfirmed again after a reconnect: at least
// once); QoS 0 keeps it until it is written to the socket, so what the
// system still held when the link dropped is lost. A broker that refuses the
// user, the password or the client for good ends the run (Refused).
//
// Built on libmosquitto (mqtt_publisher.cpp); without it
// (mqtt_publisher_none.cpp) MqttBuiltIn is false and --mqtt is refused as
// usage, so no publisher is made.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "line_engine.h"
#include "line_messages.h"
#include "mqtt_options.h"
#include "ui_language.h"

// The publisher's lines in the line's log are in line_messages.h
// (namespace mqtt_messages), with their English beside them.

// Where the publisher's words go, from any thread: fLog a line of the
// line's log (in fLanguage), fNote a remark of the tool's own
// (English; the sink adds "tarvel-cli: "). Never called while a Publish is
// under way, so the sink may take the caller's lock.
struct TMqttReport {
    std::function<void(const std::string&)> fLog;
    std::function<void(const std::string&)> fNote;
    TUiLanguage fLanguage = TUiLanguage::ru;  // that of fLog's lines
};

// The client could not be set up: credentials or CA file unusable. what()
// says why, never with a password in it.
class TMqttSetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TMqttPublisher {
public:
    // Reads the credentials, sets the client up and starts connecting to
    // the broker of aOptions for the line at aPortName. Throws
    // TMqttSetupError.
    TMqttPublisher(const TMqttOptions& aOptions, const std::string& aPortName, TMqttReport aReport);
    // Finish, when it was not called.
    ~TMqttPublisher();
    TMqttPublisher(const TMqttPublisher&) = delete;
    TMqttPublisher& operator=(const TMqttPublisher&) = delete;

    // One poll cycle's reading (aTime as the read's time column writes it).
    // Queued; returns at once and reports nothing.
    // aAlarm: with limits, the alarm's code after the reading (AlarmCode).
    void Publish(const std::string& aTime, const TPollReading& aReading, bool aArcSeconds,
                 const std::optional<std::string>& aAlarm = std::nullopt);
    // --mqtt-discovery: the sensors to announce, once they are known; sent
    // now when connected, and again at each connection and each "online" of
    // Home Assistant. Nothing without --mqtt-discovery.
    void Announce(const TFoundSensors& aSensors, bool aArcSeconds, bool aAlarm);
    // The broker refused the connection for good (told through the report).
    bool Refused() const;
    // The end of the run: waits a while for the broker to take the readings
    // left, publishes "offline", disconnects and tells what did not reach
    // the broker. Returns how many readings never did (dropped past the
    // bound, or left in the queue).
    std::uint64_t Finish();

private:
    struct TImpl;
    std::unique_ptr<TImpl> fImpl;
};
