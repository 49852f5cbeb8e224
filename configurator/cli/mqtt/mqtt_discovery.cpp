/*
 * Builds the MQTT discovery messages that make Home Assistant show each sensor as one device with
 * its entities. Ids are derived from the port, device name and address, so the same sensor on the
 * same port gets the same topics on every run. The state and availability topics are put together
 * here in the same way as in the publisher, and the two must change together. Nothing is sent from
 * here: the messages are returned in the order of the sensors.
 */
#include "mqtt_discovery.h"

#include <cstdint>
#include <cstdio>

#include "mqtt_options.h"
#include "record_writer.h"

namespace {

// Plain ranges instead of isalnum keep the result independent of the locale, and bytes beyond
// ASCII fail whether char is signed or not.
bool IsIdCharacter(char aChar) {
    return (aChar >= 'A' && aChar <= 'Z') || (aChar >= 'a' && aChar <= 'z') || (aChar >= '0' && aChar <= '9') ||
           aChar == '_' || aChar == '-';
}

// FNV-1a: short and the same on every machine and run.
std::uint32_t Hash(std::string_view aText) {
    std::uint32_t hash = 2166136261u;
    for (const char c : aText) {
        // Without the cast, a signed char would spread its sign bit over the hash, and ids would
        // differ between machines.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

// One quantity of a sensor, as Home Assistant shows it.
struct TQuantity {
    const char* fKey;  // the reading's JSON key, and the end of the ids
    const char* fName;
    bool fTemperature;
};

// The keys must be those of the reading's JSON, as value_template looks them up there; renaming
// one also changes unique ids and config topics.
constexpr TQuantity kQuantities[] = {
    {"x", "Angle X", false},
    {"y", "Angle Y", false},
    {"temp1", "Temperature 1", true},
    {"temp2", "Temperature 2", true},
};

// Only the value goes through JsonString; aName is written as it stands, so it must need no
// escaping.
std::string Field(const char* aName, const std::string& aValue) {
    return "\"" + std::string(aName) + "\":" + JsonString(aValue);
}

}  // namespace

// For example, "/dev/ttyUSB0" first becomes "_dev_ttyUSB0" and, with its ends trimmed,
// "dev_ttyUSB0". A text wholly beyond ASCII is trimmed to nothing and leaves the eight hex digits
// of its hash alone.
std::string DiscoveryId(std::string_view aText) {
    std::string id;
    bool beyondAscii = false;
    for (const char c : aText) {
        if (IsIdCharacter(c)) {
            id += c;
            continue;
        }
        beyondAscii = beyondAscii || static_cast<unsigned char>(c) >= 0x80;
        if (!id.ends_with('_')) id += '_';
    }
    while (id.starts_with('_')) id.erase(0, 1);
    while (id.ends_with('_')) id.pop_back();
    if (beyondAscii) {
        char hash[16];
        std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(Hash(aText)));
        id += (id.empty() ? "" : "_") + std::string(hash);
    }
    // An id is never empty, as it may stand as a part of a topic: "///" gives "_".
    return id.empty() ? "_" : id;
}

std::string DiscoveryDeviceId(const TDiscoveryLine& aLine, const TFoundSensor& aSensor) {
    return "tarvel_" + DiscoveryId(MqttPortLevel(aLine.fPortName)) + "_" + DiscoveryId(aSensor.fDeviceName) + "_" +
           std::to_string(aSensor.fAddress);
}

std::vector<TMqttMessage> DiscoveryMessages(const TDiscoveryLine& aLine, const std::vector<TFoundSensor>& aSensors) {
    const std::string portLevel = MqttPortLevel(aLine.fPortName);
    const std::string status = aLine.fTopic + "/" + portLevel + "/status";
    std::vector<TMqttMessage> messages;
    for (const TFoundSensor& sensor : aSensors) {
        const std::string id = DiscoveryDeviceId(aLine, sensor);
        const std::string readings = aLine.fTopic + "/" + portLevel + "/" + std::to_string(sensor.fAddress);
        // Repeated in every config of the sensor: the shared identifier is what groups the
        // entities into one device.
        const std::string device =
            "\"device\":{\"identifiers\":[" + JsonString(id) + "]," +
            Field("name", sensor.fDeviceName + " #" + std::to_string(sensor.fAddress) + " (" + portLevel + ")") + "," +
            Field("model", sensor.fDeviceName) + "}";
        // These words must match what the publisher sends to the status topic, its last will
        // included.
        const std::string availability = Field("availability_topic", status) + "," +
                                         Field("payload_available", "online") + "," +
                                         Field("payload_not_available", "offline");
        for (const TQuantity& quantity : kQuantities) {
            const std::string unit = quantity.fTemperature ? "°C" : aLine.fArcSeconds ? "arcsec" : "°";
            std::string config = "{" + Field("name", quantity.fName) + "," +
                                 Field("unique_id", id + "_" + quantity.fKey) + "," + Field("state_topic", readings) +
                                 "," + Field("value_template", "{{ value_json." + std::string(quantity.fKey) + " }}") +
                                 "," + Field("unit_of_measurement", unit) + "," + Field("state_class", "measurement") +
                                 ",";
            // Angles go without a device class; their unit alone describes them.
            if (quantity.fTemperature) config += Field("device_class", "temperature") + ",";
            config += availability + "," + device + "}";
            messages.push_back(
                {aLine.fDiscoveryPrefix + "/sensor/" + id + "/" + quantity.fKey + "/config", std::move(config), true});
        }
        std::string alarm;
        if (aLine.fAlarm) {
            alarm = "{" + Field("name", "Alarm") + "," + Field("unique_id", id + "_alarm") + "," +
                    Field("state_topic", readings + "/alarm") + "," + Field("payload_on", "ON") + "," +
                    Field("payload_off", "OFF") + "," + Field("device_class", "problem") + "," + availability + "," +
                    device + "}";
        }
        // Pushed with or without limits, so each sensor gives five messages: two sensors make ten.
        messages.push_back({aLine.fDiscoveryPrefix + "/binary_sensor/" + id + "/alarm/config", std::move(alarm), true});
    }
    return messages;
}
