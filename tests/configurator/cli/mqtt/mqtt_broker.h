// Debian's mosquitto broker as a child process of the test on a free port of
// 127.0.0.1, with a configuration, its log and its saved state in a
// temporary folder of its own (never the system's broker on 1883), and a
// subscriber in the test process that records what the broker delivers.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;

class TMqttBroker {
public:
    // aSettings: lines for the configuration after the defaults: a plain
    // listener on Port() that lets anyone in, and the state saved to the
    // folder on a stop (so that a durable subscriber outlives a restart).
    // "%FOLDER%" in a line is replaced by Folder(), "%PORT2%" by Port2(), a
    // second free port.
    explicit TMqttBroker(const std::vector<std::string>& aSettings = {},
                         const std::vector<std::string>& aListenerSettings = {});
    // Stops the broker and removes its folder.
    ~TMqttBroker();
    TMqttBroker(const TMqttBroker&) = delete;
    TMqttBroker& operator=(const TMqttBroker&) = delete;

    // Starts it and waits until it takes connections (throws if it does not).
    void Start();
    // SIGTERM, and waits until it is gone (it saves its state first).
    void Stop();

    std::uint16_t Port() const { return fPort; }
    std::uint16_t Port2() const { return fPort2; }
    const std::string& Folder() const { return fFolder; }
    std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(fPort); }
    // What the broker has logged.
    std::string Log() const;

private:
    std::string fFolder;
    std::uint16_t fPort = 0;
    std::uint16_t fPort2 = 0;
    pid_t fPid = -1;
};

struct TMqttReceived {
    std::string fTopic;
    std::string fPayload;
    bool fRetained = false;
};

// A client of the broker subscribed at QoS 1 to aFilter before the
// constructor returns. A durable one (a fixed identifier, no clean session)
// gets, on reconnecting, what was published meanwhile; it reconnects by itself.
class TMqttSubscriber {
public:
    struct TSetup {
        std::uint16_t fPort = 0;
        std::string fFilter;
        std::string fClientId{};  // empty: the library's own, clean session
        std::string fUser{};
        std::string fPassword{};
    };
    explicit TMqttSubscriber(const TSetup& aSetup);
    ~TMqttSubscriber();
    TMqttSubscriber(const TMqttSubscriber&) = delete;
    TMqttSubscriber& operator=(const TMqttSubscriber&) = delete;

    // Waits until aDone holds for what was received; false after aTimeout.
    bool Await(const std::function<bool(const std::vector<TMqttReceived>&)>& aDone,
               std::chrono::milliseconds aTimeout = std::chrono::milliseconds(60000));
    std::vector<TMqttReceived> Received();
    // Publishes aPayload to aTopic (QoS 1, not retained) and waits until the
    // broker has it.
    void Publish(const std::string& aTopic, const std::string& aPayload);

private:
    static void OnConnect(mosquitto*, void* aSelf, int aCode);
    static void OnSubscribe(mosquitto*, void* aSelf, int, int, const int*);
    static void OnMessage(mosquitto*, void* aSelf, const struct mosquitto_message* aMessage);
    static void OnPublish(mosquitto*, void* aSelf, int aId);

    TSetup fSetup;
    mosquitto* fClient = nullptr;
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fSubscribed = false;
    std::vector<int> fPublished;  // the ids the broker confirmed
    std::vector<TMqttReceived> fReceived;
};

// The payloads of aMessages on aTopic, in the order received.
std::vector<std::string> PayloadsOn(const std::vector<TMqttReceived>& aMessages, const std::string& aTopic);
