// tarvel-cli read --mqtt as a program: the simulated line polled, Debian's
// mosquitto broker run by the test on a free port of 127.0.0.1, and a
// subscriber of the test's own that checks the topics, the JSON of each
// reading (the read's own JSON row), the line's retained status and its last
// will; the broker stopped and started again mid-run, a queue that
// overflows, credentials the broker refuses or that are kept carelessly, and
// TLS.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli_process.h"
#include "cli_text.h"
#include "json_reader.h"
#include "line_messages.h"
#include "linesim.h"
#include "mqtt_broker.h"
#include "mqtt_options.h"
#include "mqtt_publisher.h"
#include "options.h"

namespace {

namespace lm = line_messages;
namespace mm = mqtt_messages;
using linesim::sfRT40;
using linesim::sfZLT;

// Given both to the simulated sensors and to the program's --baud option, so the two ends of the
// line agree on the speed when it is changed here.
constexpr std::uint32_t kLineBaudRate = 115200;

// Splits off finished lines only: text after the last newline is left out. Tests call this on the
// output of a program that is still running, where a half-written row must be neither counted nor
// parsed. "a\n\nb" gives "a" and an empty string; "b" waits for its newline.
std::vector<std::string> Lines(const std::string& aText) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = aText.find('\n'); end != std::string::npos; end = aText.find('\n', start)) {
        lines.push_back(aText.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool Holds(const std::string& aText, const std::string& aPart) { return aText.find(aPart) != std::string::npos; }

// The search goes on one character past each hit, so overlapping hits count too: "aa" is found
// twice in "aaa". The tests use it to show that a message was said an exact number of times, where
// Holds could not tell one from two.
std::size_t CountOf(const std::string& aText, const std::string& aPart) {
    std::size_t count = 0;
    for (std::size_t at = aText.find(aPart); at != std::string::npos; at = aText.find(aPart, at + 1)) ++count;
    return count;
}

// Googletest makes a new fixture for each test, so no simulated line is shared between tests. A
// test starts its line first, because Read and Topic ask fLine for its path and it is null until
// then. Programs started by a test are given that path, and brokers and subscribers live as locals
// of the test body.
class MqttCliTest : public ::testing::Test {
protected:
    // The order of aSensors matters later: Freeze takes a sensor's place in this list, counted
    // from 0, and not its address.
    void StartLine(std::initializer_list<std::pair<linesim::TSensorFamily, std::uint8_t>> aSensors) {
        std::vector<linesim::TSensorConfig> sensors;
        for (const auto& [family, address] : aSensors)
            sensors.push_back({.fFamily = family, .fAddress = address, .fBaudRate = kLineBaudRate});
        fLine = std::make_unique<linesim::TLineSim>(sensors);
        fLine->Start();
    }

    // read with these arguments after the line's own.
    std::vector<std::string> Read(std::initializer_list<std::string> aArgs) const {
        // The test's own arguments go after the ones for the port, so a test names just what it is
        // about: which addresses, how many cycles and where to publish. Needs a started line.
        std::vector<std::string> args{"read",    "--port", fLine->ClientPath(), "--baud", std::to_string(kLineBaudRate),
                                      "--delay", "100",    "--timeout",         "20"};
        args.insert(args.end(), aArgs);
        return args;
    }

    // The topic of a reading at aAddress, and of the line's status, under aPrefix.
    std::string Topic(const std::string& aPrefix, const std::string& aLast) const {
        // The middle level comes from the port's path through MqttPortLevel, so the expected topic
        // follows whatever path the simulator got. aLast may hold a level of its own, as "2/alarm"
        // does.
        return aPrefix + "/" + MqttPortLevel(fLine->ClientPath()) + "/" + aLast;
    }

    // The readings published under aPrefix, in the order received.
    std::vector<std::string> Readings(const std::vector<TMqttReceived>& aMessages, const std::string& aPrefix) const {
        std::vector<std::string> payloads;
        // The slash after the prefix keeps "site/qos1" from matching "site/qos10/2". Everything
        // under the prefix except the status counts as a reading, alarm topics included, so a test
        // with limits has to pick its readings with PayloadsOn and the exact topic.
        for (const TMqttReceived& message : aMessages)
            if (message.fTopic.rfind(aPrefix + "/", 0) == 0 && message.fTopic != Topic(aPrefix, "status"))
                payloads.push_back(message.fPayload);
        return payloads;
    }

    // What a new subscriber to aTopic gets at once: its retained message.
    static std::string Retained(std::uint16_t aPort, const std::string& aTopic) {
        // The broker sets the retained flag on what it had stored before the subscription and
        // clears it on messages passed on live, which tells the two apart. Await's answer is not
        // needed, since an empty list is handled below. Where "(none)" is the expected result, the
        // call takes the full five seconds.
        TMqttSubscriber fresh({.fPort = aPort, .fFilter = aTopic});
        fresh.Await([](const auto& aGot) { return !aGot.empty(); }, std::chrono::seconds(5));
        const std::vector<TMqttReceived> got = fresh.Received();
        if (got.empty()) return "(none)";
        return got.front().fRetained ? got.front().fPayload : "(not retained)";
    }

    // Null until StartLine. Resetting it takes the port away from a running program, which the
    // test of a lost port makes use of.
    std::unique_ptr<linesim::TLineSim> fLine;
};

// The run is made once per quality of service on one broker. Each has a prefix of its own, because
// the first run leaves a retained "offline" that a second watcher on the same topics would receive
// as its first status.
TEST_F(MqttCliTest, EachReadingIsPublishedAsItsJsonRowAndTheLinesStatusIsRetained) {
    StartLine({{sfRT40, 2}, {sfZLT, 4}});
    TMqttBroker broker;
    broker.Start();
    for (const std::string qos : {"1", "0"}) {
        SCOPED_TRACE("QoS " + qos);
        const std::string prefix = "site/qos" + qos;
        TMqttSubscriber watcher({.fPort = broker.Port(), .fFilter = prefix + "/#"});
        const std::string file = broker.Folder() + "/readings" + qos + ".csv";
        // Two sensors in two cycles give four rows, in the order of addresses 2, 4, 2, 4. That is
        // why rows[3] below is the second reading of sensor 4.
        const TCliResult result =
            RunCli(Read({"--all", "--to", "5", "--count", "2", "--interval", "0", "--format", "json", "--output", file,
                         "--mqtt", broker.Url(), "--topic", prefix, "--qos", qos}));
        EXPECT_EQ(result.fExit, 0) << result.fErr;
        const std::vector<std::string> rows = Lines(result.fOut);
        ASSERT_EQ(rows.size(), 4u);
        const std::string status = Topic(prefix, "status");
        // The second status is the "offline" sent at the end of the run. Waiting for it, and not
        // for a number of readings, lets the comparison below also notice readings too many.
        ASSERT_TRUE(watcher.Await([&](const auto& aGot) { return PayloadsOn(aGot, status).size() >= 2; }));
        const std::vector<TMqttReceived> got = watcher.Received();
        // The same objects as standard output's JSON rows, in the same order,
        // each at its sensor's topic.
        EXPECT_EQ(Readings(got, prefix), rows);
        ASSERT_EQ(PayloadsOn(got, Topic(prefix, "2")).size(), 2u);
        ASSERT_EQ(PayloadsOn(got, Topic(prefix, "4")).size(), 2u);
        EXPECT_EQ(PayloadsOn(got, Topic(prefix, "4"))[1], rows[3]);
        // Checks the form of one whole row, with its keys in their order, while the measured
        // values may vary. The comparison with the published payloads above has already tied the
        // other rows to what was delivered.
        EXPECT_TRUE(
            std::regex_match(rows[0], std::regex("\\{\"time\":\"[^\"]+\",\"address\":2,\"driver\":\"[^\"]+\","
                                                 "\"x\":-?[0-9.]+,\"y\":-?[0-9.]+,\"units\":\"deg\","
                                                 "\"temp1\":-?[0-9.]+,\"temp2\":-?[0-9.]+,\"result\":\"ОК.\"\\}")))
            << rows[0];
        EXPECT_EQ(PayloadsOn(got, status), (std::vector<std::string>{"online", "offline"}));
        EXPECT_EQ(Retained(broker.Port(), status), "offline");
        // --output got the same cycles: each row's time, in the same order.
        std::ifstream csv(file);
        std::string header;
        // Takes the CSV heading off, so that the loop pairs the first data line with the first
        // JSON row.
        std::getline(csv, header);
        for (const std::string& row : rows) {
            std::string line;
            // The line is a new empty string each time, so a CSV file with too few lines fails the
            // check below instead of comparing an old line again.
            std::getline(csv, line);
            // The text {"time":" is 9 characters long, so the value starts at index 9 and ends
            // before the next quote. With 12:00 as the value the quote is at 14 and 14 - 9 = 5
            // characters are taken. The comma added below makes the whole CSV field match, not
            // just its beginning.
            const std::string time = row.substr(9, row.find('"', 9) - 9);
            EXPECT_EQ(line.rfind(time + ",", 0), 0u) << line;
        }
        EXPECT_EQ(CountOf(result.fErr, FormatLine(mm::kConnected, {broker.Url()})), 1u) << result.fErr;
    }
}

TEST_F(MqttCliTest, ARunThatDiesLeavesItsStatusOfflineThroughItsLastWill) {
    StartLine({{sfZLT, 7}});
    TMqttBroker broker;
    broker.Start();
    const std::string status = Topic("tarvel", "status");
    TMqttSubscriber watcher({.fPort = broker.Port(), .fFilter = "tarvel/#"});
    // A count of 0 keeps the program reading until a signal ends it. No --topic is given, so it
    // publishes under "tarvel".
    TCliProcess program({.fArgs = Read({"--address", "7", "--count", "0", "--interval", "0", "--format", "json",
                                        "--mqtt", broker.Url()})});
    // A delivered reading proves that the program is connected, and a last will is handed over
    // with the connection itself. Killing it earlier might leave the broker with no will to
    // publish.
    ASSERT_TRUE(watcher.Await([&](const auto& aGot) { return !PayloadsOn(aGot, Topic("tarvel", "7")).empty(); }));
    EXPECT_EQ(Retained(broker.Port(), status), "online");
    // SIGKILL cannot be caught, so the program has no chance to say "offline" itself. The
    // "offline" awaited below therefore has to come from the broker, which publishes the will when
    // the connection breaks.
    program.Signal(SIGKILL);
    program.Finish();
    ASSERT_TRUE(watcher.Await([&](const auto& aGot) { return PayloadsOn(aGot, status).size() >= 2; }));
    EXPECT_EQ(PayloadsOn(watcher.Received(), status), (std::vector<std::string>{"online", "offline"}));
    EXPECT_EQ(Retained(broker.Port(), status), "offline");
}

TEST_F(MqttCliTest, ReadingsMadeWhileTheBrokerIsAwayAreSentWhenItIsBack) {
    StartLine({{sfRT40, 3}});
    TMqttBroker broker;
    broker.Start();
    // Durable: what is published while it is away waits for it at the broker.
    TMqttSubscriber watcher({.fPort = broker.Port(), .fFilter = "tarvel/#", .fClientId = "test-watcher"});
    TCliProcess program({.fArgs = Read({"--address", "3", "--count", "0", "--interval", "0", "--format", "json",
                                        "--mqtt", broker.Url(), "--mqtt-queue", "1000"})});
    // Two readings have to arrive first, so that the stop below interrupts a working session and
    // not a first attempt to connect.
    ASSERT_TRUE(watcher.Await([&](const auto& aGot) { return Readings(aGot, "tarvel").size() >= 2; }));
    broker.Stop();
    // Cycles go on meanwhile, their readings queued.
    const std::string away = FormatLine(mm::kUnavailable, {broker.Url(), 1000});
    // Only after the program has noticed the loss are rows counted; those printed from here on
    // belong to the outage.
    ASSERT_TRUE(program.Await([&](const TCliResult& aSoFar) { return Holds(aSoFar.fErr, away); }));
    // The three further rows show that the cycles do not wait for the broker. The queue of 1000 is
    // far more than this outage fills, so no reading has to be dropped.
    const std::size_t before = Lines(program.SoFar().fOut).size();
    ASSERT_TRUE(program.Await([&](const TCliResult& aSoFar) { return Lines(aSoFar.fOut).size() >= before + 3; }));
    broker.Start();
    const std::string connected = FormatLine(mm::kConnected, {broker.Url()});
    // The text is printed once for the first connection and a second time for the one after the
    // restart.
    ASSERT_TRUE(program.Await([&](const TCliResult& aSoFar) { return CountOf(aSoFar.fErr, connected) == 2; }));
    const std::size_t printed = Lines(program.SoFar().fOut).size();
    // Counts different payloads, because QoS 1 may deliver a message more than once. This works as
    // each row is expected to differ from the others, and the comparison of sizes further down
    // relies on the same.
    ASSERT_TRUE(watcher.Await([&](const auto& aGot) {
        const std::vector<std::string> got = Readings(aGot, "tarvel");
        return std::set<std::string>(got.begin(), got.end()).size() >= printed;
    }));
    program.Signal(SIGTERM);
    const TCliResult result = program.Finish();
    // A run ended by SIGTERM is expected to exit with 130, the same code as the SIGINT test below
    // expects.
    EXPECT_EQ(result.fExit, 130);
    // At least three: online, online after the restart, offline. A repeated delivery may add to
    // the number, so the last one is looked at too, and once it is "offline" the readings before
    // it can be compared.
    ASSERT_TRUE(watcher.Await([&](const auto& aGot) {
        const std::vector<std::string> statuses = PayloadsOn(aGot, Topic("tarvel", "status"));
        return statuses.size() >= 3 && statuses.back() == "offline";
    }));
    const std::vector<std::string> got = Readings(watcher.Received(), "tarvel");
    const std::set<std::string> received(got.begin(), got.end());
    // Together with the sizes below this works both ways: every printed row was delivered, and
    // nothing was delivered that was not printed.
    for (const std::string& row : Lines(result.fOut)) EXPECT_EQ(received.count(row), 1u) << "lost: " << row;
    EXPECT_EQ(received.size(), Lines(result.fOut).size());
    // Online, then again after the broker's restart, offline at the end.
    const std::vector<std::string> statuses = PayloadsOn(watcher.Received(), Topic("tarvel", "status"));
    EXPECT_EQ(statuses.front(), "online");
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "online"), 2);
    EXPECT_EQ(statuses.back(), "offline");
    EXPECT_EQ(CountOf(result.fErr, away), 1u) << result.fErr;
    // Looks for the first 30 bytes of the message's text as it stands, so that a drop of any
    // number would be found.
    EXPECT_FALSE(Holds(result.fErr, std::string(mm::kDropped).substr(0, 30)));
}

