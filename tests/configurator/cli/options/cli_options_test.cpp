// The command line of tarvel-cli: what each command takes, the window's
// defaults, and every way to get it wrong.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "cli_options.h"
#include "line_messages.h"

namespace {

TCliOptions Parse(std::initializer_list<std::string_view> aArgs) {
    const std::vector<std::string_view> args(aArgs);
    return ParseCliArguments(args);
}

TEST(CliOptions, EachCommandTakesItsOptionsInBothSpellingsOverTheWindowsDefaults) {
    const TCliOptions scan = Parse({"scan", "--port", "/dev/ttyUSB0"});
    EXPECT_EQ(scan.fCommand, ccScan);
    EXPECT_FALSE(scan.fHelp);
    EXPECT_EQ(scan.fPort, "/dev/ttyUSB0");
    EXPECT_EQ(scan.fBaudRate, 9600u);
    EXPECT_EQ(scan.fDelayMs, 500);
    EXPECT_EQ(scan.fTimeoutMs, 150);
    EXPECT_EQ(scan.fFrom, 1);
    EXPECT_EQ(scan.fTo, 255);
    EXPECT_EQ(scan.fDriver, "auto");
    EXPECT_EQ(scan.fFormat, ofText);
    EXPECT_FALSE(scan.fFast) << "the classic exchange unless asked";
    EXPECT_FALSE(scan.fAllSpeeds);
    // Every speed in turn, from the first: the searches only.
    for (const auto& args : {std::vector<std::string_view>{"scan", "--port", "p", "--baud", "all"},
                             std::vector<std::string_view>{"find", "--baud=all", "--port", "p"}}) {
        const TCliOptions allSpeeds = ParseCliArguments(args);
        EXPECT_TRUE(allSpeeds.fAllSpeeds);
        EXPECT_EQ(allSpeeds.fBaudRate, 2400u);
    }

    const TCliOptions every = Parse({"scan", "--port=/dev/a=b", "--baud=115200", "--from", "3", "--to=9", "--driver",
                                     "rt40", "--timeout", "30000", "--delay=0", "--format", "csv"});
    EXPECT_EQ(every.fPort, "/dev/a=b") << "split at the first '=' only";
    EXPECT_EQ(every.fBaudRate, 115200u);
    EXPECT_EQ(every.fFrom, 3);
    EXPECT_EQ(every.fTo, 9);
    EXPECT_EQ(every.fDriver, "rt40");
    EXPECT_EQ(every.fTimeoutMs, 30000);
    EXPECT_EQ(every.fDelayMs, 0) << "the transport raises it to 100, not the parser";
    EXPECT_EQ(every.fFormat, ofCsv);

    const TCliOptions find = Parse({"find", "--port", "COM3", "--timeout", "5", "--format=json"});
    EXPECT_EQ(find.fCommand, ccFind);
    EXPECT_EQ(find.fTimeoutMs, 5);
    EXPECT_EQ(find.fFormat, ofJson);

    const TCliOptions read = Parse({"read", "--port", "p", "--address", "0", "--count", "0", "--interval", "3600000",
                                    "--units", "arcsec", "--driver", "Инклинометр цифровой ВЕКТ РТ40"});
    EXPECT_EQ(read.fCommand, ccRead);
    EXPECT_EQ(read.fAddress, 0);
    EXPECT_EQ(read.fCount, 0u);
    EXPECT_EQ(read.fIntervalMs, 3600000u);
    EXPECT_EQ(read.fUnits, auArcSeconds);
    EXPECT_EQ(read.fDriver, "Инклинометр цифровой ВЕКТ РТ40");
    const TCliOptions fast = Parse({"read", "--port", "p", "--address", "1", "--fast", "--interval=0"});
    EXPECT_TRUE(fast.fFast);
    EXPECT_EQ(fast.fIntervalMs, 0u);
    EXPECT_TRUE(Parse({"scan", "--fast", "--port", "p"}).fFast);
    const TCliOptions once = Parse({"read", "--port", "p", "--address", "255"});
    EXPECT_EQ(once.fCount, 1u);
    EXPECT_EQ(once.fIntervalMs, 1000u);
    EXPECT_EQ(once.fUnits, auDegrees);

    const TCliOptions zero = Parse({"set-address", "--port", "p", "--address", "5", "--new", "0", "--yes"});
    EXPECT_EQ(zero.fCommand, ccSetAddress);
    EXPECT_EQ(zero.fAddress, 5);
    EXPECT_EQ(zero.fNewAddress, 0);
    EXPECT_TRUE(zero.fYes);

    // read --all: a scan's range instead of one address.
    const TCliOptions all = Parse({"read", "--port", "p", "--all", "--from", "3", "--to", "7"});
    EXPECT_TRUE(all.fAll);
    EXPECT_EQ(all.fFrom, 3);
    EXPECT_EQ(all.fTo, 7);
    EXPECT_FALSE(all.fYes);
    EXPECT_EQ(Parse({"read", "--port", "p", "--all"}).fTo, 255);

    // The settings commands; set-speed's --to is a speed, not an address.
    const TCliOptions speed = Parse({"set-speed", "--port", "p", "--address", "4", "--to", "115200"});
    EXPECT_EQ(speed.fCommand, ccSetSpeed);
    EXPECT_EQ(speed.fAddress, 4);
    EXPECT_EQ(speed.fNewBaudRate, 115200u);
    EXPECT_EQ(speed.fTo, 255);
    EXPECT_EQ(Parse({"set-filter", "--port", "p", "--address", "4", "--value=255"}).fFilter, 255u);
    EXPECT_EQ(Parse({"zero-mode", "--port", "p", "--address", "4"}).fZeroMode, zmcRead);
    EXPECT_EQ(Parse({"zero-mode", "absolute", "--port", "p", "--address", "4"}).fZeroMode, zmcAbsolute);
    EXPECT_EQ(Parse({"zero-mode", "--port", "p", "--address", "4", "relative"}).fZeroMode, zmcRelative);
    EXPECT_EQ(Parse({"save", "--port", "p", "--address", "4"}).fCommand, ccSave);
    EXPECT_TRUE(Parse({"factory-reset", "--port", "p", "--address", "4", "--yes"}).fYes);

    EXPECT_EQ(Parse({"ports"}).fCommand, ccPorts);
    EXPECT_EQ(Parse({"ports", "--format", "json"}).fFormat, ofJson);
}

TEST(CliOptions, AlarmLimitsAreTakenInDegreesAndNothingIsWatchedWithoutThem) {
    const TCliOptions none = Parse({"read", "--port", "p", "--all"});
    EXPECT_FALSE(none.fAlarms.Enabled());

    const TTiltAlarmSetting x = Parse({"read", "--port", "p", "--all", "--limit-x", "2.5"}).fAlarms.Setting();
    EXPECT_EQ(x.fX.fLimit, 2.5);
    EXPECT_FALSE(x.fY.fLimit) << "an axis without a limit never alarms";
    EXPECT_FALSE(x.fX.fHysteresis) << "a tenth of the limit";
    EXPECT_EQ(x.fDwell, 1);
    EXPECT_EQ(x.fNoAnswerCycles, 3);

    const TCliOptions every =
        Parse({"read", "--port", "p", "--address", "4", "--units", "arcsec", "--limit-y=0.75", "--limit-x", "0",
               "--hysteresis", "0.05", "--reference", "-1.5,12", "--dwell", "4", "--no-answer=1"});
    EXPECT_TRUE(every.fAlarms.Enabled());
    const TTiltAlarmSetting setting = every.fAlarms.Setting();
    EXPECT_EQ(setting.fX.fLimit, 0.0);
    EXPECT_EQ(setting.fY.fLimit, 0.75) << "degrees, whatever --units";
    EXPECT_EQ(setting.fX.fHysteresis, 0.05);
    EXPECT_EQ(setting.fY.fHysteresis, 0.05);
    EXPECT_EQ(setting.fX.fReference, -1.5);
    EXPECT_EQ(setting.fY.fReference, 12.0);
    EXPECT_EQ(setting.fDwell, 4);
    EXPECT_EQ(setting.fNoAnswerCycles, 1);

    // --mqtt-discovery takes its prefix, or stands alone for the default.
    EXPECT_EQ(Parse({"read", "--port", "p", "--all", "--mqtt", "mqtt://b", "--mqtt-discovery"}).fMqtt.fDiscoveryPrefix,
              "homeassistant");
    EXPECT_EQ(Parse({"read", "--port", "p", "--all", "--mqtt", "mqtt://b", "--mqtt-discovery", "--count", "2"})
                  .fMqtt.fDiscoveryPrefix,
              "homeassistant");
    EXPECT_EQ(Parse({"read", "--port", "p", "--all", "--mqtt-discovery", "ha/site", "--mqtt", "mqtt://b"})
                  .fMqtt.fDiscoveryPrefix,
              "ha/site");
    EXPECT_EQ(Parse({"read", "--port", "p", "--all", "--mqtt", "mqtt://b"}).fMqtt.fDiscoveryPrefix, "");
}

TEST(CliOptions, HelpWinsOverAnythingElseAndVersionStandsAlone) {
    struct TCase {
        std::vector<std::string_view> fArgs;
        TCliCommand fCommand;
    };
    const TCase cases[] = {
        {{"--help"}, ccNone},
        {{"-h"}, ccNone},
        {{"--help", "read"}, ccRead},
        {{"scan", "--help"}, ccScan},
        {{"set-address", "--new", "0", "-h"}, ccSetAddress},  // --yes missing, --port missing
        {{"read", "--bogus", "--help"}, ccRead},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.fArgs));
        const TCliOptions options = ParseCliArguments(c.fArgs);
        EXPECT_TRUE(options.fHelp);
        EXPECT_EQ(options.fCommand, c.fCommand);
    }
    EXPECT_TRUE(Parse({"--version"}).fVersion);
    EXPECT_THROW(Parse({"--version", "scan"}), TUsageError);
    EXPECT_THROW(Parse({"--help", "bogus"}), TUsageError);
}

