// The publisher on libmosquitto. A thread of ours runs the client's network
// loop (mosquitto_loop) and its reconnects with a growing pause; libmosquitto's
// own loop thread gives up for good on errors it deems fatal (a TLS
// handshake that fails, a host name that does not resolve), which a broker
// that is restarting or a network that is down can give for a while.
//
// Locks: fLock guards the queue and the link's state. The line's thread
// takes it in Publish (and hands readings to the client under it, so that a
// confirmation, which the client's callbacks take fLock for, always finds
// its reading recorded); the callbacks run on our thread. Words for the
// report are collected under fLock and given to the sinks outside it.
#include "mqtt_publisher.h"

#include <fcntl.h>
#include <mosquitto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "cli_alarms.h"
#include "cli_text.h"
#include "mqtt_discovery.h"
#include "mqtt_queue.h"
#include "reading_recorder.h"
#include "record_writer.h"

namespace mm = mqtt_messages;

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kKeepAliveS = 30;
// How long the client's thread waits on the socket at most, so that it
// notices the end of the run.
constexpr int kLoopTimeoutMs = 200;
// The pause before a new attempt to connect doubles from the first to the longest.
constexpr std::chrono::seconds kFirstRetry{1};
constexpr std::chrono::seconds kLongestRetry{30};
// At the end of the run: how long the broker is given to take the readings
// left, then to confirm "offline" and the disconnect.
constexpr std::chrono::seconds kDrainTimeout{10};
constexpr std::chrono::seconds kGoodbyeTimeout{5};
constexpr int kStatusQos = 1;
constexpr const char* kOnline = "online";
constexpr const char* kOffline = "offline";
// Home Assistant's word for its birth, and the alarm topic's words.
constexpr const char* kDiscoveryOnline = "online";
constexpr const char* kAlarmOn = "ON";
constexpr const char* kAlarmOff = "OFF";
// The client's window for unconfirmed messages: the readings' and the status's.
constexpr int kClientInFlight = static_cast<int>(TMqttQueue::kMaxInFlight) + 4;

struct TCredentials {
    std::string fUser;
    std::string fPassword;
    bool fHasPassword = false;
    std::string fSource;  // where they came from, for a refusal's note
};

std::string SystemError(int aErrno) { return std::strerror(aErrno); }

// User on the first line, password on the second, like a netrc kept to
// its owner: a file that others may read is refused, as ssh refuses such a key.
TCredentials CredentialsFromFile(const std::string& aPath) {
    const int fd = ::open(aPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw TMqttSetupError("cannot read the credentials file " + aPath + ": " + SystemError(errno));
    struct stat status {};
    std::string text;
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    const bool private_ = ok && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    if (ok && private_) {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536)
            text.append(buffer, static_cast<std::size_t>(got));
        ok = got == 0;
    }
    const int error = errno;
    ::close(fd);
    if (ok && !private_) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        throw TMqttSetupError("the credentials file " + aPath + " may be read by other users (mode " + mode +
                              "): it must be its owner's alone (chmod 600 " + aPath + ")");
    }
    if (!ok && !S_ISREG(status.st_mode)) throw TMqttSetupError("the credentials file " + aPath + " is no regular file");
    if (!ok) throw TMqttSetupError("cannot read the credentials file " + aPath + ": " + SystemError(error));

    TCredentials credentials;
    credentials.fSource = "the credentials file " + aPath;
    std::size_t lineEnd = text.find('\n');
    credentials.fUser = text.substr(0, lineEnd);
    if (lineEnd != std::string::npos) {
        const std::size_t passwordEnd = text.find('\n', lineEnd + 1);
        credentials.fPassword =
            text.substr(lineEnd + 1, passwordEnd == std::string::npos ? passwordEnd : passwordEnd - lineEnd - 1);
        credentials.fHasPassword = passwordEnd != std::string::npos || !credentials.fPassword.empty();
    }
    // A file written on Windows.
    for (std::string* line : {&credentials.fUser, &credentials.fPassword})
        if (line->ends_with('\r')) line->pop_back();
    if (credentials.fUser.empty())
        throw TMqttSetupError("the credentials file " + aPath + " has no user name on its first line");
    return credentials;
}