TEST_F(MqttCliTest, PastTheQueuesBoundTheOldestReadingsGoAndTheirNumberIsToldOnce) {
    StartLine({{sfZLT, 5}});
    TMqttBroker broker;
    broker.Start();
    TMqttSubscriber watcher({.fPort = broker.Port(), .fFilter = "tarvel/#", .fClientId = "test-watcher"});
    // The watcher has to subscribe before this stop: its durable session is saved with the
    // broker's state and is there when the broker returns. The program then starts with no broker
    // at all, so its readings are queued from the first one.
    broker.Stop();
    TCliProcess program({.fArgs = Read({"--address", "5", "--count", "0", "--interval", "0", "--format", "json",
                                        "--mqtt", broker.Url(), "--mqtt-queue", "10"})});
    // 14 readings into a queue of 10 push out at least 14 - 10 = 4, which is the lower bound
    // checked below. Cycles go on until the connection is made, so the real number may be higher
    // and is read from the program's message.
    ASSERT_TRUE(program.Await([](const TCliResult& aSoFar) { return Lines(aSoFar.fOut).size() >= 14; }));
    broker.Start();
    // Told when the broker is back: "... удалено старых показаний: N."
    const std::string droppedStart = FormatLine(mm::kDropped, {0}).substr(0, FormatLine(mm::kDropped, {0}).size() - 2);
    // Waits for the newline after the text as well, since the number stands at the end of the line
    // and might otherwise be read half written.
    ASSERT_TRUE(program.Await([&](const TCliResult& aSoFar) {
        const std::size_t at = aSoFar.fErr.find(droppedStart);
        return at != std::string::npos && aSoFar.fErr.find('\n', at) != std::string::npos;
    }));
    // One copy serves all the searches below, so the positions compared belong to the same text.
    // If the connection's message were absent, find would give the largest value and the
    // comparison would fail.
    const std::string err = program.SoFar().fErr;
    EXPECT_LT(err.find(FormatLine(mm::kConnected, {broker.Url()})), err.find(droppedStart)) << err;
    // droppedStart is the message made with 0 and cut by its last two characters, "0.", so the
    // digits follow right after it. For a line ending in ": 7." stoul reads 7 and stops at the
    // full stop.
    const std::size_t drops = std::stoul(err.substr(err.find(droppedStart) + droppedStart.size()));
    EXPECT_GE(drops, 4u);
    const std::size_t printed = Lines(program.SoFar().fOut).size();
    // With 16 rows printed and 5 dropped, 11 different readings have to arrive.
    ASSERT_TRUE(watcher.Await([&](const auto& aGot) {
        const std::vector<std::string> got = Readings(aGot, "tarvel");
        return std::set<std::string>(got.begin(), got.end()).size() >= printed - drops;
    }));
    program.Signal(SIGTERM);
    const TCliResult result = program.Finish();
    EXPECT_EQ(result.fExit, 130);
    // Two are enough here: the program never had a connection before the outage ended, so there is
    // one "online" and the closing "offline".
    ASSERT_TRUE(
        watcher.Await([&](const auto& aGot) { return PayloadsOn(aGot, Topic("tarvel", "status")).size() >= 2; }));
    const std::vector<std::string> got = Readings(watcher.Received(), "tarvel");
    const std::set<std::string> received(got.begin(), got.end());
    const std::vector<std::string> rows = Lines(result.fOut);
    // Checks which readings went, not just how many. With 4 dropped, rows 0 to 3 must be absent
    // and each row from 4 on present, so a gap in the middle or a loss of the newest would show.
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(received.count(rows[i]), i < drops ? 0u : 1u) << "row " << i << " of " << drops << " dropped";
    // Told once, when the outage ended.
    EXPECT_EQ(CountOf(result.fErr, droppedStart), 1u) << result.fErr;
    // The English line must name the same number, and also just once.
    EXPECT_EQ(CountOf(result.fErr, "tarvel-cli: the MQTT queue was full: its oldest " + std::to_string(drops) +
                                       " readings dropped\n"),
              1u);
}

