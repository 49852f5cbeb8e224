// read --mqtt-discovery: each sensor read announced to Home Assistant by its
// MQTT discovery, as a device with sensors for angle X, angle Y and the two
// temperatures, read from the reading's own JSON at PREFIX/PORT/ADDRESS, and
// with a binary sensor for its alarm at PREFIX/PORT/ADDRESS/alarm when limits
// are given. Each is available while PREFIX/PORT/status says online. Plain
// C++: the messages alone; the publisher sends them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "line_reports.h"
#include "mqtt_queue.h"

struct TDiscoveryLine {
    std::string fDiscoveryPrefix{};  // homeassistant
    std::string fTopic{};            // the readings' prefix, --topic
    std::string fPortName{};         // as given, /dev/ttyUSB0
    bool fArcSeconds = false;        // the angles' units in the readings
    bool fAlarm = false;             // limits are given: the alarm topic is there
};

// aText as an id for Home Assistant, [A-Za-z0-9_-] alone: each run of other
// characters one '_'; where characters beyond ASCII were among them, a hash
// of aText follows, so that names in other scripts stay apart.
std::string DiscoveryId(std::string_view aText);
// "tarvel_PORT_FAMILY_ADDRESS": the device of a sensor on the line, and the
// start of its entities' unique ids.
std::string DiscoveryDeviceId(const TDiscoveryLine& aLine, const TFoundSensor& aSensor);

// The retained config messages of aSensors: four sensors each, and the
// alarm's binary sensor with limits; without, an empty config at the
// alarm's place, which withdraws one an earlier run announced.
std::vector<TMqttMessage> DiscoveryMessages(const TDiscoveryLine& aLine, const std::vector<TFoundSensor>& aSensors);
// Where Home Assistant says it is (back) online.
inline std::string DiscoveryStatusTopic(const std::string& aDiscoveryPrefix) { return aDiscoveryPrefix + "/status"; }