TCredentials ReadCredentials(const TMqttOptions& aOptions) {
    if (!aOptions.fCredentials.empty()) return CredentialsFromFile(aOptions.fCredentials);
    TCredentials credentials;
    const char* const user = std::getenv(kMqttUserVariable);
    const char* const password = std::getenv(kMqttPasswordVariable);
    if (user != nullptr && *user != '\0') {
        credentials.fUser = user;
        credentials.fSource = std::string(kMqttUserVariable) + " and " + kMqttPasswordVariable;
        credentials.fHasPassword = password != nullptr;
        if (password != nullptr) credentials.fPassword = password;
    } else if (password != nullptr && *password != '\0') {
        throw TMqttSetupError(std::string(kMqttPasswordVariable) + " is set but " + kMqttUserVariable +
                              " is not: MQTT sends a password only with a user name");
    }
    return credentials;
}

// "1 reading", "2 readings".
std::string Readings(std::uint64_t aCount) { return std::to_string(aCount) + (aCount == 1 ? " reading" : " readings"); }

std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// The broker's refusals (CONNACK of MQTT 3.1.1) that another try would meet again.
bool IsFinalRefusal(int aCode) { return aCode == 1 || aCode == 2 || aCode == 4 || aCode == 5; }

std::string RefusalText(int aCode) {
    switch (aCode) {
    case 1: return "it does not speak MQTT 3.1.1";
    case 2: return "it rejects the client identifier";
    case 3: return "it is unavailable";
    case 4: return "bad user name or password";
    case 5: return "not authorised";
    default: return "refusal code " + std::to_string(aCode);
    }
}

}  // namespace

bool MqttBuiltIn() { return true; }

struct TMqttPublisher::TImpl {
    TImpl(const TMqttOptions& aOptions, const std::string& aPortName, TMqttReport aReport);
    ~TImpl();

    void Run();
    void Publish(TMqttMessage aMessage);
    std::uint64_t Finish();

    // Under fLock.
    void TopUp();
    // The announcements, when there are any and the client is connected.
    void SendAnnouncements();
    void LinkDown(const std::string& aReason);
    void Say(const std::string& aLine) { fSaid.emplace_back(true, aLine); }
    const char* Text(const char* aRussian) const { return LineText(aRussian, fReport.fLanguage); }
    void Note(const std::string& aText) { fSaid.emplace_back(false, aText); }
    // Why a connection failed or was lost.
    std::string FailureText(int aCode, int aErrno);
    // Without fLock: what was said goes to the sinks.
    void Flush();

    static void OnConnect(mosquitto*, void* aSelf, int aCode);
    static void OnDisconnect(mosquitto*, void* aSelf, int aCode);
    static void OnPublish(mosquitto*, void* aSelf, int aId);
    static void OnLog(mosquitto*, void* aSelf, int aLevel, const char* aText);
    static void OnMessage(mosquitto*, void* aSelf, const mosquitto_message* aMessage);

    TMqttOptions fOptions;
    TMqttReport fReport;
    std::string fBroker;
    std::string fPortName;
    std::string fTopicStart;  // PREFIX/PORT/
    std::string fStatusTopic;
    TRecordWriter fJson{ofJson, ReadingColumns()};
    TRecordWriter fAlarmJson{ofJson, ReadColumns(0, true)};  // with limits
    // Whether each address's alarm topic says ON, since its first reading
    // (the line's thread alone).
    std::map<std::uint8_t, bool> fAlarmOn;
    std::string fDiscoveryStatus;  // --mqtt-discovery: Home Assistant's status topic
    TCredentials fCredentials;
    mosquitto* fClient = nullptr;
    std::thread fThread;
    std::atomic<bool> fRefused{false};
    std::uint64_t fLost = 0;
    bool fFinished = false;

    std::mutex fLock;
    std::condition_variable fChanged;
    TMqttQueue fQueue;
    bool fConnected = false;
    bool fOutageTold = false;     // the present outage was logged
    bool fHandOffFailed = false;  // a refused hand-off was noted
    bool fStopping = false;       // no more attempts to connect
    bool fQuit = false;           // the thread ends
    std::chrono::seconds fRetry = kFirstRetry;
    int fOfflineId = -1;
    std::vector<TMqttMessage> fAnnouncements;  // --mqtt-discovery
    bool fOfflineConfirmed = false;
    std::vector<std::pair<bool, std::string>> fSaid;  // (a log line?, text)
    std::mutex fSinkLock;                             // one Flush at a time, so the words keep their order