TEST_F(MqttCliTest, CredentialsComeFromTheEnvironmentOrAPrivateFileAndARefusalEndsTheRunWithFive) {
    StartLine({{sfRT40, 1}});
    // The folder exists as soon as the broker is constructed, but the broker is not running yet.
    // The password file is made in between, because the configuration names it and the broker
    // reads it when it starts.
    TMqttBroker broker({"allow_anonymous false", "password_file %FOLDER%/passwords"});
    const std::string password = "s3cret-Pa55";
    ASSERT_EQ(std::system(("mosquitto_passwd -b -c " + broker.Folder() + "/passwords sensor " + password).c_str()), 0);
    broker.Start();
    TMqttSubscriber watcher({.fPort = broker.Port(), .fFilter = "tarvel/#", .fUser = "sensor", .fPassword = password});
    const std::string own = broker.Folder() + "/own";
    const std::string shared = broker.Folder() + "/shared";
    // Both files hold the same valid credentials, the user on the first line and the password on
    // the second, and differ in their mode alone. A different outcome can thus come only from who
    // may read them.
    for (const auto& [file, mode] : {std::pair{own, 0600}, std::pair{shared, 0644}}) {
        // The stream is a temporary, closed at the end of this statement, so the content is
        // complete before the mode is set. The explicit chmod makes the mode independent of the
        // umask.
        std::ofstream(file) << "sensor\n" << password << "\n";
        ::chmod(file.c_str(), static_cast<mode_t>(mode));
    }
    // The newline makes the match reach the end of the line, so a wrong password must not be
    // followed by the remark about a missing user name that the first case expects.
    const std::string refused = FormatLine(mm::kRefused, {broker.Url()}) + "\n";
    // fEnvironment holds NAME=value entries for the program, fArgs goes after the arguments common
    // to the cases, and fSaid is a part of what standard error must contain.
    struct TCase {
        const char* fName;
        std::vector<std::string> fEnvironment;
        std::vector<std::string> fArgs;
        int fExit;
        std::string fSaid;
    };
    // The four cases that must fail ask for an endless run, so their exit shows that the refusal
    // itself ended it. The two that must succeed ask for one reading, which the watcher counts at
    // the end.
    const TCase cases[] = {
        {"no user", {}, {"--count", "0"}, 5, "refused the connection: not authorised (no user name was given"},
        {"a wrong password",
         {"TARVEL_MQTT_USERNAME=sensor", "TARVEL_MQTT_PASSWORD=wrong-Pa55"},
         {"--count", "0"},
         5,
         refused},
        {"a file others may read",
         {},
         {"--mqtt-credentials", shared, "--count", "0"},
         5,
         "tarvel-cli: the credentials file " + shared + " may be read by other users (mode 0644)"},
        {"a password without a user",
         {"TARVEL_MQTT_PASSWORD=" + password},
         {"--count", "0"},
         5,
         "TARVEL_MQTT_PASSWORD is set but TARVEL_MQTT_USERNAME is not"},
        {"the environment",
         {"TARVEL_MQTT_USERNAME=sensor", "TARVEL_MQTT_PASSWORD=" + password},
         {"--count", "1"},
         0,
         FormatLine(mm::kConnected, {broker.Url()})},
        {"a file of its owner's",
         {},
         {"--mqtt-credentials", own, "--count", "1"},
         0,
         FormatLine(mm::kConnected, {broker.Url()})},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fName);
        std::vector<std::string> args = Read({"--address", "1", "--interval", "0", "--mqtt", broker.Url()});
        args.insert(args.end(), c.fArgs.begin(), c.fArgs.end());
        const TCliResult result = TCliProcess({.fArgs = args, .fEnvironment = c.fEnvironment}).Finish();
        EXPECT_EQ(result.fExit, c.fExit) << result.fErr;
        EXPECT_TRUE(Holds(result.fErr, c.fSaid)) << result.fErr;
        // "Pa55" is part of both the right and the wrong password, so one search covers each case,
        // on both output streams.
        EXPECT_FALSE(Holds(result.fErr + result.fOut, "Pa55")) << "a password shown";
    }
    // Nothing reached the port of a run whose credentials file was refused,
    // and the two that logged in published their reading.
    EXPECT_TRUE(watcher.Await([&](const auto& aGot) { return Readings(aGot, "tarvel").size() >= 2; }));
    // The wait ends at two or more; the exact number shows that none of the four refused runs got
    // a reading through.
    EXPECT_EQ(Readings(watcher.Received(), "tarvel").size(), 2u);
}