TEST(CliOptions, WrongUsageNamesItsReasonAndTheCommandWhoseUsageToShow) {
    struct TCase {
        std::vector<std::string_view> fArgs;
        TCliCommand fCommand;
        std::string fReason;
    };
    const std::string timeout = line_messages::kTimeoutOutOfRange;
    const TCase cases[] = {
        {{}, ccNone, "no command given"},
        {{"frobnicate"}, ccNone, "unknown command 'frobnicate'"},
        {{"--port", "p"}, ccNone, "a command comes first, not '--port'"},
        {{"scan"}, ccScan, "--port is required"},
        {{"scan", "--port"}, ccScan, "--port needs a value (PATH)"},
        {{"scan", "--port", "--baud", "9600"}, ccScan, "--port needs a value (PATH)"},
        {{"scan", "--port="}, ccScan, "--port: the port's name is empty"},
        {{"scan", "--port", "p", "extra"}, ccScan, "unexpected argument 'extra'"},
        {{"scan", "--port", "p", "--bogus", "1"}, ccScan, "unknown option --bogus"},
        {{"scan", "--port", "p", "--port", "q"}, ccScan, "--port is given twice"},
        {{"scan", "--port", "p", "--address", "5"}, ccScan, "--address does not apply to scan"},
        {{"ports", "--port", "p"}, ccPorts, "--port does not apply to ports"},
        {{"scan", "--port", "p", "--format", "xml"}, ccScan, "--format: 'xml' is not one of text, csv, json"},
        {{"scan", "--port", "p", "--baud", "9601"},
         ccScan,
         "--baud: 9601 is not one of 2400, 4800, 9600, 11400, 19200, 38400, 115200"},
        {{"scan", "--port", "p", "--baud", "9600x"}, ccScan, "--baud: '9600x' is not a whole number"},
        {{"read", "--port", "p", "--address", "1", "--baud", "all"}, ccRead, "--baud: 'all' is not a whole number"},
        {{"scan", "--port", "p", "--baud", "ALL"}, ccScan, "--baud: 'ALL' is not a whole number"},
        {{"scan", "--port", "p", "--timeout", "4"}, ccScan, timeout},
        {{"scan", "--port", "p", "--timeout=30001"}, ccScan, timeout},
        {{"find", "--port", "p", "--timeout", "-20"}, ccFind, timeout},
        {{"find", "--port", "p", "--timeout", "99999999999999999999"}, ccFind, timeout},
        {{"scan", "--port", "p", "--timeout", " 5"}, ccScan, "--timeout: ' 5' is not a whole number"},
        {{"scan", "--port", "p", "--timeout", "+5"}, ccScan, "--timeout: '+5' is not a whole number"},
        {{"scan", "--port", "p", "--timeout", "0x10"}, ccScan, "--timeout: '0x10' is not a whole number"},
        {{"scan", "--port", "p", "--timeout", ""}, ccScan, "--timeout: '' is not a whole number"},
        {{"scan", "--port", "p", "--delay", "30001"}, ccScan, "--delay: 30001 is out of range 0 ... 9999"},
        {{"scan", "--port", "p", "--from", "0"},
         ccScan,
         "--from: address 0 is not allowed in a search range (every sensor answers there); use find for the one "
         "sensor on a line"},
        {{"scan", "--port", "p", "--to", "256"}, ccScan, "--to: 256 is out of range 1 ... 255"},
        {{"scan", "--port", "p", "--from", "9", "--to", "5"}, ccScan, "--from 9 is above --to 5"},
        {{"scan", "--port", "p", "--driver="}, ccScan, "--driver: the driver's name is empty"},
        {{"read", "--port", "p"}, ccRead, "--address is required"},
        {{"read", "--port", "p", "--address", "-1"}, ccRead, "--address: -1 is out of range 0 ... 255"},
        {{"read", "--port", "p", "--address", "5", "--units", "rad"},
         ccRead,
         "--units: 'rad' is not one of deg, arcsec"},
        {{"read", "--port", "p", "--address", "5", "--count", "2147483648"},
         ccRead,
         "--count: 2147483648 is out of range 0 ... 2147483647"},
        {{"read", "--port", "p", "--address", "5", "--interval", "3600001"},
         ccRead,
         "--interval: 3600001 is out of range 0 ... 3600000"},
        {{"set-address", "--port", "p", "--address", "5"}, ccSetAddress, "--new is required"},
        {{"set-address", "--port", "p", "--address", "5", "--new", "0"},
         ccSetAddress,
         "--new 0: a sensor at address 0 does not work properly; add --yes to set it all the same"},
        {{"set-address", "--port", "p", "--address", "5", "--new", "6", "--yes=1"},
         ccSetAddress,
         "--yes takes no value"},
        {{"scan", "--port", "p", "--fast=yes"}, ccScan, "--fast takes no value"},
        {{"ports", "--fast"}, ccPorts, "--fast does not apply to ports"},
        {{"read", "--port", "p", "--all", "--address", "5"}, ccRead, "--address and --all exclude each other"},
        {{"read", "--port", "p", "--address", "5", "--to", "9"}, ccRead, "--to needs --all"},
        {{"read", "--port", "p", "--all", "--from", "0"},
         ccRead,
         "--from: address 0 is not allowed in a search range (every sensor answers there); use find for the one "
         "sensor on a line"},
        {{"scan", "--port", "p", "--all"}, ccScan, "--all does not apply to scan"},
        {{"zero-mode", "--port", "p", "--address", "5", "zero"}, ccZeroMode, "'zero' is not one of absolute, relative"},
        {{"zero-mode", "--port", "p", "--address", "5", "relative", "absolute"},
         ccZeroMode,
         "unexpected argument 'absolute'"},
        {{"save", "--port", "p", "--address", "5", "relative"}, ccSave, "unexpected argument 'relative'"},
        {{"zero-mode", "--port", "p", "relative"}, ccZeroMode, "--address is required"},
        {{"set-speed", "--port", "p", "--address", "5"}, ccSetSpeed, "--to is required"},
        {{"set-speed", "--port", "p", "--address", "5", "--to", "9601"},
         ccSetSpeed,
         "--to: 9601 is not one of 2400, 4800, 9600, 11400, 19200, 38400, 115200"},
        {{"set-speed", "--port", "p", "--address", "5", "--to", "19200", "--from", "2"},
         ccSetSpeed,
         "--from does not apply to set-speed"},
        {{"set-filter", "--port", "p", "--address", "5"}, ccSetFilter, "--value is required"},
        {{"set-filter", "--port", "p", "--address", "5", "--value", "256"},
         ccSetFilter,
         "--value: 256 is out of range 0 ... 255"},
        {{"save", "--port", "p", "--address", "5", "--yes"}, ccSave, "--yes does not apply to save"},
        {{"factory-reset", "--port", "p", "--address", "5"},
         ccFactoryReset,
         "factory-reset needs --yes: the sensor's address and speed may change"},
        // The alarm's options: numbers of degrees with a point, runs of
        // readings, and a setting CheckAlarmSetting takes.
        {{"read", "--port", "p", "--all", "--limit-x", "1,5"},
         ccRead,
         "--limit-x: '1,5' is not a number of degrees (like 1.5)"},
        {{"read", "--port", "p", "--all", "--limit-y", "nan"},
         ccRead,
         "--limit-y: 'nan' is not a number of degrees (like 1.5)"},
        {{"read", "--port", "p", "--all", "--limit-x", "1e3"},
         ccRead,
         "--limit-x: '1e3' is not a number of degrees (like 1.5)"},
        {{"read", "--port", "p", "--all", "--limit-x", ".5"},
         ccRead,
         "--limit-x: '.5' is not a number of degrees (like 1.5)"},
        {{"read", "--port", "p", "--all", "--limit-x", "-0.5"}, ccRead, "--limit-x: -0.5 is below 0"},
        {{"read", "--port", "p", "--all", "--limit-y", "-2"}, ccRead, "--limit-y: -2 is below 0"},
        {{"read", "--port", "p", "--all", "--limit-x", "1", "--hysteresis", "1.0"},
         ccRead,
         "--hysteresis: 1 is not below --limit-x 1"},
        {{"read", "--port", "p", "--all", "--limit-y", "0.5", "--hysteresis", "0.75"},
         ccRead,
         "--hysteresis: 0.75 is not below --limit-y 0.5"},
        {{"read", "--port", "p", "--all", "--limit-x", "1", "--hysteresis", "-0.1"},
         ccRead,
         "--hysteresis: -0.1 is below 0"},
        {{"read", "--port", "p", "--all", "--limit-x", "1", "--reference", "1"},
         ccRead,
         "--reference: '1' is not X,Y in degrees (like 0.5,-1.25)"},
        {{"read", "--port", "p", "--all", "--limit-x", "1", "--reference", "1,2,3"},
         ccRead,
         "--reference: '1,2,3' is not X,Y in degrees (like 0.5,-1.25)"},
        {{"read", "--port", "p", "--all", "--limit-x", "1", "--dwell", "0"},
         ccRead,
         "--dwell: 0 is out of range 1 ... 1000000"},
        {{"read", "--port", "p", "--all", "--limit-x", "1", "--dwell", "1000001"},
         ccRead,
         "--dwell: 1000001 is out of range 1 ... 1000000"},
        {{"read", "--port", "p", "--all", "--limit-x", "1", "--no-answer", "0"},
         ccRead,
         "--no-answer: 0 is out of range 1 ... 1000000"},
        {{"read", "--port", "p", "--all", "--limit-x", "1", "--no-answer", "-3"},
         ccRead,
         "--no-answer: '-3' is not a whole number"},
        {{"read", "--port", "p", "--all", "--dwell", "2"}, ccRead, "--dwell needs --limit-x or --limit-y"},
        {{"read", "--port", "p", "--all", "--reference", "1,1"}, ccRead, "--reference needs --limit-x or --limit-y"},
        {{"scan", "--port", "p", "--limit-x", "1"}, ccScan, "--limit-x does not apply to scan"},
        {{"read", "--port", "p", "--all", "--mqtt-discovery"}, ccRead, "--mqtt-discovery needs --mqtt"},
        {{"read", "--port", "p", "--all", "--mqtt", "mqtt://b", "--mqtt-discovery=ha/#"},
         ccRead,
         "--mqtt-discovery: 'ha/#' holds an MQTT wildcard (+ or #), which no topic published to may hold"},
        {{"read", "--port", "p", "--all", "--mqtt", "mqtt://b", "--mqtt-discovery="},
         ccRead,
         "--mqtt-discovery: the prefix is empty"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.fArgs));
        try {
            ParseCliArguments(c.fArgs);
            ADD_FAILURE() << "accepted";
        } catch (const TUsageError& error) {
            EXPECT_EQ(error.what(), c.fReason);
            EXPECT_EQ(error.Command(), c.fCommand);
        }
    }
}