    // The library's last error, for a note about a failed connection (its
    // log callback may run inside our calls, under fLock: a lock of its own).
    std::mutex fLibraryErrorLock;
    std::string fLibraryError;
};

TMqttPublisher::TImpl::TImpl(const TMqttOptions& aOptions, const std::string& aPortName, TMqttReport aReport)
    : fOptions(aOptions),
      fReport(std::move(aReport)),
      fBroker(MqttBrokerText(aOptions)),
      fPortName(aPortName),
      fQueue(aOptions.fQueue) {
    const std::string level = MqttPortLevel(aPortName);
    fTopicStart = fOptions.fTopic + "/" + level + "/";
    fStatusTopic = fTopicStart + "status";
    if (mosquitto_pub_topic_check2(fStatusTopic.c_str(), fStatusTopic.size()) != MOSQ_ERR_SUCCESS ||
        mosquitto_validate_utf8(fStatusTopic.c_str(), static_cast<int>(fStatusTopic.size())) != MOSQ_ERR_SUCCESS)
        throw TMqttSetupError("the port's name makes no MQTT topic: " + fStatusTopic);
    fCredentials = ReadCredentials(fOptions);
    if (fOptions.fTls && !fOptions.fCaFile.empty() && ::access(fOptions.fCaFile.c_str(), R_OK) != 0)
        throw TMqttSetupError("cannot read the CA file " + fOptions.fCaFile + ": " + SystemError(errno));

    mosquitto_lib_init();
    const std::string id = fOptions.fClientId.empty() ? DefaultMqttClientId(HostName(), level) : fOptions.fClientId;
    fClient = mosquitto_new(id.c_str(), true, this);
    if (fClient == nullptr) {
        mosquitto_lib_cleanup();
        throw TMqttSetupError("cannot make an MQTT client: " + SystemError(errno));
    }
    // Our thread runs the network loop: the client must lock for the line's thread.
    mosquitto_threaded_set(fClient, true);
    mosquitto_int_option(fClient, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_max_inflight_messages_set(fClient, kClientInFlight);
    mosquitto_connect_callback_set(fClient, &TImpl::OnConnect);
    mosquitto_disconnect_callback_set(fClient, &TImpl::OnDisconnect);
    mosquitto_publish_callback_set(fClient, &TImpl::OnPublish);
    mosquitto_log_callback_set(fClient, &TImpl::OnLog);
    if (!fOptions.fDiscoveryPrefix.empty()) {
        fDiscoveryStatus = DiscoveryStatusTopic(fOptions.fDiscoveryPrefix);
        mosquitto_message_callback_set(fClient, &TImpl::OnMessage);
    }
    int rc = mosquitto_will_set(fClient, fStatusTopic.c_str(), int(std::strlen(kOffline)), kOffline, kStatusQos, true);
    if (rc == MOSQ_ERR_SUCCESS && !fCredentials.fUser.empty()) {
        rc = mosquitto_username_pw_set(fClient, fCredentials.fUser.c_str(),
                                       fCredentials.fHasPassword ? fCredentials.fPassword.c_str() : nullptr);
    }
    // The client keeps its own copy; ours is of no further use.
    std::fill(fCredentials.fPassword.begin(), fCredentials.fPassword.end(), '\0');
    fCredentials.fPassword.clear();
    if (rc == MOSQ_ERR_SUCCESS && fOptions.fTls) {
        const bool ownCa = !fOptions.fCaFile.empty();
        rc = mosquitto_tls_set(fClient, ownCa ? fOptions.fCaFile.c_str() : nullptr,
                               ownCa ? nullptr : kMqttSystemCaFolder, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            mosquitto_destroy(fClient);
            mosquitto_lib_cleanup();
            throw TMqttSetupError("cannot use the CA certificates of " +
                                  (ownCa ? fOptions.fCaFile : std::string(kMqttSystemCaFolder)) + ": " +
                                  mosquitto_strerror(rc));
        }
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        mosquitto_destroy(fClient);
        mosquitto_lib_cleanup();
        throw TMqttSetupError(std::string("cannot set the MQTT client up: ") + mosquitto_strerror(rc));
    }
    fThread = std::thread([this] { Run(); });
}

TMqttPublisher::TImpl::~TImpl() {
    mosquitto_destroy(fClient);
    mosquitto_lib_cleanup();
}

void TMqttPublisher::TImpl::Run() {
    int rc = mosquitto_connect_async(fClient, fOptions.fHost.c_str(), fOptions.fPort, kKeepAliveS);
    int error = errno;
    for (;;) {
        if (rc == MOSQ_ERR_SUCCESS) {
            rc = mosquitto_loop(fClient, kLoopTimeoutMs, 1);
            error = errno;
        }
        Flush();
        std::unique_lock<std::mutex> guard(fLock);
        if (fQuit) break;
        if (rc == MOSQ_ERR_SUCCESS) continue;
        if (fStopping || fRefused) {
            // Nothing more to try: wait for the end of the run.
            fChanged.wait(guard, [this] { return fQuit; });
            break;
        }
        const std::string reason = FailureText(rc, error);
        LinkDown(reason);
        guard.unlock();
        Flush();
        guard.lock();
        if (fChanged.wait_for(guard, fRetry, [this] { return fStopping || fQuit; })) continue;
        fRetry = std::min(fRetry * 2, kLongestRetry);
        guard.unlock();
        rc = mosquitto_reconnect_async(fClient);
        error = errno;
    }
}

std::string TMqttPublisher::TImpl::FailureText(int aCode, int aErrno) {
    if (aCode == MOSQ_ERR_ERRNO) return SystemError(aErrno);
    if (aCode != MOSQ_ERR_TLS) {
        std::string text = mosquitto_strerror(aCode);  // "Lookup error."
        if (text.ends_with('.')) text.pop_back();
        return text;
    }
    std::lock_guard<std::mutex> guard(fLibraryErrorLock);
    return "TLS failed" + (fLibraryError.empty() ? std::string() : ": " + fLibraryError);
}

void TMqttPublisher::TImpl::LinkDown(const std::string& aReason) {
    if (fOutageTold) return;
    fOutageTold = true;
    Say(FormatLine(Text(mm::kUnavailable), {fBroker, static_cast<long long>(fOptions.fQueue)}));
    Note("no connection to the MQTT broker at " + fBroker + " (" + aReason +
         "); readings wait in the queue, tries go on");
}

void TMqttPublisher::TImpl::OnConnect(mosquitto*, void* aSelf, int aCode) {
    auto* self = static_cast<TImpl*>(aSelf);
    {
        std::lock_guard<std::mutex> guard(self->fLock);
        if (aCode != 0 && IsFinalRefusal(aCode)) {
            self->fRefused = true;
            self->Say(FormatLine(self->Text(mm::kRefused), {self->fBroker}));
            std::string hint;
            if (aCode == 4 || aCode == 5) {
                hint = self->fCredentials.fUser.empty()
                           ? " (no user name was given: set " + std::string(kMqttUserVariable) + " and " +
                                 kMqttPasswordVariable + ", or use --mqtt-credentials)"
                           : " (the user name and password are those of " + self->fCredentials.fSource + ")";
            }
            self->Note("the MQTT broker at " + self->fBroker + " refused the connection: " + RefusalText(aCode) + hint);
        } else if (aCode != 0) {
            self->LinkDown("it says it " + RefusalText(aCode));
        } else {
            self->fConnected = true;
            self->fOutageTold = false;
            self->fRetry = kFirstRetry;
            self->Say(FormatLine(self->Text(mm::kConnected), {self->fBroker}));
            if (const std::uint64_t dropped = self->fQueue.TakeDropped()) {
                self->Say(FormatLine(self->Text(mm::kDropped), {static_cast<long long>(dropped)}));
                self->Note("the MQTT queue was full: its oldest " + Readings(dropped) + " dropped");
            }
            mosquitto_publish(self->fClient, nullptr, self->fStatusTopic.c_str(), int(std::strlen(kOnline)), kOnline,
                              kStatusQos, true);
            // A clean session each time: Home Assistant's status is asked for anew.
            if (!self->fDiscoveryStatus.empty())
                mosquitto_subscribe(self->fClient, nullptr, self->fDiscoveryStatus.c_str(), kStatusQos);
            self->SendAnnouncements();
            self->TopUp();
        }
    }
    self->fChanged.notify_all();
}

void TMqttPublisher::TImpl::OnDisconnect(mosquitto*, void* aSelf, int) {
    auto* self = static_cast<TImpl*>(aSelf);
    {
        std::lock_guard<std::mutex> guard(self->fLock);
        self->fConnected = false;
        // QoS 1: the client keeps what is unconfirmed and sends it again
        // first after the reconnect. QoS 0: what it had not yet written is
        // dropped with the link; it is ours to send again.
        if (self->fOptions.fQos == 0) self->fQueue.TakeBack();
    }
    self->fChanged.notify_all();
}

void TMqttPublisher::TImpl::OnPublish(mosquitto*, void* aSelf, int aId) {
    auto* self = static_cast<TImpl*>(aSelf);
    {
        std::lock_guard<std::mutex> guard(self->fLock);
        if (aId == self->fOfflineId)
            self->fOfflineConfirmed = true;
        else if (self->fQueue.Done(aId))
            self->TopUp();
    }
    self->fChanged.notify_all();
}

void TMqttPublisher::TImpl::OnLog(mosquitto*, void* aSelf, int aLevel, const char* aText) {
    if (aLevel != MOSQ_LOG_ERR || aText == nullptr) return;
    auto* self = static_cast<TImpl*>(aSelf);
    std::lock_guard<std::mutex> guard(self->fLibraryErrorLock);
    self->fLibraryError = aText;
}

void TMqttPublisher::TImpl::OnMessage(mosquitto*, void* aSelf, const mosquitto_message* aMessage) {
    auto* self = static_cast<TImpl*>(aSelf);
    const std::string_view payload(static_cast<const char*>(aMessage->payload),
                                   aMessage->payload == nullptr ? 0 : static_cast<std::size_t>(aMessage->payloadlen));
    if (aMessage->topic == nullptr || self->fDiscoveryStatus != aMessage->topic || payload != kDiscoveryOnline) return;
    std::lock_guard<std::mutex> guard(self->fLock);
    self->SendAnnouncements();
}

void TMqttPublisher::TImpl::SendAnnouncements() {
    if (!fConnected) return;
    for (const TMqttMessage& message : fAnnouncements) {
        mosquitto_publish(fClient, nullptr, message.fTopic.c_str(), static_cast<int>(message.fPayload.size()),
                          message.fPayload.data(), kStatusQos, true);
    }
}

void TMqttPublisher::TImpl::TopUp() {
    while (fConnected) {
        const TMqttMessage* next = fQueue.Next();
        if (next == nullptr) return;
        int id = 0;
        const int rc = mosquitto_publish(fClient, &id, next->fTopic.c_str(), static_cast<int>(next->fPayload.size()),
                                         next->fPayload.data(), fOptions.fQos, next->fRetain);
        if (rc == MOSQ_ERR_SUCCESS) {
            fQueue.Handed(id);
        } else if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_ERRNO) {
            return;  // QoS 0 on a link going down: the reading waits for the next
        } else {
            // One the client never takes would hold up every reading after it.
            fQueue.Discard();
            if (!fHandOffFailed) Note(std::string("the MQTT client refused a reading: ") + mosquitto_strerror(rc));
            fHandOffFailed = true;
        }
    }
}