TEST_F(MqttCliTest, MqttsChecksTheBrokersCertificateAgainstTheCaGiven) {
    StartLine({{sfRT40, 1}});
    // In mosquitto's configuration the certificate lines belong to the listener named before them,
    // so "listener" has to come first. The default listener on Port() stays without TLS, and the
    // watcher uses that one, so the certificate checks concern the program alone.
    TMqttBroker broker({"listener %PORT2% 127.0.0.1", "cafile %FOLDER%/ca.crt", "certfile %FOLDER%/server.crt",
                        "keyfile %FOLDER%/server.key"});
    // A throwaway CA and a certificate of 127.0.0.1 signed by it.
    const std::string dir = broker.Folder();
    // The steps are joined with &&, so the first failure stops the rest and reaches the assertion
    // as a nonzero result, with openssl's output kept in the log. The address is put in
    // subjectAltName as an IP, because the URL below names the broker by address. All this comes
    // before Start(), as the configuration points to these files.
    const std::string make =
        "cd " + dir +
        " && exec >openssl.log 2>&1 && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 2 -subj /CN=Tarvel-test-CA && "
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1 && "
        "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\n' >server.ext && "
        "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 2 "
        "-extfile server.ext";
    ASSERT_EQ(std::system(make.c_str()), 0) << "see " << dir << "/openssl.log";
    broker.Start();
    TMqttSubscriber watcher({.fPort = broker.Port(), .fFilter = "tarvel/#"});
    const std::string url = "mqtts://127.0.0.1:" + std::to_string(broker.Port2());

    // Without --count the run makes a single reading. JSON is asked for so that standard output
    // can be compared with the payload word for word.
    const TCliResult checked =
        RunCli(Read({"--address", "1", "--mqtt", url, "--mqtt-cafile", dir + "/ca.crt", "--format", "json"}));
    EXPECT_EQ(checked.fExit, 0) << checked.fErr;
    ASSERT_TRUE(watcher.Await([&](const auto& aGot) { return !Readings(aGot, "tarvel").empty(); }));
    EXPECT_EQ(Readings(watcher.Received(), "tarvel"), Lines(checked.fOut));

    // The system's CAs do not know this one: no connection, the reading is
    // not delivered, and the run says so.
    const TCliResult unknown = RunCli(Read({"--address", "1", "--mqtt", url}));
    // 6 is expected for a reading that could not be delivered, unlike the 5 of a broker that
    // refuses the credentials.
    EXPECT_EQ(unknown.fExit, 6) << unknown.fErr;
    EXPECT_TRUE(Holds(unknown.fErr, "certificate verify failed")) << unknown.fErr;
    EXPECT_TRUE(Holds(unknown.fErr, FormatLine(mm::kUndelivered, {1}) + "\n")) << unknown.fErr;
    // Still the one reading of the first run.
    EXPECT_EQ(Readings(watcher.Received(), "tarvel").size(), 1u);
}

