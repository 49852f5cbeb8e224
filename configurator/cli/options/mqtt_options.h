// read --mqtt: where the readings are published, checked as every other
// option is (cli_options.cpp hands these options here), and the names the
// broker sees. Plain C++ without the MQTT library, so that a build without
// it (the Windows one) still parses them and says that --mqtt is not built
// in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

inline constexpr std::uint16_t kMqttDefaultPort = 1883;
inline constexpr std::uint16_t kMqttsDefaultPort = 8883;
inline constexpr const char* kMqttDefaultTopic = "tarvel";
// Where Home Assistant looks for announcements, and says that it is back.
inline constexpr const char* kMqttDefaultDiscoveryPrefix = "homeassistant";
// Readings kept while the broker is away: a day of one sensor read every
// second, or an hour and a half of a line of twenty.
inline constexpr std::uint32_t kMqttDefaultQueue = 100000;
inline constexpr std::uint32_t kMqttMinQueue = 10;
inline constexpr std::uint32_t kMqttMaxQueue = 10000000;
// Where mqtts:// finds the CA certificates without --mqtt-cafile.
inline constexpr const char* kMqttSystemCaFolder = "/etc/ssl/certs";
// The environment variables of the broker's user name and password.
inline constexpr const char* kMqttUserVariable = "TARVEL_MQTT_USERNAME";
inline constexpr const char* kMqttPasswordVariable = "TARVEL_MQTT_PASSWORD";

struct TMqttOptions {
    bool fEnabled = false;  // --mqtt given
    bool fTls = false;      // mqtts://
    std::string fHost;
    std::uint16_t fPort = 0;
    std::string fTopic = kMqttDefaultTopic;
    int fQos = 1;
    std::string fClientId;  // empty: DefaultMqttClientId
    std::uint32_t fQueue = kMqttDefaultQueue;
    std::string fCredentials;  // --mqtt-credentials; empty: the environment
    std::string fCaFile;       // --mqtt-cafile; empty: kMqttSystemCaFolder
    // --mqtt-discovery: the sensors announced to Home Assistant under this
    // prefix; empty: not announced.
    std::string fDiscoveryPrefix;
};

// --mqtt, --topic, --qos, --client-id and the --mqtt-... options
// (--mqtt-discovery among them).
bool IsMqttOption(std::string_view aName);
// Stores one of them into aOptions; throws TUsageError (of read). A URL
// that carries a user or a password is refused without repeating it.
void TakeMqttOption(TMqttOptions& aOptions, std::string_view aName, std::string_view aValue);
// Once every option is read: the companions of --mqtt need it (and
// --mqtt-cafile an mqtts:// URL), and --mqtt needs a build with MQTT.
// aGiven tells whether an option was on the command line.
void CheckMqttOptions(const TMqttOptions& aOptions, const std::function<bool(std::string_view)>& aGiven);

// "mqtt://HOST:PORT" (or mqtts://), as logs and notes name the broker.
std::string MqttBrokerText(const TMqttOptions& aOptions);
// The topic level of a serial port: its path without "/dev/", each '/' a
// '-' ("/dev/ttyUSB0" -> "ttyUSB0", "/dev/pts/3" -> "pts-3"), the MQTT
// wildcards '+' and '#' and control characters as '_'; "COM3" as it is.
std::string MqttPortLevel(std::string_view aPort);
// "tarvel-HOST-LEVEL": one client per line and machine, as the broker
// lets only one client of a name be connected at a time.
std::string DefaultMqttClientId(std::string_view aHostName, std::string_view aPortLevel);

// Whether this build publishes to MQTT (libmosquitto was found).
bool MqttBuiltIn();