void TMqttPublisher::TImpl::Flush() {
    std::lock_guard<std::mutex> order(fSinkLock);
    std::vector<std::pair<bool, std::string>> said;
    {
        std::lock_guard<std::mutex> guard(fLock);
        said.swap(fSaid);
    }
    for (const auto& [isLog, text] : said) {
        const auto& sink = isLog ? fReport.fLog : fReport.fNote;
        if (sink) sink(text);
    }
}

void TMqttPublisher::TImpl::Publish(TMqttMessage aMessage) {
    std::lock_guard<std::mutex> guard(fLock);
    if (fRefused || fStopping) return;
    fQueue.Push(std::move(aMessage));
    TopUp();
}

std::uint64_t TMqttPublisher::TImpl::Finish() {
    if (fFinished) return fLost;
    fFinished = true;
    std::unique_lock<std::mutex> guard(fLock);
    if (!fRefused) {
        const auto drainEnd = TClock::now() + kDrainTimeout;
        if (fQueue.Size() > 0 && !fConnected) {
            Note("the MQTT broker is away: waiting up to " + std::to_string(kDrainTimeout.count()) +
                 " s for it to take the " + Readings(fQueue.Size()) + " left");
            guard.unlock();
            Flush();
            guard.lock();
        }
        fChanged.wait_until(guard, drainEnd, [this] { return fQueue.Size() == 0 || fRefused; });
        if (fConnected) {
            // Said before the disconnect, which the broker answers by
            // dropping the will.
            if (mosquitto_publish(fClient, &fOfflineId, fStatusTopic.c_str(), int(std::strlen(kOffline)), kOffline,
                                  kStatusQos, true) == MOSQ_ERR_SUCCESS) {
                fChanged.wait_for(guard, kGoodbyeTimeout, [this] { return fOfflineConfirmed || !fConnected; });
            }
        }
    }
    fStopping = true;
    if (fOfflineConfirmed) {
        guard.unlock();
        mosquitto_disconnect(fClient);
        guard.lock();
        fChanged.wait_for(guard, kGoodbyeTimeout, [this] { return !fConnected; });
    }
    // Otherwise the link just ends, and the broker publishes the will.
    fQuit = true;
    guard.unlock();
    fChanged.notify_all();
    fThread.join();

    guard.lock();
    const std::uint64_t dropped = fQueue.TakeDropped();
    const std::size_t left = fQueue.Size();
    if (dropped > 0) {
        Say(FormatLine(Text(mm::kDropped), {static_cast<long long>(dropped)}));
        Note("the MQTT queue was full: its oldest " + Readings(dropped) + " dropped");
    }
    if (left > 0 && !fRefused) {
        Say(FormatLine(Text(mm::kUndelivered), {static_cast<long long>(left)}));
        Note(Readings(left) + " did not reach the MQTT broker at " + fBroker);
    }
    fLost = fQueue.DroppedInAll() + left;
    guard.unlock();
    Flush();
    return fLost;
}