// The three options of a long unattended run together: the fast exchange, a
// port that comes and goes (--reconnect) and the broker. The broker's session
// outlives the port: no reconnect to it, no "offline" while the line is away,
// and every reading before and after is published.
TEST_F(MqttCliTest, AReopenedFastPortGoesOnPublishingOnTheSameBrokerSession) {
    // The path is chosen by the test and not by the simulator, so that a second simulator can
    // appear under the same name. The process id keeps test programs running side by side apart.
    const std::string link =
        (std::filesystem::temp_directory_path() / ("tarvel-mqtt-" + std::to_string(::getpid()) + "-lost")).string();
    // Run once at the start and again after the port was pulled. make_unique builds the new
    // simulator before the assignment frees an old one, so the test resets fLine first and two
    // simulators never claim the link together.
    const auto plug = [&] {
        fLine = std::make_unique<linesim::TLineSim>(
            std::vector<linesim::TSensorConfig>{{.fFamily = sfZLT, .fAddress = 6, .fBaudRate = kLineBaudRate}},
            linesim::TLineOptions{.fLinkPath = link});
        fLine->Start();
    };
    plug();
    TMqttBroker broker;
    broker.Start();
    // Built from the link, the name given to the program as its port. Read and Topic use
    // ClientPath() instead, so this test writes out its arguments and topics itself.
    const std::string prefix = "tarvel/" + MqttPortLevel(link) + "/";
    TMqttSubscriber watcher({.fPort = broker.Port(), .fFilter = "tarvel/#"});
    const auto readings = [&] { return PayloadsOn(watcher.Received(), prefix + "6").size(); };
    TCliProcess program({.fArgs = {"read",      "--port",  link,        "--baud",      std::to_string(kLineBaudRate),
                                   "--delay",   "100",     "--timeout", "20",          "--address",
                                   "6",         "--count", "0",         "--interval",  "0",
                                   "--format",  "json",    "--fast",    "--reconnect", "--mqtt",
                                   broker.Url()}});
    ASSERT_TRUE(watcher.Await([&](const auto& aGot) { return PayloadsOn(aGot, prefix + "6").size() >= 3; }));
    fLine.reset();  // pulled
    const std::string lost = FormatLine(lm::kPortLost, {link, std::string(lm::kLossIo)});
    ASSERT_TRUE(program.Await([&](const TCliResult& aSoFar) { return Holds(aSoFar.fErr, lost); }))
        << program.SoFar().fErr;
    // Taken once the loss has been reported, so that the three more awaited after the reopening
    // ask for readings from beyond the outage.
    const std::size_t before = readings();
    plug();
    const std::string reopened = FormatLine(lm::kPortReopened, {link, kLineBaudRate});
    ASSERT_TRUE(program.Await([&](const TCliResult& aSoFar) { return Holds(aSoFar.fErr, reopened); }));
    ASSERT_TRUE(watcher.Await([&](const auto& aGot) { return PayloadsOn(aGot, prefix + "6").size() >= before + 3; }));
    program.Signal(SIGINT);
    const TCliResult result = program.Finish();
    EXPECT_EQ(result.fExit, 130) << result.fErr;
    ASSERT_TRUE(watcher.Await([&](const auto& aGot) { return PayloadsOn(aGot, prefix + "status").size() >= 2; }));
    // An "offline" sent while the port was away, or an "online" after it came back, would stand
    // here as a further entry.
    EXPECT_EQ(PayloadsOn(watcher.Received(), prefix + "status"), (std::vector<std::string>{"online", "offline"}));
    EXPECT_EQ(CountOf(result.fErr, FormatLine(mm::kConnected, {broker.Url()})), 1u) << result.fErr;
    // Each row printed was published, and no failed reading for the cycle the loss cut short.
    const std::vector<std::string> got = PayloadsOn(watcher.Received(), prefix + "6");
    const std::set<std::string> received(got.begin(), got.end());
    for (const std::string& row : Lines(result.fOut)) EXPECT_EQ(received.count(row), 1u) << "lost: " << row;
    EXPECT_EQ(received.size(), Lines(result.fOut).size());
    EXPECT_FALSE(Holds(result.fOut, "\"result\":\"Ошибка")) << result.fOut;
}

