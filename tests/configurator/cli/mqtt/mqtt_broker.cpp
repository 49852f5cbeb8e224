#include "mqtt_broker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>

extern char** environ;

namespace {

const char* const kBroker = "/usr/sbin/mosquitto";
// Generous: the machine running the tests may be busy.
constexpr std::chrono::seconds kBrokerStart{30};

using TClock = std::chrono::steady_clock;

// Two different ports of 127.0.0.1 that nobody listens on now (the system
// picks them; both are held until both are known).
std::pair<std::uint16_t, std::uint16_t> FreePorts() {
    int fds[2] = {-1, -1};
    std::uint16_t ports[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        fds[i] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fds[i] < 0 || ::bind(fds[i], reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fds[i], reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("no free port");
        ports[i] = ntohs(address.sin_port);
    }
    ::close(fds[0]);
    ::close(fds[1]);
    return {ports[0], ports[1]};
}

bool Accepts(std::uint16_t aPort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(aPort);
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

std::string Replaced(std::string aText, const std::string& aWhat, const std::string& aWith) {
    for (std::size_t at = aText.find(aWhat); at != std::string::npos; at = aText.find(aWhat, at + aWith.size()))
        aText.replace(at, aWhat.size(), aWith);
    return aText;
}

}  // namespace

TMqttBroker::TMqttBroker(const std::vector<std::string>& aSettings, const std::vector<std::string>& aListenerSettings) {
    char folder[] = "/tmp/tarvel-broker.XXXXXX";
    if (::mkdtemp(folder) == nullptr) throw std::runtime_error("mkdtemp");
    fFolder = folder;
    std::tie(fPort, fPort2) = FreePorts();
    std::ofstream config(fFolder + "/mosquitto.conf");
    config << "listener " << fPort << " 127.0.0.1\n";
    for (const std::string& line : aListenerSettings) config << line << "\n";
    config << "persistence true\n"
           << "persistence_location " << fFolder << "/\n"
           << "log_type all\n";
    // As root it would switch to the user "mosquitto", who may not read our folder.
    if (::getuid() == 0) config << "user root\n";
    bool anonymous = true;
    for (const std::string& line : aSettings) {
        const std::string filled = Replaced(Replaced(line, "%FOLDER%", fFolder), "%PORT2%", std::to_string(fPort2));
        config << filled << "\n";
        anonymous = anonymous && filled.rfind("allow_anonymous", 0) != 0;
    }
    if (anonymous) config << "allow_anonymous true\n";
}

TMqttBroker::~TMqttBroker() {
    Stop();
    std::error_code error;
    std::filesystem::remove_all(fFolder, error);
}

void TMqttBroker::Start() {
    if (fPid > 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = fFolder + "/broker.log";
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const std::string config = fFolder + "/mosquitto.conf";
    char* argv[] = {const_cast<char*>(kBroker), const_cast<char*>("-c"), const_cast<char*>(config.c_str()), nullptr};
    const int error = ::posix_spawn(&fPid, kBroker, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        fPid = -1;
        throw std::runtime_error(std::string("cannot start ") + kBroker + " (scripts/deps.sh installs mosquitto)");
    }
    const auto deadline = TClock::now() + kBrokerStart;
    while (!Accepts(fPort)) {
        int status = 0;
        if (::waitpid(fPid, &status, WNOHANG) == fPid) {
            fPid = -1;
            throw std::runtime_error("the broker ended at its start:\n" + Log());
        }
        if (TClock::now() >= deadline) throw std::runtime_error("the broker takes no connections:\n" + Log());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void TMqttBroker::Stop() {
    if (fPid <= 0) return;
    ::kill(fPid, SIGTERM);
    ::waitpid(fPid, nullptr, 0);
    fPid = -1;
}

std::string TMqttBroker::Log() const {
    std::ifstream file(fFolder + "/broker.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// --- The subscriber ---------------------------------------------------------------

TMqttSubscriber::TMqttSubscriber(const TSetup& aSetup) : fSetup(aSetup) {
    mosquitto_lib_init();
    const bool durable = !fSetup.fClientId.empty();
    fClient = mosquitto_new(durable ? fSetup.fClientId.c_str() : nullptr, !durable, this);
    if (fClient == nullptr) throw std::runtime_error("mosquitto_new");
    mosquitto_int_option(fClient, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    if (!fSetup.fUser.empty()) mosquitto_username_pw_set(fClient, fSetup.fUser.c_str(), fSetup.fPassword.c_str());
    mosquitto_connect_callback_set(fClient, &TMqttSubscriber::OnConnect);
    mosquitto_subscribe_callback_set(fClient, &TMqttSubscriber::OnSubscribe);
    mosquitto_message_callback_set(fClient, &TMqttSubscriber::OnMessage);
    mosquitto_publish_callback_set(fClient, &TMqttSubscriber::OnPublish);
    mosquitto_reconnect_delay_set(fClient, 1, 1, false);
    if (mosquitto_connect(fClient, "127.0.0.1", fSetup.fPort, 30) != MOSQ_ERR_SUCCESS ||
        mosquitto_loop_start(fClient) != MOSQ_ERR_SUCCESS) {
        mosquitto_destroy(fClient);
        throw std::runtime_error("the subscriber cannot connect");
    }
    std::unique_lock<std::mutex> guard(fLock);
    if (!fChanged.wait_for(guard, std::chrono::seconds(60), [this] { return fSubscribed; }))
        throw std::runtime_error("the subscriber was not subscribed");
}

TMqttSubscriber::~TMqttSubscriber() {
    mosquitto_disconnect(fClient);
    mosquitto_loop_stop(fClient, false);
    mosquitto_destroy(fClient);
    mosquitto_lib_cleanup();
}

void TMqttSubscriber::OnConnect(mosquitto* aClient, void* aSelf, int aCode) {
    auto* self = static_cast<TMqttSubscriber*>(aSelf);
    // A durable subscription outlives the connection; subscribing again
    // would have the broker send its retained messages once more.
    bool subscribed = false;
    {
        std::lock_guard<std::mutex> guard(self->fLock);
        subscribed = self->fSubscribed;
    }
    if (aCode == 0 && !(subscribed && !self->fSetup.fClientId.empty()))
        mosquitto_subscribe(aClient, nullptr, self->fSetup.fFilter.c_str(), 1);
}

void TMqttSubscriber::OnSubscribe(mosquitto*, void* aSelf, int, int, const int*) {
    auto* self = static_cast<TMqttSubscriber*>(aSelf);
    {
        std::lock_guard<std::mutex> guard(self->fLock);
        self->fSubscribed = true;
    }
    self->fChanged.notify_all();
}

void TMqttSubscriber::OnMessage(mosquitto*, void* aSelf, const mosquitto_message* aMessage) {
    auto* self = static_cast<TMqttSubscriber*>(aSelf);
    {
        std::lock_guard<std::mutex> guard(self->fLock);
        self->fReceived.push_back(
            {aMessage->topic,
             std::string(static_cast<const char*>(aMessage->payload), static_cast<std::size_t>(aMessage->payloadlen)),
             aMessage->retain});
    }
    self->fChanged.notify_all();
}

void TMqttSubscriber::OnPublish(mosquitto*, void* aSelf, int aId) {
    auto* self = static_cast<TMqttSubscriber*>(aSelf);
    {
        std::lock_guard<std::mutex> guard(self->fLock);
        self->fPublished.push_back(aId);
    }
    self->fChanged.notify_all();
}

void TMqttSubscriber::Publish(const std::string& aTopic, const std::string& aPayload) {
    int id = 0;
    std::unique_lock<std::mutex> guard(fLock);
    if (mosquitto_publish(fClient, &id, aTopic.c_str(), static_cast<int>(aPayload.size()), aPayload.data(), 1, false) !=
        MOSQ_ERR_SUCCESS)
        throw std::runtime_error("the test's client cannot publish");
    if (!fChanged.wait_for(guard, std::chrono::seconds(60),
                           [&] { return std::find(fPublished.begin(), fPublished.end(), id) != fPublished.end(); }))
        throw std::runtime_error("the broker did not confirm the test's message");
}

bool TMqttSubscriber::Await(const std::function<bool(const std::vector<TMqttReceived>&)>& aDone,
                            std::chrono::milliseconds aTimeout) {
    std::unique_lock<std::mutex> guard(fLock);
    return fChanged.wait_for(guard, aTimeout, [&] { return aDone(fReceived); });
}

std::vector<TMqttReceived> TMqttSubscriber::Received() {
    std::lock_guard<std::mutex> guard(fLock);
    return fReceived;
}

std::vector<std::string> PayloadsOn(const std::vector<TMqttReceived>& aMessages, const std::string& aTopic) {
    std::vector<std::string> payloads;
    for (const TMqttReceived& message : aMessages)
        if (message.fTopic == aTopic) payloads.push_back(message.fPayload);
    return payloads;
}