// --- TMqttPublisher -------------------------------------------------------------

TMqttPublisher::TMqttPublisher(const TMqttOptions& aOptions, const std::string& aPortName, TMqttReport aReport)
    : fImpl(std::make_unique<TImpl>(aOptions, aPortName, std::move(aReport))) {}

TMqttPublisher::~TMqttPublisher() { fImpl->Finish(); }

void TMqttPublisher::Publish(const std::string& aTime, const TPollReading& aReading, bool aArcSeconds,
                             const std::optional<std::string>& aAlarm) {
    std::vector<TFieldValue> values = ReadingValues(aTime, aReading, aArcSeconds);
    if (aAlarm) values.emplace_back(*aAlarm);
    std::string payload = (aAlarm ? fImpl->fAlarmJson : fImpl->fJson).Row(values);
    payload.pop_back();  // the row's line break
    const std::string topic = fImpl->fTopicStart + std::to_string(aReading.fSensor.fAddress);
    fImpl->Publish({topic, std::move(payload)});
    if (!aAlarm) return;
    // After the reading that changed it, in the same queue.
    const bool on = !aAlarm->empty();
    const auto [shown, first] = fImpl->fAlarmOn.try_emplace(aReading.fSensor.fAddress, on);
    if (!first && shown->second == on) return;
    shown->second = on;
    fImpl->Publish({topic + "/alarm", on ? kAlarmOn : kAlarmOff, true});
}

void TMqttPublisher::Announce(const TFoundSensors& aSensors, bool aArcSeconds, bool aAlarm) {
    if (fImpl->fOptions.fDiscoveryPrefix.empty()) return;
    const TDiscoveryLine line{.fDiscoveryPrefix = fImpl->fOptions.fDiscoveryPrefix,
                              .fTopic = fImpl->fOptions.fTopic,
                              .fPortName = fImpl->fPortName,
                              .fArcSeconds = aArcSeconds,
                              .fAlarm = aAlarm};
    std::lock_guard<std::mutex> guard(fImpl->fLock);
    fImpl->fAnnouncements = DiscoveryMessages(line, aSensors);
    fImpl->SendAnnouncements();
}

bool TMqttPublisher::Refused() const { return fImpl->fRefused; }

std::uint64_t TMqttPublisher::Finish() { return fImpl->Finish(); }