// With limits each reading's object ends with its alarm's code, and the
// sensor's alarm topic holds ON or OFF, retained: from its first reading,
// then at each change, after the reading that made it.
TEST_F(MqttCliTest, WithLimitsEachReadingCarriesItsAlarmAndTheAlarmTopicIsRetained) {
    StartLine({{sfRT40, 2}});
    // Fixed values let the rows below be compared to the digit. They hold until the control
    // command changes the angle.
    fLine->Freeze(0, {.fAngleX = 0.5, .fAngleY = -1.25, .fTempX = 21.5, .fTempY = 22.5});
    TMqttBroker broker;
    broker.Start();
    TMqttSubscriber watcher({.fPort = broker.Port(), .fFilter = "tarvel/#"});
    // The limit of 3 is for X alone, so Y can never cause the alarm. Six cycles at this interval
    // leave time to change the angle while the run is still going.
    TCliProcess program({.fArgs = Read({"--address", "2", "--count", "6", "--interval", "100", "--format", "json",
                                        "--limit-x", "3", "--mqtt", broker.Url()})});
    // The first reading must be out without an alarm before the angle is moved; otherwise the
    // alarm topic might start with ON. The closing brace and newline make sure the row is
    // complete.
    ASSERT_TRUE(program.AwaitOutput("\"result\":\"ОК.\",\"alarm\":\"\"}\n")) << program.SoFar().fErr;
    EXPECT_EQ(linesim::ApplyControl(*fLine, "set rt40:2 angle-x=5"), "ok");
    const TCliResult result = program.Finish();
    // A run that had a reading past its limit is expected to end with 7 and not 0.
    EXPECT_EQ(result.fExit, 7) << result.fErr;
    const std::vector<std::string> rows = Lines(result.fOut);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_TRUE(
        rows.front().ends_with(",\"x\":0.5,\"y\":-1.25,\"units\":\"deg\",\"temp1\":21.5,\"temp2\":22.5,"
                               "\"result\":\"ОК.\",\"alarm\":\"\"}"))
        << rows.front();
    EXPECT_TRUE(
        rows.back().ends_with(",\"x\":5,\"y\":-1.25,\"units\":\"deg\",\"temp1\":21.5,\"temp2\":22.5,"
                              "\"result\":\"ОК.\",\"alarm\":\"X\"}"))
        << rows.back();

    const std::string status = Topic("tarvel", "status");
    ASSERT_TRUE(watcher.Await([&](const auto& aGot) { return PayloadsOn(aGot, status).size() >= 2; }));
    const std::vector<TMqttReceived> got = watcher.Received();
    EXPECT_EQ(PayloadsOn(got, Topic("tarvel", "2")), rows);
    const std::string alarm = Topic("tarvel", "2/alarm");
    // Six readings but two messages: the state goes out with the first reading and then when it
    // changes, not with each reading.
    EXPECT_EQ(PayloadsOn(got, alarm), (std::vector<std::string>{"OFF", "ON"}));
    // ON follows the first reading in alarm.
    std::vector<std::string> order;
    // Puts the two topics into one sequence in the order received, with "X" for a reading in alarm
    // and "-" for one without. A good run looks like "-", "OFF", "-", "X", "ON", "X".
    for (const TMqttReceived& message : got) {
        if (message.fTopic == alarm) order.push_back(message.fPayload);
        if (message.fTopic == Topic("tarvel", "2"))
            order.push_back(Holds(message.fPayload, "\"alarm\":\"X\"") ? "X" : "-");
    }
    const auto on = std::find(order.begin(), order.end(), "ON");
    ASSERT_NE(on, order.end());
    EXPECT_EQ(*std::prev(on), "X");
    // The range ends before ON, so one "X" means that ON came after the very first reading in
    // alarm and not after a later one.
    EXPECT_EQ(std::count(order.begin(), on, "X"), 1);
    EXPECT_EQ(Retained(broker.Port(), alarm), "ON");
}