TEST(CliOptions, AUsageErrorShowsTheReasonThenTheCommandsSynopsis) {
    EXPECT_EQ(UsageErrorText(TUsageError("--port is required", ccFind)),
              "tarvel-cli: --port is required\n"
              "Usage: tarvel-cli find --port PATH [--baud N] [--driver NAME|auto]\n"
              "           [--timeout MS] [--delay MS] [--fast] [--format F]\n"
              "Try 'tarvel-cli find --help' for more.\n");
    EXPECT_EQ(UsageErrorText(TUsageError("no command given", ccNone)),
              "tarvel-cli: no command given\n"
              "Usage: tarvel-cli COMMAND [options] (ports, scan, find, set-address, read,\n"
              "       zero-mode, set-speed, set-filter, save, factory-reset)\n"
              "Try 'tarvel-cli --help' for more.\n");
}

TEST(CliOptions, EachCommandsHelpListsItsOwnOptionsOnly) {
    struct TCase {
        TCliCommand fCommand;
        std::vector<std::string> fListed;
        std::vector<std::string> fNotListed;
    };
    const TCase cases[] = {
        {ccPorts, {"--format F", "--help"}, {"--port", "--driver"}},
        {ccScan,
         {"--port PATH", "--baud N", "--delay MS", "--timeout MS", "--driver NAME", "--from A", "--to B"},
         {"--address", "--count", "--yes", "--mqtt", "--topic", "--limit-x"}},
        {ccFind, {"--port PATH", "--driver NAME", "--fast"}, {"--from", "--address", "--new"}},
        {ccSetAddress, {"--address A", "--new N", "--yes"}, {"--from", "--count", "--units"}},
        {ccRead,
         {"--address A", "--all", "--from A", "--to B", "--count N", "--interval MS", "--units U", "--mqtt URL",
          "--topic PREFIX", "--mqtt-credentials FILE\n", "--limit-x DEG", "--limit-y DEG", "--hysteresis DEG",
          "--reference X,Y", "--dwell N", "--no-answer N", "--mqtt-discovery [PREFIX]\n"},
         {"--new", "--yes", "--value"}},
        {ccZeroMode, {"--port PATH", "--address A", "--driver NAME"}, {"--new", "--yes", "--to", "--value"}},
        {ccSetSpeed, {"--address A", "--to N"}, {"--from", "--to B", "--yes", "--value"}},
        {ccSetFilter, {"--address A", "--value N"}, {"--to", "--yes", "--count"}},
        {ccSave, {"--address A", "--baud N"}, {"--to", "--yes", "--value"}},
        {ccFactoryReset, {"--address A", "--yes"}, {"--to", "--new", "--value", "0 needs --yes"}},
        {ccStats,
         {"--from TIME", "--to TIME", "--address A", "--format F"},
         {"--port", "--driver", "--count", "--to B"}},
    };
    for (const TCase& c : cases) {
        const std::string help = HelpText(c.fCommand);
        SCOPED_TRACE(help);
        EXPECT_EQ(help.rfind("Usage: tarvel-cli " + std::string(CommandName(c.fCommand)) + " ", 0), 0u);
        for (const std::string& option : c.fListed) EXPECT_NE(help.find("\n  " + option), std::string::npos) << option;
        for (const std::string& option : c.fNotListed) EXPECT_EQ(help.find(option), std::string::npos) << option;
        EXPECT_NE(help.find("Exit status:"), std::string::npos);
    }
    const std::string tool = HelpText(ccNone);
    for (const char* command : {"ports", "scan", "find", "set-address", "read", "zero-mode", "set-speed", "set-filter",
                                "save", "factory-reset", "stats"})
        EXPECT_NE(tool.find(std::string("\n  ") + command + " "), std::string::npos) << command;
}

}  // namespace
