// read --mqtt without a broker: the options as given and as refused, the
// topic level of a port, and the bounded queue of readings on their way.
#include <gtest/gtest.h>

#include <initializer_list>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "cli_options.h"
#include "mqtt_discovery.h"
#include "mqtt_options.h"
#include "mqtt_queue.h"

namespace {

TCliOptions ParseRead(std::initializer_list<std::string_view> aMore, std::string_view aCommand = "read") {
    std::vector<std::string_view> args{aCommand, "--port", "/dev/ttyUSB0"};
    if (aCommand == "read") args.insert(args.end(), {"--address", "1"});
    args.insert(args.end(), aMore);
    return ParseCliArguments(args);
}

TEST(MqttOptions, TheBrokerItsTopicAndCompanionsAreTakenWithTheirDefaults) {
    const TCliOptions none = ParseRead({});
    EXPECT_FALSE(none.fMqtt.fEnabled);

    const TMqttOptions plain = ParseRead({"--mqtt", "mqtt://broker.site"}).fMqtt;
    EXPECT_TRUE(plain.fEnabled);
    EXPECT_FALSE(plain.fTls);
    EXPECT_EQ(plain.fHost, "broker.site");
    EXPECT_EQ(plain.fPort, 1883);
    EXPECT_EQ(plain.fTopic, "tarvel");
    EXPECT_EQ(plain.fQos, 1);
    EXPECT_EQ(plain.fQueue, 100000u);
    EXPECT_EQ(MqttBrokerText(plain), "mqtt://broker.site:1883");

    const TMqttOptions every =
        ParseRead({"--mqtt=MQTTS://[::1]:9883/", "--topic", "plant 7/tilt", "--qos", "0", "--client-id", "line-a",
                   "--mqtt-queue", "10", "--mqtt-credentials", "/etc/tarvel/mqtt", "--mqtt-cafile", "/etc/ca.pem"})
            .fMqtt;
    EXPECT_TRUE(every.fTls);
    EXPECT_EQ(every.fHost, "::1");
    EXPECT_EQ(every.fPort, 9883);
    EXPECT_EQ(MqttBrokerText(every), "mqtts://[::1]:9883");
    EXPECT_EQ(every.fTopic, "plant 7/tilt");
    EXPECT_EQ(every.fQos, 0);
    EXPECT_EQ(every.fClientId, "line-a");
    EXPECT_EQ(every.fQueue, 10u);
    EXPECT_EQ(every.fCredentials, "/etc/tarvel/mqtt");
    EXPECT_EQ(every.fCaFile, "/etc/ca.pem");
    EXPECT_EQ(ParseRead({"--mqtt", "mqtts://10.0.0.5"}).fMqtt.fPort, 8883);
}

TEST(MqttOptions, WrongOnesAreRefusedAsUsageAndAPasswordIsNeverRepeated) {
    struct TCase {
        std::vector<std::string_view> fArgs;
        std::string fReason;
    };
    const TCase cases[] = {
        {{"--mqtt", "tcp://broker"}, "--mqtt: 'tcp://broker' is not mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"},
        {{"--mqtt", "mqtt://"}, "--mqtt: 'mqtt://' names no host"},
        {{"--mqtt", "mqtt://broker:0"}, "--mqtt: 'mqtt://broker:0': the port is a number 1 ... 65535"},
        {{"--mqtt", "mqtt://broker:65536"}, "the port is a number 1 ... 65535"},
        {{"--mqtt", "mqtt://broker/tilt"}, "names no host"},
        {{"--mqtt", "mqtt://[::1"}, "names no host"},
        {{"--mqtt", "mqtt://op:hunter2@broker"}, "--mqtt: a user name or password does not go into the URL"},
        {{"--mqtt", "ftp://op:hunter2@broker"}, "--mqtt: not mqtt://HOST[:PORT]"},
        {{"--mqtt", "mqtt://b", "--topic", "a/+/b"}, "--topic: 'a/+/b' holds an MQTT wildcard"},
        {{"--mqtt", "mqtt://b", "--topic", "a/#"}, "--topic: 'a/#' holds an MQTT wildcard"},
        {{"--mqtt", "mqtt://b", "--topic", "$SYS/tilt"}, "starts with $"},
        {{"--mqtt", "mqtt://b", "--topic", ""}, "--topic: the prefix is empty"},
        {{"--mqtt", "mqtt://b", "--topic", "a\nb"}, "control character"},
        {{"--mqtt", "mqtt://b", "--topic", "\xC3("}, "no UTF-8"},
        {{"--mqtt", "mqtt://b", "--qos", "2"}, "--qos: '2' is not one of 0, 1"},
        {{"--mqtt", "mqtt://b", "--mqtt-queue", "9"}, "--mqtt-queue: 9 is out of range 10 ... 10000000"},
        {{"--mqtt", "mqtt://b", "--mqtt-queue", "1e5"}, "--mqtt-queue: '1e5' is not a whole number"},
        {{"--mqtt", "mqtt://b", "--client-id", ""}, "--client-id: the identifier is empty"},
        {{"--topic", "plant"}, "--topic needs --mqtt"},
        {{"--mqtt-queue", "50"}, "--mqtt-queue needs --mqtt"},
        {{"--mqtt", "mqtt://b", "--mqtt-cafile", "/ca.pem"}, "--mqtt-cafile needs an mqtts:// URL"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.fArgs));
        std::vector<std::string_view> args{"read", "--port", "/dev/ttyUSB0", "--address", "1"};
        args.insert(args.end(), c.fArgs.begin(), c.fArgs.end());
        try {
            ParseCliArguments(args);
            ADD_FAILURE() << "taken";
        } catch (const TUsageError& error) {
            EXPECT_EQ(error.Command(), ccRead);
            EXPECT_NE(std::string(error.what()).find(c.fReason), std::string::npos) << error.what();
            EXPECT_EQ(std::string(error.what()).find("hunter2"), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(ParseRead({"--mqtt", "mqtt://b"}, "scan"), TUsageError);
}

TEST(MqttOptions, APortsTopicLevelIsItsNameWithoutSlashesOrWildcards) {
    const std::pair<std::string_view, std::string> cases[] = {
        {"/dev/ttyUSB0", "ttyUSB0"},
        {"/dev/pts/3", "pts-3"},
        {"/dev/serial/by-id/usb-FTDI_A+B#1-if00", "serial-by-id-usb-FTDI_A_B_1-if00"},
        {"/tmp/tarvel-line", "tmp-tarvel-line"},
        {"COM3", "COM3"},
        {"\\\\.\\COM12", "COM12"},
        {"/dev/", "port"},
    };
    for (const auto& [port, level] : cases) EXPECT_EQ(MqttPortLevel(port), level) << port;
    EXPECT_EQ(DefaultMqttClientId("gauge-pc", "ttyUSB0"), "tarvel-gauge-pc-ttyUSB0");
}

// Home Assistant takes [A-Za-z0-9_-] alone in the ids of its topics.
TEST(MqttDiscovery, IdsOfPortsAndFamiliesKeepLettersDigitsUnderscoresAndHyphensAlone) {
    const std::pair<std::string_view, std::string> cases[] = {
        {"ttyUSB0", "ttyUSB0"},
        {"serial-by-id-usb-FTDI_FT232R.USB:UART-if00", "serial-by-id-usb-FTDI_FT232R_USB_UART-if00"},
        {"  a .. b  ", "a_b"},
        {"COM3", "COM3"},
    };
    for (const auto& [text, id] : cases) EXPECT_EQ(DiscoveryId(text), id) << text;
    EXPECT_EQ(DiscoveryDeviceId({.fPortName = "/dev/ttyUSB0"}, {.fAddress = 17, .fDeviceName = "Tilt 2000"}),
              "tarvel_ttyUSB0_Tilt_2000_17");

    // Names in another script keep what ASCII they have, and stay apart by a hash.
    const std::string rt40 = DiscoveryId("Инклинометр цифровой ВЕКТ РТ40");
    const std::string zlt = DiscoveryId("Инклинометр цифровой ВЕКТ. ЗЛТ");
    const std::regex idForm("[A-Za-z0-9_-]+");
    EXPECT_TRUE(std::regex_match(rt40, idForm)) << rt40;
    EXPECT_TRUE(std::regex_match(zlt, idForm)) << zlt;
    EXPECT_TRUE(rt40.starts_with("40_")) << rt40;
    EXPECT_NE(rt40, zlt);
    EXPECT_NE(DiscoveryId("Датчик"), DiscoveryId("Датчик 2"));
    EXPECT_EQ(DiscoveryId("Датчик"), DiscoveryId("Датчик")) << "the same each run";
}

std::vector<std::string> Drain(TMqttQueue& aQueue, int aFirstId) {
    std::vector<std::string> handed;
    while (const TMqttMessage* next = aQueue.Next()) {
        handed.push_back(next->fPayload);
        aQueue.Handed(aFirstId++);
    }
    return handed;
}

TEST(MqttQueue, PastItsBoundTheOldestWaitingReadingGoesAndWhatWasHandedComesBackInOrder) {
    TMqttQueue queue(10);
    EXPECT_EQ(queue.InFlightLimit(), 5u);
    for (int i = 1; i <= 12; ++i) queue.Push({"t", std::to_string(i)});
    EXPECT_EQ(queue.Size(), 10u);
    EXPECT_EQ(queue.TakeDropped(), 2u);
    EXPECT_EQ(queue.TakeDropped(), 0u);

    // Five in flight at most; confirmations free their places.
    EXPECT_EQ(Drain(queue, 100), (std::vector<std::string>{"3", "4", "5", "6", "7"}));
    EXPECT_TRUE(queue.Done(101));
    EXPECT_FALSE(queue.Done(101));
    EXPECT_FALSE(queue.Done(7));
    EXPECT_EQ(Drain(queue, 200), (std::vector<std::string>{"8"}));

    // Full again: the oldest waiting one goes, never one in flight.
    queue.Push({"t", "13"});
    queue.Push({"t", "14"});
    EXPECT_EQ(queue.TakeDropped(), 1u);
    EXPECT_EQ(queue.DroppedInAll(), 3u);
    EXPECT_EQ(queue.Size(), 10u);

    // The link lost: what was handed goes first again, in its order.
    queue.TakeBack();
    EXPECT_EQ(queue.InFlight(), 0u);
    EXPECT_EQ(Drain(queue, 300), (std::vector<std::string>{"3", "5", "6", "7", "8"}));
    for (int id = 300; id < 305; ++id) EXPECT_TRUE(queue.Done(id));
    // One the client refuses outright is dropped, and counted.
    queue.Discard();
    EXPECT_EQ(queue.DroppedInAll(), 4u);
    EXPECT_EQ(Drain(queue, 400), (std::vector<std::string>{"11", "12", "13", "14"}));
}

}  // namespace