// --mqtt-discovery: each sensor read is a Home Assistant device, its four
// sensors read from the reading's own JSON and its alarm's binary sensor
// from the alarm topic, all available with the line's status. Announced,
// retained, at the connection and again when Home Assistant says online; a
// later run without limits withdraws the alarm's entity.
TEST_F(MqttCliTest, DiscoveryAnnouncesEachSensorToHomeAssistantAndAgainWhenItIsBackOnline) {
    StartLine({{sfRT40, 2}, {sfZLT, 5}});
    // Well inside the limits.
    fLine->Freeze(0, {.fAngleX = 0.5, .fAngleY = -1.25, .fTempX = 21.5, .fTempY = 22.5});
    // Index 1 is the sensor at address 5, the second in StartLine's list.
    fLine->Freeze(1, {.fAngleX = 1.0, .fAngleY = 2.0, .fTempX = 20.0});
    TMqttBroker broker;
    broker.Start();
    // Plays Home Assistant: it subscribes before the program starts, so it sees the announcements
    // as they are made, and later publishes the status messages itself.
    TMqttSubscriber ha({.fPort = broker.Port(), .fFilter = "homeassistant/#"});
    // The filter also brings back this client's own messages on homeassistant/status, so the
    // announcements are picked out by the end of their topic.
    const auto configs = [](const std::vector<TMqttReceived>& aGot) {
        std::vector<TMqttReceived> found;
        for (const TMqttReceived& message : aGot)
            if (message.fTopic.ends_with("/config")) found.push_back(message);
        return found;
    };
    TCliProcess program(
        {.fArgs = Read({"--all", "--to", "5", "--count", "0", "--interval", "100", "--format", "json", "--units",
                        "arcsec", "--limit-x", "3", "--limit-y", "3", "--mqtt", broker.Url(), "--mqtt-discovery"})});
    // Two sensors with five entities each: x, y, temp1, temp2 and alarm.
    ASSERT_TRUE(ha.Await([&](const auto& aGot) { return configs(aGot).size() >= 10; })) << program.SoFar().fErr;
    ASSERT_TRUE(program.AwaitOutput("\"address\":5,"));
    // The readings' fields by address, from standard output.
    std::map<int, TJson> readings;
    // A later row of the same address replaces the earlier one, so the map ends with one reading
    // per sensor.
    for (const std::string& row : Lines(program.SoFar().fOut)) {
        const TJson reading = ParseJson(row);
        readings[static_cast<int>(reading["address"].fNumber)] = reading;
    }

    // The groups are numbered by their opening brackets: 1 is the component, 2 the whole device
    // name, 3 the address at its end and 4 the object. A device name ending in _2 thus gives "2"
    // for the address without a second search.
    const std::regex topicForm("homeassistant/(sensor|binary_sensor)/(tarvel_" + MqttPortLevel(fLine->ClientPath()) +
                               "_[A-Za-z0-9_-]+_([25]))/(x|y|temp1|temp2|alarm)/config");
    std::set<std::string> uniqueIds;
    std::map<std::string, std::set<std::string>> objectsOfDevice;
    for (const TMqttReceived& message : configs(ha.Received())) {
        SCOPED_TRACE(message.fTopic + " " + message.fPayload);
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(message.fTopic, parts, topicForm));
        const std::string component = parts[1];
        const std::string device = parts[2];
        const std::string address = parts[3];
        const std::string object = parts[4];
        // Compares two truths: the alarm must be a binary sensor, and nothing else may be one.
        EXPECT_EQ(component == "binary_sensor", object == "alarm");
        objectsOfDevice[device].insert(object);
        const TJson config = ParseJson(message.fPayload);
        // insert reports false in second when the id is already in the set.
        EXPECT_TRUE(uniqueIds.insert(config["unique_id"].fString).second) << "a unique id twice";
        EXPECT_EQ(config["unique_id"].fString, device + "_" + object);
        EXPECT_FALSE(config["name"].fString.empty());
        EXPECT_EQ(config["availability_topic"].fString, Topic("tarvel", "status"));
        EXPECT_EQ(config["payload_available"].fString, "online");
        EXPECT_EQ(config["payload_not_available"].fString, "offline");
        ASSERT_EQ(config["device"]["identifiers"].fArray.size(), 1u);
        EXPECT_EQ(config["device"]["identifiers"].fArray[0].fString, device);
        EXPECT_TRUE(Holds(config["device"]["name"].fString, "#" + address)) << config["device"]["name"].fString;
        EXPECT_EQ(config["device"]["model"].fString, readings[std::stoi(address)]["driver"].fString);
        // The alarm has a topic and payloads of its own and no number to read, so the checks that
        // follow do not apply to it.
        if (object == "alarm") {
            EXPECT_EQ(config["state_topic"].fString, Topic("tarvel", address + "/alarm"));
            EXPECT_EQ(config["payload_on"].fString, "ON");
            EXPECT_EQ(config["payload_off"].fString, "OFF");
            EXPECT_EQ(config["device_class"].fString, "problem");
            continue;
        }
        // The template reads a number of the reading's own object.
        EXPECT_EQ(config["state_topic"].fString, Topic("tarvel", address));
        // The object's name is also the key in the reading, so for x the template is {{
        // value_json.x }}. The next check looks that key up in a row the program really printed,
        // where it must be a number.
        EXPECT_EQ(config["value_template"].fString, "{{ value_json." + object + " }}");
        EXPECT_EQ(readings[std::stoi(address)][object].fKind, TJson::jNumber);
        EXPECT_EQ(config["state_class"].fString, "measurement");
        const bool temperature = object.starts_with("temp");
        // --units changes the angles alone; temperatures stay in °C.
        EXPECT_EQ(config["unit_of_measurement"].fString, temperature ? "°C" : "arcsec");
        EXPECT_EQ(config.Has("device_class"), temperature);
        if (temperature) {
            EXPECT_EQ(config["device_class"].fString, "temperature");
        }
    }
    EXPECT_EQ(uniqueIds.size(), 10u);
    ASSERT_EQ(objectsOfDevice.size(), 2u) << "a device each";
    for (const auto& [device, objects] : objectsOfDevice)
        EXPECT_EQ(objects, (std::set<std::string>{"x", "y", "temp1", "temp2", "alarm"})) << device;
    // The binary sensor's state is there for it, retained.
    EXPECT_EQ(Retained(broker.Port(), Topic("tarvel", "2/alarm")), "OFF");

    // Home Assistant's birth message brings them again; its last will does not.
    ha.Publish("homeassistant/status", "offline");
    // Publish waits for the broker's confirmation, so "offline" is there before "online". Had
    // "offline" brought the announcements too, there would be 10 + 10 + 10 = 30 and the exact
    // count of 20 below would fail.
    ha.Publish("homeassistant/status", "online");
    ASSERT_TRUE(ha.Await([&](const auto& aGot) { return configs(aGot).size() >= 20; }));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Finish().fExit, 130);
    const std::vector<TMqttReceived> all = configs(ha.Received());
    EXPECT_EQ(all.size(), 20u);
    // The second round must repeat the first in the same order, so each entry is compared with the
    // one ten places before it.
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(all[i + 10].fPayload, all[i].fPayload);
    // Twenty were published, but the broker keeps the last one per topic, so a new subscriber gets
    // ten. The status messages were published without being retained and do not reach it, which is
    // why each message here must carry the flag.
    TMqttSubscriber later({.fPort = broker.Port(), .fFilter = "homeassistant/#"});
    ASSERT_TRUE(later.Await([&](const auto& aGot) { return configs(aGot).size() >= 10; }));
    for (const TMqttReceived& message : later.Received()) EXPECT_TRUE(message.fRetained) << message.fTopic;

    // Sensor 2 alone without limits: its alarm's entity is withdrawn (an
    // empty retained config), sensor 5's stays, and no alarm goes out.
    std::string alarmConfig2;
    std::string alarmConfig5;
    // The topics are found by their endings, since the middle of the device name is not spelled
    // out in this test. Both rounds use the same topics, so it does not matter which of the two is
    // kept.
    for (const TMqttReceived& message : all) {
        if (message.fTopic.ends_with("_2/alarm/config")) alarmConfig2 = message.fTopic;
        if (message.fTopic.ends_with("_5/alarm/config")) alarmConfig5 = message.fTopic;
    }
    // Both are needed below, where back() is taken of the payloads on these topics and must not
    // meet an empty list.
    ASSERT_FALSE(alarmConfig2.empty() || alarmConfig5.empty());
    const TCliResult plain =
        RunCli(Read({"--address", "2", "--format", "json", "--mqtt", broker.Url(), "--mqtt-discovery"}));
    EXPECT_EQ(plain.fExit, 0) << plain.fErr;
    EXPECT_FALSE(Holds(plain.fOut, "alarm")) << plain.fOut;
    // The 20 from before and 5 from this run: four entities announced for sensor 2 and the empty
    // message for its alarm.
    ASSERT_TRUE(ha.Await([&](const auto& aGot) { return configs(aGot).size() >= 25; }));
    EXPECT_EQ(PayloadsOn(ha.Received(), alarmConfig2).back(), "");
    // In MQTT an empty retained payload deletes what the broker kept for the topic. A subscriber
    // already there still receives the empty message, as checked above, while a new one finds
    // nothing.
    EXPECT_EQ(Retained(broker.Port(), alarmConfig2), "(none)");
    EXPECT_EQ(Retained(broker.Port(), alarmConfig5), PayloadsOn(all, alarmConfig5).back());
}

}  // namespace
