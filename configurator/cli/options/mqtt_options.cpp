/*
 * Turns the MQTT options of the read command into a filled TMqttOptions and builds the names that
 * the broker and the logs see. A caller asks IsMqttOption whether a name belongs here, hands it
 * with its value to TakeMqttOption, and calls CheckMqttOptions after the last one, since rules
 * between options cannot be judged while some are unread. A bad value ends in Refuse, which
 * throws, so no error code is passed back. The text functions at the end refuse nothing: they
 * replace what does not fit.
 */
#include "mqtt_options.h"

#include <charconv>

#include "cli_options.h"

namespace {

// An MQTT string is at most this many bytes; the topic's own levels follow
// the prefix.
constexpr std::size_t kMaxTopicPrefix = 60000;
// MQTT sends a string's length in two bytes, hence 65535. The prefix limit above leaves 5535 bytes
// of it for the levels that follow.
constexpr std::size_t kMaxClientId = 65535;

// Keep this in step with the branches of TakeMqttOption: a name added only here is recognised but
// stored nowhere.
constexpr std::string_view kMqttOptions[] = {"--mqtt",        "--topic",         "--qos",
                                             "--client-id",   "--mqtt-queue",    "--mqtt-credentials",
                                             "--mqtt-cafile", "--mqtt-discovery"};

// Throws for ccRead, so the usage shown with the reason is that of read. Code after a call may
// rely on the tested condition being false.
[[noreturn]] void Refuse(const std::string& aReason) { throw TUsageError(aReason, ccRead); }

std::string Quoted(std::string_view aText) { return std::string("'").append(aText).append("'"); }

bool HasControl(std::string_view aText) {
    // The cast matters where char is signed: the bytes of a non-ASCII letter would be negative,
    // below 0x20, and pass for control characters.
    for (const char c : aText)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// Well-formed UTF-8, as MQTT wants every topic and identifier to be.
bool IsUtf8(std::string_view aText) {
    for (std::size_t i = 0; i < aText.size();) {
        const auto lead = static_cast<unsigned char>(aText[i]);
        // The lead byte's high bits give the sequence's length: 0xC3 >> 5 is 6, so two bytes. A
        // continuation byte (0x80 ... 0xBF) in the lead's place gives 0.
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        // Leads 0xC0 and 0xC1 could only spell ASCII in two bytes, which UTF-8 forbids. The size
        // test must precede the loop below, which reads up to length - 1 bytes further.
        if (length == 0 || (length == 2 && lead < 0xC2) || i + length > aText.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(aText[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

std::string AsciiLower(std::string_view aText) {
    std::string lower(aText);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// mqtt://HOST[:PORT] or mqtts://HOST[:PORT]; HOST a name, an IPv4 address or
// an IPv6 one in brackets.
void TakeUrl(TMqttOptions& aOptions, std::string_view aUrl) {
    const std::size_t schemeEnd = aUrl.find("://");
    const std::string scheme = schemeEnd == std::string_view::npos ? "" : AsciiLower(aUrl.substr(0, schemeEnd));
    // A URL without "://" has an empty scheme and stops here, so schemeEnd is a real position
    // below.
    if (scheme != "mqtt" && scheme != "mqtts") {
        // Whatever came, it is not repeated if it may hold a password.
        Refuse("--mqtt: " + (aUrl.find('@') == std::string_view::npos ? Quoted(aUrl) + " is not" : std::string("not")) +
               " mqtt://HOST[:PORT] or mqtts://HOST[:PORT]");
    }
    std::string_view rest = aUrl.substr(schemeEnd + 3);
    // This comes before the host and port checks because their messages quote the whole URL.
    if (rest.find('@') != std::string_view::npos) {
        Refuse(
            "--mqtt: a user name or password does not go into the URL (nor anywhere on the command line, "
            "where every user of the machine sees it): set " +
            std::string(kMqttUserVariable) + " and " + kMqttPasswordVariable + ", or use --mqtt-credentials FILE");
    }
    // One closing slash is tolerated; a second stays and makes the host or the port invalid.
    if (rest.ends_with('/')) rest.remove_suffix(1);
    // "[::1]:8883" splits into "[::1]" and ":8883"; without brackets the first colon ends the
    // host. A '[' that is never closed gives an empty host, as npos + 1 is 0, and is refused
    // below.
    const std::string_view host =
        rest.starts_with('[') ? rest.substr(0, rest.find(']') + 1) : rest.substr(0, rest.find(':'));
    std::string_view port = rest.substr(host.size());
    const bool bracketsOpen = host.starts_with('[') && !host.ends_with(']');
    if (host.empty() || host == "[]" || bracketsOpen || HasControl(host) ||
        host.find_first_of(" /?#") != std::string_view::npos)
        Refuse("--mqtt: " + Quoted(aUrl) + " names no host: mqtt://HOST[:PORT] or mqtts://HOST[:PORT]");
    aOptions.fTls = scheme == "mqtts";
    // The scheme's default port stands unless the URL names one.
    aOptions.fPort = aOptions.fTls ? kMqttsDefaultPort : kMqttDefaultPort;
    if (!port.empty()) {
        unsigned number = 0;
        port.remove_prefix(1);  // ':'
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
        // "broker:" leaves no digits and "broker:18x" stops early, so neither is whole. 70000 is
        // whole and falls to the range test.
        const bool whole = !port.empty() && error == std::errc() && end == port.data() + port.size();
        if (!whole || number < 1 || number > 65535 || port.starts_with('+'))
            Refuse("--mqtt: " + Quoted(aUrl) + ": the port is a number 1 ... 65535");
        aOptions.fPort = static_cast<std::uint16_t>(number);
    }
    // The brackets only mark an IPv6 address in the URL.
    aOptions.fHost = host.starts_with('[') ? std::string(host.substr(1, host.size() - 2)) : std::string(host);
    // Set last, once the whole URL has passed; CheckMqttOptions takes it as the sign that --mqtt
    // was given.
    aOptions.fEnabled = true;
}

// A prefix of the topics published to, --topic's or --mqtt-discovery's.
std::string TopicPrefix(std::string_view aOption, std::string_view aTopic) {
    const std::string option(aOption);
    if (aTopic.empty()) Refuse(option + ": the prefix is empty");
    if (aTopic.find_first_of("+#") != std::string_view::npos)
        Refuse(option + ": " + Quoted(aTopic) +
               " holds an MQTT wildcard (+ or #), which no topic published to may hold");
    if (aTopic.starts_with('$'))
        Refuse(option + ": " + Quoted(aTopic) + " starts with $, which brokers keep for their own topics");
    if (HasControl(aTopic) || !IsUtf8(aTopic)) Refuse(option + ": the prefix holds a control character or is no UTF-8");
    if (aTopic.size() > kMaxTopicPrefix) Refuse(option + ": the prefix is too long for an MQTT topic");
    return std::string(aTopic);
}

}  // namespace

bool IsMqttOption(std::string_view aName) {
    for (const std::string_view name : kMqttOptions)
        if (name == aName) return true;
    return false;
}

void TakeMqttOption(TMqttOptions& aOptions, std::string_view aName, std::string_view aValue) {
    if (aName == "--mqtt") {
        TakeUrl(aOptions, aValue);
    } else if (aName == "--topic") {
        aOptions.fTopic = TopicPrefix(aName, aValue);
    } else if (aName == "--mqtt-discovery") {
        aOptions.fDiscoveryPrefix = TopicPrefix(aName, aValue);
    } else if (aName == "--qos") {
        // Compared as text, so "01" or "1 " is refused as well.
        if (aValue != "0" && aValue != "1") Refuse("--qos: " + Quoted(aValue) + " is not one of 0, 1");
        aOptions.fQos = aValue == "1" ? 1 : 0;
    } else if (aName == "--client-id") {
        if (aValue.empty()) Refuse("--client-id: the identifier is empty");
        if (HasControl(aValue) || !IsUtf8(aValue) || aValue.size() > kMaxClientId)
            Refuse("--client-id: " + Quoted(aValue) + " is no MQTT client identifier");
        aOptions.fClientId = std::string(aValue);
    } else if (aName == "--mqtt-queue") {
        std::uint64_t number = 0;
        const auto [end, error] = std::from_chars(aValue.data(), aValue.data() + aValue.size(), number);
        // A number too big for 64 bits is still read to its last digit, so it passes this test and
        // gets the range message below. "-5" and "12x" are refused here.
        if (aValue.empty() || error == std::errc::invalid_argument || end != aValue.data() + aValue.size())
            Refuse("--mqtt-queue: " + Quoted(aValue) + " is not a whole number");
        if (error != std::errc() || number < kMqttMinQueue || number > kMqttMaxQueue) {
            Refuse("--mqtt-queue: " + std::string(aValue) + " is out of range " + std::to_string(kMqttMinQueue) +
                   " ... " + std::to_string(kMqttMaxQueue));
        }
        aOptions.fQueue = static_cast<std::uint32_t>(number);
    } else if (aName == "--mqtt-credentials") {
        if (aValue.empty()) Refuse("--mqtt-credentials: the file's name is empty");
        aOptions.fCredentials = std::string(aValue);
    } else if (aName == "--mqtt-cafile") {
        if (aValue.empty()) Refuse("--mqtt-cafile: the file's name is empty");
        aOptions.fCaFile = std::string(aValue);
    }
}

void CheckMqttOptions(const TMqttOptions& aOptions, const std::function<bool(std::string_view)>& aGiven) {
    // Without --mqtt the first companion in the table's order is named, not the first typed:
    // "--qos 1 --topic a" reports --topic.
    if (!aOptions.fEnabled) {
        for (const std::string_view name : kMqttOptions)
            if (name != "--mqtt" && aGiven(name)) Refuse(std::string(name) + " needs --mqtt");
        return;
    }
    // Asked only once --mqtt is given, so a build without the library still runs every other read.
    if (!MqttBuiltIn()) Refuse("--mqtt: this tarvel-cli was built without MQTT (the build found no libmosquitto)");
    if (aGiven("--mqtt-cafile") && !aOptions.fTls) Refuse("--mqtt-cafile needs an mqtts:// URL");
}

std::string MqttBrokerText(const TMqttOptions& aOptions) {
    const bool ipv6 = aOptions.fHost.find(':') != std::string::npos;
    return std::string(aOptions.fTls ? "mqtts://" : "mqtt://") + (ipv6 ? "[" + aOptions.fHost + "]" : aOptions.fHost) +
           ":" + std::to_string(aOptions.fPort);
}

// Leading slashes go before the replacement, so that the level does not begin with '-' because of
// them: "/dev/serial/by-id/x" gives "serial-by-id-x".
std::string MqttPortLevel(std::string_view aPort) {
    if (aPort.starts_with("/dev/"))
        aPort.remove_prefix(5);
    else if (aPort.starts_with("\\\\.\\"))
        aPort.remove_prefix(4);  // \\.\COM10
    while (aPort.starts_with('/')) aPort.remove_prefix(1);
    std::string level;
    for (const char c : aPort) {
        if (c == '/' || c == '\\')
            level += '-';
        else if (c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            level += '_';
        else
            level += c;
    }
    if (level.starts_with('$')) level[0] = '_';
    // A path that is nothing but its prefix, such as "/dev/", would otherwise give an empty level.
    return level.empty() ? "port" : level;
}

// An empty host name becomes "host", so the identifier keeps its three parts:
// "tarvel-host-ttyUSB0".
std::string DefaultMqttClientId(std::string_view aHostName, std::string_view aPortLevel) {
    return "tarvel-" + std::string(aHostName.empty() ? "host" : aHostName) + "-" + std::string(aPortLevel);
}
