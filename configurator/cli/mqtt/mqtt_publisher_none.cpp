// A build without libmosquitto: --mqtt is refused as usage (MqttBuiltIn),
// so no publisher is ever made; these only keep the session linking.
#include "mqtt_publisher.h"

bool MqttBuiltIn() { return false; }

struct TMqttPublisher::TImpl {};

TMqttPublisher::TMqttPublisher(const TMqttOptions&, const std::string&, TMqttReport) {
    throw TMqttSetupError("this tarvel-cli was built without MQTT");
}

TMqttPublisher::~TMqttPublisher() = default;

void TMqttPublisher::Publish(const std::string&, const TPollReading&, bool, const std::optional<std::string>&) {}

void TMqttPublisher::Announce(const TFoundSensors&, bool, bool) {}

bool TMqttPublisher::Refused() const { return false; }

std::uint64_t TMqttPublisher::Finish() { return 0; }
