/*
 * Turns the words of a command line into one TCliOptions value, or refuses them with a
 * TUsageError, and builds the help, version and error texts. Two tables carry the knowledge:
 * Options() says which commands take which option, and kCommands describes the commands.
 * ParseCliArguments finds the command, walks the remaining words, passes options with values to
 * TakeOption, and checks combinations only once all words have been read. An error carries its
 * command, from which UsageErrorText chooses the synopsis to show.
 */
#include "cli_options.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "line_constants.h"
#include "line_messages.h"

namespace {

// Gives each command one bit, so a set of commands fits in one unsigned and membership is a single
// AND. The enumerator's value is the shift count: it has to stay below the number of bits in
// unsigned, or the shift is undefined.
constexpr unsigned Bit(TCliCommand aCommand) { return 1u << aCommand; }
// The commands whose help uses SETTING_COLUMNS. The set is part of both kLineCommands and
// kSensorCommands, so a command added here at once requires --port and --address and accepts the
// line options.
constexpr unsigned kSettingCommands =
    Bit(ccZeroMode) | Bit(ccSetSpeed) | Bit(ccSetFilter) | Bit(ccSave) | Bit(ccFactoryReset);
// Commands that work on the serial line. ParseCliArguments demands --port for them, and the option
// rows with this mask, such as --baud, --delay and --driver, apply to them; ports and stats stay
// outside.
constexpr unsigned kLineCommands = Bit(ccScan) | Bit(ccFind) | Bit(ccSetAddress) | Bit(ccRead) | kSettingCommands;
// The commands for one sensor at --address.
constexpr unsigned kSensorCommands = Bit(ccSetAddress) | Bit(ccRead) | kSettingCommands;
// For options that do not depend on a line. A new command that belongs to none of the masks above
// has to be added here, or --format and --lang are refused for it.
constexpr unsigned kEveryCommand = Bit(ccPorts) | kLineCommands | Bit(ccStats);

// The limits are 64-bit to match WholeNumber, which compares before TakeOption narrows the value
// to its field. A limit must therefore not exceed what that field's type can hold.
constexpr std::int64_t kMaxDelayMs = 30000;
// The largest signed 32-bit number, so the cast to std::uint32_t for fCount loses nothing.
constexpr std::int64_t kMaxCount = 2147483647;
// An accepted address is cast to std::uint8_t, so this limit has to stay within one byte.
constexpr std::int64_t kMaxAddress = kMaxSensorAddress;
// set-filter takes any byte; the sensor's family judges it.
constexpr std::int64_t kMaxFilter = 255;

// One option: how it is written, what it takes, which commands know it and
// what its help says. Parsing and help both read this table.
struct TOptionInfo {
    // Not unique in the table: --from, --to, --address and --yes have several rows, whose meaning
    // depends on the command.
    std::string_view fName;
    // A name that starts with '[' marks a value that may be left out; ParseCliArguments then
    // supplies the default.
    std::string_view fValueName;  // empty: a switch without a value
    // A mask of Bit values. Rows that share a name must not share a command: FindOption stops at
    // the first row that covers the command, so a second one would not be reached.
    unsigned fCommands;
    // Carries its own line breaks but none at the end; HelpText splits it and indents the lines.
    // It is a std::string because numbers are joined into it at run time.
    std::string fHelp;
};

std::string Number(std::int64_t aValue) { return std::to_string(aValue); }

// The speeds offered, joined by ", " and aLastJoin before the last; after
// the aBreakAfter-th a line break instead of the space.
std::string SpeedsText(std::string_view aLastJoin, std::size_t aBreakAfter = 0) {
    std::string text;
    for (std::size_t i = 0; i < kLineBaudRates.size(); ++i) {
        // The first speed of several gets no separator and the last gets aLastJoin. With
        // aBreakAfter 5 the line break falls between the fifth and the sixth speed, unless the
        // sixth is the last. The default 0 gives no break, since i is above 0 wherever it is
        // compared.
        if (i + 1 == kLineBaudRates.size())
            text += aLastJoin;
        else if (i > 0)
            text += i == aBreakAfter ? ",\n" : ", ";
        text += Number(kLineBaudRates[i]);
    }
    return text;
}

// The options, their numbers from the line's constants. Built once.
const std::vector<TOptionInfo>& Options() {
    // Row order is the order of the help. A row only makes the name known: an option with a value
    // also needs code reached from TakeOption to store it, and a switch needs an arm in
    // ParseCliArguments.
    static const std::vector<TOptionInfo> options = {
    {"--port", "PATH", kLineCommands,
     "the serial port: a device path (/dev/ttyUSB0,\n"
     "/dev/serial/by-id/...) or COMn; required"},
    {"--baud", "N", kLineCommands,
     "line speed in bit/s: " + SpeedsText(" or ", 5) + " (default " + Number(kDefaultBaudRate) + ");\n"
     "scan and find also take all: each of them in turn"},
    {"--delay", "MS", kLineCommands,
     "pause before each answer is read, 0 ... " + Number(kMaxDelayMs) + " ms;\nbelow " +
         Number(TComPortDeviceTransport::kMinDelayBeforeReadMs) + " counts as " +
         Number(TComPortDeviceTransport::kMinDelayBeforeReadMs) + " (default " + Number(kDefaultDelayBeforeReadMs) +
         "); with --fast the\nlongest wait for an answer to begin, below " +
         Number(TComPortDeviceTransport::kMinFastDelayBeforeReadMs) + " counts as " +
         Number(TComPortDeviceTransport::kMinFastDelayBeforeReadMs)},
    {"--fast", "", kLineCommands,
     "the fast exchange: each answer is read the moment it\n"
     "comes, with no pause before it (--delay is the longest\n"
     "wait for it), and a poll cycle has no 50 ms pauses;\n"
     "pending input is dropped before each request"},
    {"--timeout", "MS", kLineCommands,
     "read timeout, " + Number(kMinSearchTimeoutMs) + " ... " + Number(kMaxSearchTimeoutMs) + " ms (default " +
         Number(kDefaultReadTimeoutMs) + ")"},
    {"--driver", "NAME", kLineCommands,
     "the driver to ask: its device name as the window shows\n"
     "it, a unique part of its library's file name (rt40,\n"
     "zlt), or auto: every driver in load order until one\n"
     "answers (default auto)"},
    {"--from", "A", Bit(ccScan) | Bit(ccRead), "first address, 1 ... " + Number(kMaxAddress) + " (default 1)"},
    {"--to", "B", Bit(ccScan) | Bit(ccRead),
     "last address, 1 ... " + Number(kMaxAddress) + ", not below A (default " + Number(kMaxAddress) + ")"},
    {"--address", "A", kSensorCommands, "the sensor's address, 0 ... " + Number(kMaxAddress) + "; required"},
    {"--all", "", Bit(ccRead),
     "every sensor a scan of A ... B finds (--from, --to),\n"
     "instead of --address"},
    {"--reconnect", "", Bit(ccRead),
     "when the port is lost (adapter pulled), wait for the\n"
     "device to come back (by its /dev/serial/by-id name\n"
     "where it has one), reopen it and go on reading;\n"
     "without it a lost port ends the run with exit code 3"},
    {"--new", "N", Bit(ccSetAddress), "the new address, 0 ... " + Number(kMaxAddress) + "; required (0 needs --yes)"},
    {"--to", "N", Bit(ccSetSpeed),
     "the new speed in bit/s: " + SpeedsText(" or ", 5) + " (each family takes its own); required"},
    {"--value", "N", Bit(ccSetFilter),
     "the filter constant, 0 ... " + Number(kMaxFilter) + " (the family takes its own\nrange); required"},
    {"--yes", "", Bit(ccSetAddress),
     "allow the new address 0, at which a sensor does not\n"
     "work properly"},
    {"--yes", "", Bit(ccFactoryReset), "confirm: the sensor loses its address and speed; required"},
    {"--count", "N", Bit(ccRead),
     "poll cycles to read (with --all: rounds, one cycle of\n"
     "each sensor a round); 0 reads until Ctrl+C (default 1)"},
    {"--interval", "MS", Bit(ccRead),
     "pause from the end of one cycle (round) to the start of\nthe next, 0 ... " + Number(kMaxPollIntervalMs) +
         " ms (default " + Number(kDefaultPollIntervalMs) + ")"},
    {"--units", "U", Bit(ccRead),
     "angles in deg (degrees) or arcsec (seconds of arc)\n"
     "(default deg)"},
    {"--output", "FILE", Bit(ccRead),
     "also write the rows to FILE in CSV, each synced to the disk\n"
     "as it comes; a file with the same header is appended to"},
    {"--mqtt", "URL", Bit(ccRead),
     "also publish each reading to the MQTT broker at URL:\n"
     "mqtt://HOST[:PORT] (default port 1883) or\n"
     "mqtts://HOST[:PORT] (TLS, 8883); a user and password\n"
     "come from TARVEL_MQTT_USERNAME and TARVEL_MQTT_PASSWORD\n"
     "or --mqtt-credentials, never from the command line"},
    {"--topic", "PREFIX", Bit(ccRead),
     "with --mqtt: each reading goes to PREFIX/PORT/ADDRESS\n"
     "(PORT: the port's name, ttyUSB0, pts-3), the line's\n"
     "status (online, offline; retained) to PREFIX/PORT/status\n"
     "(default tarvel)"},
    {"--qos", "Q", Bit(ccRead),
     "with --mqtt: 1, each reading kept until the broker\n"
     "confirms it, or 0, without confirmation (default 1)"},
    {"--client-id", "ID", Bit(ccRead), "with --mqtt: the client's identifier\n(default tarvel-HOSTNAME-PORT)"},
    {"--mqtt-queue", "N", Bit(ccRead),
     "with --mqtt: readings kept while the broker is away,\n"
     "10 ... 10000000; past it the oldest go (default 100000)"},
    {"--mqtt-credentials", "FILE", Bit(ccRead),
     "with --mqtt: the user name on the first line of FILE,\n"
     "the password on the second; FILE readable by its\n"
     "owner alone"},
    {"--mqtt-cafile", "FILE", Bit(ccRead),
     "with mqtts://: the CA certificates to check the broker\n"
     "by (default: the system's, /etc/ssl/certs)"},
    {"--mqtt-discovery", "[PREFIX]", Bit(ccRead),
     "with --mqtt: announce each sensor read to Home Assistant\n"
     "under PREFIX/sensor/... and PREFIX/binary_sensor/...\n"
     "(retained), at each connection and whenever\n"
     "PREFIX/status says online (default homeassistant)"},
    {"--limit-x", "DEG", Bit(ccRead),
     "alarm when angle X is more than DEG degrees from its\n"
     "reference (whatever --units); adds the column alarm"},
    {"--limit-y", "DEG", Bit(ccRead), "the same for angle Y"},
    {"--hysteresis", "DEG", Bit(ccRead),
     "with a limit: an alarm clears once the angle is back\n"
     "more than DEG inside the limit, 0 ... below the limit\n"
     "(default a tenth of each limit)"},
    {"--reference", "X,Y", Bit(ccRead),
     "with a limit: the angles, in degrees, the limits are\n"
     "counted from (default 0,0)"},
    {"--dwell", "N", Bit(ccRead),
     "with a limit: readings in a row beyond the limit that\n"
     "raise an alarm, and back inside that clear it,\n"
     "1 ... 1000000 (default 1)"},
    {"--no-answer", "N", Bit(ccRead),
     "with a limit: failed poll cycles in a row that raise\n"
     "the alarm NOANSWER, 1 ... 1000000 (default 3)"},
    {"--from", "TIME", Bit(ccStats),
     "only the rows from TIME on: ISO 8601 as in the file,\n"
     "2026-12-16T05:33:12+03:00 (Z for UTC; seconds and their\n"
     "fraction may be left out); without an offset, the\n"
     "machine's local time (default: the first row)"},
    {"--to", "TIME", Bit(ccStats), "only the rows up to TIME, included, as --from\n(default: the last row)"},
    {"--address", "A", Bit(ccStats), "only the rows of the sensor at address A, 0 ... " + Number(kMaxAddress) + "\n(default: every sensor)"},
    {"--format", "F", kEveryCommand, "text, csv or json: one object per line (default text)"},
    {"--lang", "L", kEveryCommand, "ru or en: the language of the log on standard error\n(default system: the locale's)"},
    {"--help", "", kEveryCommand, "this text"},
    };
    return options;
}

// The settings commands' columns and exit status.
#define SETTING_COLUMNS \
    "Columns: address, driver, setting, value, result (the first failure's\n" \
    "text, or \"ОК.\").\n"
// These two have to be macros: the table below joins them with the literals beside them, which the
// language does for adjacent string literals but not for named constants.
#define SETTING_EXIT \
    "Exit status: 0 done; 1 no sensor at A, or it refused or lacks the\n" \
    "command; 2 wrong usage; 3 the port did not open; 130 stopped.\n"

// One command as the user types it and as the help shows it. The members are views and own
// nothing, so they have to refer to text that lasts as long as the table, such as literals.
struct TCommandInfo {
    TCliCommand fCommand;
    std::string_view fName;
    std::string_view fSynopsis;  // after "tarvel-cli "
    std::string_view fAbout;     // what it does, ending with a line break
    std::string_view fOutput;    // its columns and exit status, ending with a line break
};

// The words accepted as commands are exactly the names in this table, and a command without a row
// makes InfoOf throw. The synopses are written by hand, so a change to a mask in Options() has to
// be repeated here; so is the command list in HelpText, which a new command needs too.
constexpr TCommandInfo kCommands[] = {
    {ccPorts, "ports", "ports [--format F]",
     "Lists the serial ports that can be opened now, with what tells them apart:\n"
     "a USB adapter's description, manufacturer and serial number, and its\n"
     "lasting /dev/serial/by-id name (\"-\" in text where a port has none).\n",
     "Columns: port, description, manufacturer, serial, by_id.\n"
     "Exit status: 0.\n"},
    {ccScan, "scan",
     "scan --port PATH [--baud N] [--from A] [--to B]\n"
     "           [--driver NAME|auto] [--timeout MS] [--delay MS] [--fast] [--format F]",
     "Searches the addresses A ... B for sensors: each address is asked through\n"
     "the chosen driver, or through every driver in turn until one answers.\n"
     "Each sensor is written when it is found; on a terminal, standard error\n"
     "shows a progress bar. With --baud all the search is made at each speed\n"
     "in turn, and the port is left at the first speed where sensors answered.\n",
     "Columns: address, driver; with --baud all also baud, the speed the sensor\n"
     "answered at.\n"
     "Exit status: 0 sensors found; 1 none; 2 wrong usage; 3 the port did not\n"
     "open; 130 stopped (what was found is written).\n"},
    {ccFind, "find",
     "find --port PATH [--baud N] [--driver NAME|auto]\n"
     "           [--timeout MS] [--delay MS] [--fast] [--format F]",
     "Quick search for the one sensor on the line: asks address 0, which every\n"
     "sensor answers with its own address, through the chosen driver or\n"
     "through every driver in turn until one answers. With --baud all it asks\n"
     "at each speed in turn, and finds one sensor at each speed at most.\n",
     "Columns: address, driver; with --baud all also baud, the speed the sensor\n"
     "answered at.\n"
     "Exit status: 0 found; 1 none; 2 wrong usage; 3 the port did not open;\n"
     "130 stopped.\n"},
    {ccSetAddress, "set-address",
     "set-address --port PATH --address A --new N [--yes]\n"
     "           [--driver NAME|auto] [--baud N] [--timeout MS] [--delay MS]\n"
     "           [--fast] [--format F]",
     "Gives the sensor at address A the new address N, then has it store its\n"
     "settings. The sensor is first asked at A through the chosen driver, or\n"
     "through every driver in turn, to know which driver serves it.\n",
     "Columns: address, new_address, driver, result (the first failure's text,\n"
     "or \"ОК.\").\n"
     "Exit status: 0 changed and stored; 1 no sensor at A, or it refused;\n"
     "2 wrong usage; 3 the port did not open; 130 stopped.\n"},
    {ccRead, "read",
     "read --port PATH (--address A | --all [--from A] [--to B])\n"
     "           [--driver NAME|auto] [--count N] [--interval MS]\n"
     "           [--units deg|arcsec] [--baud N] [--timeout MS] [--delay MS]\n"
     "           [--fast] [--reconnect] [--format F] [--output FILE]\n"
     "           [--limit-x DEG] [--limit-y DEG] [--hysteresis DEG] [--reference X,Y]\n"
     "           [--dwell N] [--no-answer N]\n"
     "           [--mqtt URL [--topic PREFIX] [--qos 0|1] [--client-id ID]\n"
     "            [--mqtt-queue N] [--mqtt-credentials FILE] [--mqtt-cafile FILE]\n"
     "            [--mqtt-discovery [PREFIX]]]",
     "Reads the sensor at address A in poll cycles: angle X, 50 ms, angle Y,\n"
     "50 ms, temperatures (with --fast one right after the other). The sensor\n"
     "is first asked at A through the chosen driver, or through every driver\n"
     "in turn, to know which driver serves it.\n"
     "With --all, the addresses A ... B are scanned first (a progress bar on a\n"
     "terminal), then each sensor found is read in turn, one cycle each a\n"
     "round; a sensor that fails stays in the rounds. With --output, the rows\n"
     "also go to FILE in CSV (standard output keeps the format asked). With\n"
     "--mqtt, each reading is also published to the broker as a JSON object\n"
     "of the same fields; readings made while the broker is away wait in a\n"
     "queue (--mqtt-queue) and go when it is back.\n"
     "With --limit-x or --limit-y, every sensor read is watched: an axis\n"
     "alarms after --dwell readings in a row beyond its limit around the\n"
     "reference, and clears after as many back inside it by the hysteresis; a\n"
     "sensor alarms NOANSWER after --no-answer failed cycles in a row. The log\n"
     "says when an alarm is raised or cleared; with --mqtt its state (ON, OFF)\n"
     "is also kept, retained, at PREFIX/PORT/ADDRESS/alarm.\n",
     "Columns: time (when the cycle began, local time with its UTC offset),\n"
     "address, driver, x, y (in the units asked), units, temp1, temp2 (degrees\n"
     "Celsius to hundredths), result (the text of the first failed reading, or\n"
     "\"ОК.\"), and with a limit alarm (X, Y, XY, NOANSWER, or empty: none).\n"
     "A value not read is - in text, empty in CSV and null in JSON.\n"
     "Exit status: 0 every reading answered; 1 no sensor at A (none found\n"
     "with --all), or a reading failed; 2 wrong usage; 3 the port did not\n"
     "open; 4 FILE of --output could not be written (reading goes on without\n"
     "the rows that failed); 5 the MQTT broker refused the connection (user\n"
     "name, password, authorisation), or the credentials or CA file of --mqtt\n"
     "cannot be used; 6 readings that never reached the MQTT broker (dropped\n"
     "past --mqtt-queue, or still queued when the run ended); 7 an alarm was\n"
     "raised (before 1 and 4); 130 stopped (the cycles read are written).\n"},
    {ccZeroMode, "zero-mode",
     "zero-mode --port PATH --address A [absolute|relative]\n"
     "           [--driver NAME|auto] [--baud N] [--timeout MS] [--delay MS]\n"
     "           [--fast] [--format F]",
     "Reads the zero mode of the sensor at address A; with a mode, sets it\n"
     "first, then reads it back. Relative: the angles are counted from the\n"
     "sensor's position when it is set. The sensor is first asked at A to\n"
     "know which driver serves it.\n",
     SETTING_COLUMNS "Value: absolute or relative, as read back.\n" SETTING_EXIT},
    {ccSetSpeed, "set-speed",
     "set-speed --port PATH --address A --to N\n"
     "           [--driver NAME|auto] [--baud N] [--timeout MS] [--delay MS]\n"
     "           [--fast] [--format F]",
     "Gives the sensor at address A the line speed N. It answers only at N\n"
     "afterwards: the port is reopened at N and the sensor asked there;\n"
     "standard error says whether it answers. Some families take a new speed\n"
     "from every sensor of theirs on the line at once; a family that keeps\n"
     "its settings only on save needs a save (at N) to keep it.\n",
     SETTING_COLUMNS "Value: the new speed.\n"
     "Exit status: 0 set, and the sensor answers at N; 1 no sensor at A, it\n"
     "refused or lacks the command, or it does not answer at N; 2 wrong\n"
     "usage; 3 the port did not open (at the old speed or at N); 130 stopped.\n"},
    {ccSetFilter, "set-filter",
     "set-filter --port PATH --address A --value N\n"
     "           [--driver NAME|auto] [--baud N] [--timeout MS] [--delay MS]\n"
     "           [--fast] [--format F]",
     "Sets the filter constant of the sensor at address A (its family judges\n"
     "the value: a refused one is sent to no sensor).\n",
     SETTING_COLUMNS "Value: the constant asked for.\n" SETTING_EXIT},
    {ccSave, "save",
     "save --port PATH --address A [--driver NAME|auto] [--baud N]\n"
     "           [--timeout MS] [--delay MS] [--fast] [--format F]",
     "Has the sensor at address A store its settings, so that they outlast\n"
     "a power cycle. A family that stores each setting at once lacks it.\n",
     SETTING_COLUMNS "Value: none (- in text, empty in CSV, null in JSON).\n" SETTING_EXIT},
    {ccFactoryReset, "factory-reset",
     "factory-reset --port PATH --address A --yes [--driver NAME|auto]\n"
     "           [--baud N] [--timeout MS] [--delay MS] [--fast] [--format F]",
     "Brings back the factory settings of the sensor at address A. Its\n"
     "address and speed may change: scan the line again afterwards.\n",
     SETTING_COLUMNS "Value: none (- in text, empty in CSV, null in JSON).\n" SETTING_EXIT},
    {ccStats, "stats",
     "stats FILE [--from TIME] [--to TIME] [--address A]\n"
     "           [--format F]",
     "Reads a recording (the CSV of read --output, or the window's) and sums up\n"
     "each sensor's readings between --from and --to: count, mean, sample\n"
     "standard deviation, minimum, maximum and their difference, for each of\n"
     "x, y, temp1 and temp2. Values are in the file's units: the units of its\n"
     "first row taken (a row in the other units is converted); failed readings\n"
     "(empty fields) are left out. Rows that do not parse (a row cut short by\n"
     "a pulled plug) are skipped, and standard error says how many. Nothing is\n"
     "opened but FILE.\n",
     "Columns: address, driver, quantity (x, y, temp1, temp2), count, mean,\n"
     "stddev, min, max, peak_to_peak; a sensor's four rows in that order, the\n"
     "sensors by address. Values are empty (- in text, null in JSON) where the\n"
     "count is 0.\n"
     "Exit status: 0 done; 1 no reading in FILE (between --from and --to, of\n"
     "--address); 2 wrong usage; 4 FILE could not be read, or it is no\n"
     "recording of Tarvel's (its first line is not the header).\n"},
};

// Compares the whole name, case included, with no abbreviations: "scan" is found, "sc" and "Scan"
// give null. The pointer refers to the static table, so it stays valid after the call.
const TCommandInfo* FindCommand(std::string_view aName) {
    for (const TCommandInfo& info : kCommands)
        if (info.fName == aName) return &info;
    return nullptr;
}

// ccNone has no row, so callers have to deal with it first, as CommandName, HelpText and
// UsageErrorText do.
const TCommandInfo& InfoOf(TCliCommand aCommand) {
    for (const TCommandInfo& info : kCommands)
        if (info.fCommand == aCommand) return info;
    // Reached only when an enumerator has no row in kCommands. It is a logic_error and not a
    // TUsageError because the user's words are not the cause.
    throw std::logic_error("a command without its description");
}

// The option of that name for aCommand; else the first of that name (which
// does not apply to aCommand); else none.
const TOptionInfo* FindOption(std::string_view aName, TCliCommand aCommand) {
    // Remembers a row whose name fits but whose commands do not. Returning it lets the caller tell
    // a misplaced option from an unknown one: --count with scan gives "does not apply to scan",
    // while --cuont gives "unknown option".
    const TOptionInfo* any = nullptr;
    for (const TOptionInfo& option : Options()) {
        if (option.fName != aName) continue;
        // An exact fit ends the search, even when a row of the same name for other commands came
        // earlier. For stats, --from passes the address row and stops at the time row.
        if ((option.fCommands & Bit(aCommand)) != 0) return &option;
        if (any == nullptr) any = &option;
    }
    return any;
}

std::string Quoted(std::string_view aText) { return "'" + std::string(aText) + "'"; }

// A decimal whole number aMin ... aMax: an optional minus and digits, nothing
// else. Throws aOutOfRange for a number outside the range (or too long to
// hold), a general reason of its command for anything that is no number.
std::int64_t WholeNumber(std::string_view aOption, std::string_view aText, std::int64_t aMin, std::int64_t aMax,
                         const TUsageError& aOutOfRange) {
    // The prepared error also tells which command is being parsed, so both kinds of failure lead
    // to the same synopsis.
    const TCliCommand aCommand = aOutOfRange.Command();
    std::int64_t value = 0;
    const char* const end = aText.data() + aText.size();
    // Only the sign is removed for the test. A lone "-" leaves nothing and is refused, as are "",
    // "+5", " 5" and "1e3". "-5" is a number and goes on to the range check, so it is reported as
    // out of range and not as malformed.
    const std::string_view digits = aText.starts_with('-') ? aText.substr(1) : aText;
    const bool allDigits =
        !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (!allDigits)
        throw TUsageError(std::string(aOption) + ": " + Quoted(aText) + " is not a whole number", aCommand);
    // Converts the text with its sign. The digits have been checked, so an error here means that
    // the number does not fit 64 bits; it is then reported as out of range, like a number that
    // fits but lies beyond the limits.
    const auto [ptr, error] = std::from_chars(aText.data(), end, value);
    if (error != std::errc() || ptr != end || value < aMin || value > aMax) throw aOutOfRange;
    return value;
}

// Takes the text and not a number, so that a value too long for 64 bits can still be quoted as it
// was typed.
std::string RangeText(std::string_view aOption, std::string_view aText, std::int64_t aMin, std::int64_t aMax) {
    return std::string(aOption) + ": " + std::string(aText) + " is out of range " + std::to_string(aMin) + " ... " +
           std::to_string(aMax);
}

std::int64_t InRange(std::string_view aOption, std::string_view aText, std::int64_t aMin, std::int64_t aMax,
                     TCliCommand aCommand) {
    // The error is built on each call, before it is known whether it is needed, since WholeNumber
    // throws the object it is handed.
    return WholeNumber(aOption, aText, aMin, aMax, TUsageError(RangeText(aOption, aText, aMin, aMax), aCommand));
}

// One of the speeds the window offers.
std::uint32_t BaudRate(std::string_view aOption, std::string_view aText, TCliCommand aCommand) {
    // One message for two failures: a number outside 1 ... 4294967295, thrown by WholeNumber, and
    // a number within it that is not in kLineBaudRates, thrown at the end. Text that is no number
    // gets WholeNumber's own message instead.
    const std::string wrong = std::string(aOption) + ": " + std::string(aText) + " is not one of " + SpeedsText(", ");
    const std::int64_t baud = WholeNumber(aOption, aText, 1, 0xFFFFFFFF, TUsageError(wrong, aCommand));
    // Returning the table's entry gives the 32-bit type without a cast. The comparison itself is
    // made in 64 bits.
    for (const std::uint32_t known : kLineBaudRates)
        if (baud == known) return known;
    throw TUsageError(wrong, aCommand);
}

// Stores the value of one option into aOptions.
void TakeOption(TCliOptions& aOptions, std::string_view aName, std::string_view aValue) {
    // Branches are tried from the top, and some names mean different things by command, so the
    // branches that also test the command must stay above the general ones for the same name. The
    // chain has no final else: a name without a branch would be accepted and its value dropped.
    const TCliCommand command = aOptions.fCommand;
    // The MQTT and alarm options are recognised by group and stored by their own functions, each
    // of which receives only its own part of aOptions. Rules that involve several of these options
    // wait for the checks at the end of ParseCliArguments.
    if (IsMqttOption(aName)) {
        TakeMqttOption(aOptions.fMqtt, aName, aValue);
    } else if (IsAlarmOption(aName)) {
        TakeAlarmOption(aOptions.fAlarms, aName, aValue);
    } else if (aName == "--format") {
        const std::optional<TOutputFormat> format = OutputFormatFromName(aValue);
        // The result is empty for a name that is no format, which is tested before the value is
        // read out of it.
        if (!format) throw TUsageError("--format: " + Quoted(aValue) + " is not one of text, csv, json", command);
        aOptions.fFormat = *format;
    } else if (aName == "--lang") {
        // "system" is tested apart because it is stored as an empty fLanguage, while an empty
        // result from ParseLanguageChoice for another word means that the word is refused.
        if (aValue != "system" && !ParseLanguageChoice(aValue))
            throw TUsageError("--lang: " + Quoted(aValue) + " is not one of ru, en, system", command);
        aOptions.fLanguage = aValue == "system" ? std::nullopt : ParseLanguageChoice(aValue);
    } else if (aName == "--port") {
        // An empty value can arrive from --port= or from an empty quoted argument. The test for a
        // missing option looks only at names, so it would let this one through.
        if (aValue.empty()) throw TUsageError("--port: the port's name is empty", command);
        aOptions.fPort = std::string(aValue);
    } else if (aName == "--baud" && aValue == "all" && (command == ccScan || command == ccFind)) {
        // Only scan and find reach this. With another command "all" falls to the next branch,
        // where it is refused as not being a whole number. fBaudRate gets the first speed, so it
        // holds a real speed in this case too.
        aOptions.fAllSpeeds = true;
        aOptions.fBaudRate = kLineBaudRates.front();
    } else if (aName == "--baud") {
        aOptions.fBaudRate = BaudRate(aName, aValue, command);
    } else if (aName == "--delay") {
        // A value below the minimums named in the help is accepted and stored as given: --delay 0
        // leaves 0 in fDelayMs, and nothing here raises it.
        aOptions.fDelayMs = static_cast<std::int32_t>(InRange(aName, aValue, 0, kMaxDelayMs, command));
    } else if (aName == "--timeout") {
        // Out of range, the window's own words, in the log's language.
        aOptions.fTimeoutMs = static_cast<std::int32_t>(
            WholeNumber(aName, aValue, kMinSearchTimeoutMs, kMaxSearchTimeoutMs,
                        TUsageError::OfLineText(line_messages::kTimeoutOutOfRange, command)));
    } else if (aName == "--driver") {
        if (aValue.empty()) throw TUsageError("--driver: the driver's name is empty", command);
        aOptions.fDriver = std::string(aValue);
    } else if (aName == "--to" && command == ccSetSpeed) {
        // Has to precede the general --to branch further down, which would read the speed as a
        // sensor address.
        aOptions.fNewBaudRate = BaudRate(aName, aValue, command);
    } else if (aName == "--value") {
        // Only the byte range is checked here: 255 passes and 256 is refused. Whether a family
        // takes the value is not known at this point.
        aOptions.fFilter = static_cast<std::uint32_t>(InRange(aName, aValue, 0, kMaxFilter, command));
    } else if ((aName == "--from" || aName == "--to") && command == ccStats) {
        // twoLocal selects how a time without an offset is read: as the machine's local time, as
        // the help promises. Each bound is stored by itself; their order is checked after the
        // loop, when both may be known.
        const std::optional<TRecordTime> time = ParseIsoTime(aValue, twoLocal);
        if (!time)
            throw TUsageError(std::string(aName) + ": " + Quoted(aValue) +
                                  " is not an ISO 8601 time (2026-12-16T05:33:12+03:00)",
                              command);
        (aName == "--from" ? aOptions.fSince : aOptions.fUntil) = time;
    } else if (aName == "--from" || aName == "--to") {
        // The check allows 0 although the message names 1 as the lowest address. That lets 0
        // through to the fuller explanation below, while a number such as -1 or one above the
        // maximum gets the plain range message.
        const auto address = static_cast<std::uint8_t>(
            WholeNumber(aName, aValue, 0, kMaxAddress, TUsageError(RangeText(aName, aValue, 1, kMaxAddress), command)));
        if (address == 0) {
            throw TUsageError(std::string(aName) +
                                  ": address 0 is not allowed in a search range (every sensor answers there); "
                                  "use find for the one sensor on a line",
                              command);
        }
        (aName == "--from" ? aOptions.fFrom : aOptions.fTo) = address;
    } else if (aName == "--address") {
        // Records that an address was given. Address 0 is a valid value, so fAddress alone could
        // not show whether the option was used, and for stats leaving it out means all sensors.
        aOptions.fOneAddress = true;
        aOptions.fAddress = static_cast<std::uint8_t>(InRange(aName, aValue, 0, kMaxAddress, command));
    } else if (aName == "--new") {
        // 0 is accepted at this point because --yes, which permits it, may still follow;
        // ParseCliArguments decides after the last word.
        aOptions.fNewAddress = static_cast<std::uint8_t>(InRange(aName, aValue, 0, kMaxAddress, command));
    } else if (aName == "--count") {
        // 0 is not an error: it asks for reading without an end.
        aOptions.fCount = static_cast<std::uint32_t>(InRange(aName, aValue, 0, kMaxCount, command));
    } else if (aName == "--interval") {
        aOptions.fIntervalMs = static_cast<std::uint32_t>(InRange(aName, aValue, 0, kMaxPollIntervalMs, command));
    } else if (aName == "--output") {
        if (aValue.empty()) throw TUsageError("--output: the file's name is empty", command);
        aOptions.fOutput = aValue;
    } else if (aName == "--units") {
        // The names are matched exactly and case matters. A refused word leaves by the exception,
        // so fUnits is not changed.
        if (aValue == "deg")
            aOptions.fUnits = auDegrees;
        else if (aValue == "arcsec")
            aOptions.fUnits = auArcSeconds;
        else
            throw TUsageError("--units: " + Quoted(aValue) + " is not one of deg, arcsec", command);
    }
}

bool IsHelp(std::string_view aArg) { return aArg == "--help" || aArg == "-h"; }

}  // namespace

TUsageError TUsageError::OfLineText(const char* aRussian, TCliCommand aCommand) {
    TUsageError error(aRussian, aCommand);
    // Keeps the pointer and not a copy: the text has to outlive the error, as a constant from
    // line_messages does. It is also the key by which Reason finds the text in the chosen
    // language.
    error.fLineText = aRussian;
    return error;
}

std::string TUsageError::Reason(TUiLanguage aLanguage) const {
    // Only errors made by OfLineText depend on aLanguage. For the others what() is returned, whose
    // text was fixed when the error was made.
    return fLineText != nullptr ? LineText(fLineText, aLanguage) : what();
}

// Looks for --lang alone, apart from ParseCliArguments, so that a language can be had even from
// arguments the parser refuses. Both "--lang en" and "--lang=en" are understood. The first usable
// one decides, and an empty result leaves the choice to the environment.
std::optional<TUiLanguage> LanguageOfArguments(std::span<const std::string_view> aArgs) {
    for (std::size_t i = 0; i < aArgs.size(); ++i) {
        std::string_view value;
        // A final --lang with nothing after it is passed over, which keeps the read of the next
        // word inside the span. Reporting the missing value is left to the parser.
        if (aArgs[i] == "--lang" && i + 1 < aArgs.size())
            value = aArgs[i + 1];
        else if (aArgs[i].starts_with("--lang="))
            value = aArgs[i].substr(std::string_view("--lang=").size());
        else
            continue;
        // "system", or a word --lang refuses: the environment's.
        return value == "system" ? std::nullopt : ParseLanguageChoice(value);
    }
    return std::nullopt;
}

// Expects the arguments without the program's name, so that aArgs[0] is the command. It returns a
// complete result or throws at the first fault found. The phases are a leading --help or
// --version, the command, help anywhere after it, the words one by one, and then the rules between
// options.
TCliOptions ParseCliArguments(std::span<const std::string_view> aArgs) {
    TCliOptions options;
    if (aArgs.empty()) throw TUsageError("no command given", ccNone);
    const std::string_view first = aArgs[0];
    if (IsHelp(first) || first == "--version") {
        // Just one of the two flags is set. fCommand changes only when a command's help was asked
        // for, and the usual requirements, such as --port, do not apply on this path.
        options.fHelp = IsHelp(first);
        options.fVersion = !options.fHelp;
        // "--help scan" reads as "scan --help".
        const TCommandInfo* about = aArgs.size() == 2 && options.fHelp ? FindCommand(aArgs[1]) : nullptr;
        // A command name is looked up only for help followed by exactly one word. So "--version
        // scan", "--help nonsense" and "--help scan x" are refused, each naming the second word.
        if (about != nullptr)
            options.fCommand = about->fCommand;
        else if (aArgs.size() > 1)
            throw TUsageError(Quoted(aArgs[1]) + " after " + std::string(first), ccNone);
        return options;
    }
    const TCommandInfo* command = FindCommand(first);
    if (command == nullptr) {
        // A leading dash suggests an option placed before the command, so it gets its own message:
        // "--port x scan" is told that a command comes first, "scna" that it is unknown.
        throw TUsageError(first.starts_with('-') ? "a command comes first, not " + Quoted(first)
                                                 : "unknown command " + Quoted(first),
                          ccNone);
    }
    options.fCommand = command->fCommand;
    const std::span<const std::string_view> rest = aArgs.subspan(1);
    // Help is looked for before anything else is judged, so "scan --bogus --help" shows the help
    // instead of an error. The search does not know values from options: in "scan --port -h" the
    // -h also asks for help.
    for (const std::string_view arg : rest) {
        if (IsHelp(arg)) {
            options.fHelp = true;
            return options;
        }
    }

    // The option names met so far, without their values. It serves twice: to refuse repeats in the
    // loop, and to tell afterwards what the user wrote from what is a default. The views refer to
    // the caller's words.
    std::vector<std::string_view> seen;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        std::string_view name = rest[i];
        std::optional<std::string_view> value;
        // A word with a single dash lands here as well, since options start with two. Values
        // standing apart do not: the end of the loop body has already consumed them with their
        // option.
        if (!name.starts_with("--")) {
            // zero-mode's one word: the mode to set.
            const bool modeFree = options.fCommand == ccZeroMode && options.fZeroMode == zmcRead;
            // zmcRead stands for no mode given yet, so a mode is taken once. In "absolute
            // relative" the first word sets the mode and the second is reported as an unexpected
            // argument.
            if (modeFree && name == "absolute") {
                options.fZeroMode = zmcAbsolute;
                continue;
            }
            if (modeFree && name == "relative") {
                options.fZeroMode = zmcRelative;
                continue;
            }
            // The first non-empty word is the recording, and it may stand before, between or after
            // the options. A second word finds fStatsFile filled and is refused below, as an empty
            // word is.
            if (options.fCommand == ccStats && options.fStatsFile.empty() && !name.empty()) {
                options.fStatsFile = std::string(name);
                continue;
            }
            if (options.fCommand == ccZeroMode && options.fZeroMode == zmcRead)
                throw TUsageError(Quoted(name) + " is not one of absolute, relative", options.fCommand);
            throw TUsageError("unexpected argument " + Quoted(name), options.fCommand);
        }
        // Splits at the first equals sign only, so a value may contain more of them:
        // --output=a=b.csv gives the name --output and the value a=b.csv. With --port= the value
        // is present but empty, which differs from a missing one.
        if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
            // The value has to be taken before the next line shortens the name, since both are cut
            // from the same view.
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const TOptionInfo* option = FindOption(name, options.fCommand);
        if (option == nullptr) throw TUsageError("unknown option " + std::string(name), options.fCommand);
        // FindOption may return a row for other commands when no row fits this one, so the mask
        // has to be tested again here.
        if ((option->fCommands & Bit(options.fCommand)) == 0) {
            throw TUsageError(std::string(name) + " does not apply to " + std::string(command->fName),
                              options.fCommand);
        }
        // A repeat is refused, so neither value silently wins. Names are compared after the split,
        // so --port=a followed by --port b counts as a repeat.
        for (const std::string_view earlier : seen)
            if (earlier == name) throw TUsageError(std::string(name) + " is given twice", options.fCommand);
        seen.push_back(name);

        if (option->fValueName.empty()) {
            // Even an empty value is refused, as in --all=, because the equals sign alone makes
            // the value present.
            if (value) throw TUsageError(std::string(name) + " takes no value", options.fCommand);
            // The switches besides --help.
            (name == "--all"         ? options.fAll
             : name == "--reconnect" ? options.fReconnect
             : name == "--fast"      ? options.fFast
                                     : options.fYes) = true;
            // The choice above ends in fYes for whatever name is left over, so a new switch needs
            // an arm of its own or it would count as --yes.
            continue;
        }
        // "[PREFIX]": the value may be left out (read takes no other words),
        // and then it is the default.
        const bool optional = option->fValueName.starts_with('[');
        // With --mqtt-discovery as the last word, or followed by an option, the default prefix is
        // stored. "--mqtt-discovery home" goes on below and takes home as the value.
        // "--mqtt-discovery=" has a value, though an empty one, and so does not get the default.
        if (!value && optional && (i + 1 >= rest.size() || rest[i + 1].starts_with("--"))) {
            TakeOption(options, name, kMqttDefaultDiscoveryPrefix);
            continue;
        }
        // Only two dashes mark the next option, so a negative number may stand apart: "--limit-x
        // -1" hands -1 to the option's own check. A value that really begins with two dashes has
        // to be joined by an equals sign, as in --output=--a.csv.
        if (!value) {
            // A value never starts with "--" when it stands apart: that is the
            // next option, and this one's value was forgotten.
            if (i + 1 >= rest.size() || rest[i + 1].starts_with("--"))
                throw TUsageError(std::string(name) + " needs a value (" + std::string(option->fValueName) + ")",
                                  options.fCommand);
            // Moving i on consumes the value; otherwise the loop would meet it again as a word of
            // its own.
            value = rest[++i];
        }
        TakeOption(options, name, *value);
    }

    // Answers whether the user wrote the option, which the stored values cannot show: --from 1
    // leaves the same fFrom as the default does.
    const auto given = [&seen](std::string_view aName) {
        for (const std::string_view name : seen)
            if (name == aName) return true;
        return false;
    };
    // Tests only that the name was written. Whether its value is acceptable was settled in
    // TakeOption.
    const auto require = [&](std::string_view aName) {
        if (!given(aName)) throw TUsageError(std::string(aName) + " is required", options.fCommand);
    };
    // The rules between options start here, after the last word, so the order in which the options
    // were typed does not matter.
    if ((Bit(options.fCommand) & kLineCommands) != 0) require("--port");
    // read has to be handled before the general case: it belongs to kSensorCommands too, and the
    // last branch would demand --address even when --all takes its place.
    if (options.fCommand == ccRead && options.fAll) {
        if (given("--address")) throw TUsageError("--address and --all exclude each other", options.fCommand);
    } else if (options.fCommand == ccRead) {
        // Without --all no range is scanned, so its bounds would have no effect. When both were
        // given, the message names --from.
        if (given("--from") || given("--to"))
            throw TUsageError(std::string(given("--from") ? "--from" : "--to") + " needs --all", options.fCommand);
        require("--address");
    } else if ((Bit(options.fCommand) & kSensorCommands) != 0) {
        require("--address");
    }
    // The checks also receive given, because fMqtt and fAlarms hold defaults as well and do not
    // show which options were written.
    if (options.fCommand == ccRead) CheckMqttOptions(options.fMqtt, given);
    if (options.fCommand == ccRead) CheckAlarmOptions(options.fAlarms, given);
    if (options.fCommand == ccStats) {
        if (options.fStatsFile.empty()) throw TUsageError("stats needs FILE, the recording to read", options.fCommand);
        // Compared only when both bounds exist; one alone leaves the other side open. Equal times
        // pass, and since both bounds are included they still select the rows of that moment.
        if (options.fSince && options.fUntil && *options.fSince > *options.fUntil)
            throw TUsageError("--from is after --to", options.fCommand);
    }
    if (options.fCommand == ccSetAddress) require("--new");
    if (options.fCommand == ccSetSpeed) require("--to");
    if (options.fCommand == ccSetFilter) require("--value");
    // Here --yes is needed in all cases, while set-address below asks for it only with the new
    // address 0. Both commands share the one flag.
    if (options.fCommand == ccFactoryReset && !options.fYes) {
        throw TUsageError("factory-reset needs --yes: the sensor's address and speed may change", options.fCommand);
    }
    // The test sees the final values, so one bound alone is checked against the other's default.
    // Equal bounds pass and mean a single address. "--from 10 --to 5" is refused in whichever
    // order the two were typed.
    if (options.fFrom > options.fTo) {
        throw TUsageError("--from " + std::to_string(options.fFrom) + " is above --to " + std::to_string(options.fTo),
                          options.fCommand);
    }
    // Completes the check that TakeOption left open: "--new 0 --yes" and "--yes --new 0" both
    // pass, and 0 without --yes is refused.
    if (options.fCommand == ccSetAddress && options.fNewAddress == 0 && !options.fYes) {
        throw TUsageError("--new 0: a sensor at address 0 does not work properly; add --yes to set it all the same",
                          options.fCommand);
    }
    return options;
}

std::string_view CommandName(TCliCommand aCommand) {
    // ccNone is answered with an empty name because InfoOf would throw for it.
    return aCommand == ccNone ? std::string_view() : InfoOf(aCommand).fName;
}

// Two layouts: a fixed text for ccNone, and for a command a page put together from both tables in
// the order synopsis, description, options, columns and exit status.
std::string HelpText(TCliCommand aCommand) {
    if (aCommand == ccNone) {
        std::string text =
            "Usage: tarvel-cli COMMAND [options]\n"
            "       tarvel-cli COMMAND --help\n"
            "\n"
            "Tarvel's commands for the inclinometers on one RS-485 line, from a\n"
            "terminal or a script. The driver libraries are loaded from the\n"
            "program's own folder.\n"
            "\n"
            "Commands:\n"
            "  ports         list the serial ports that can be opened now\n"
            "  scan          search an address range for sensors\n"
            "  find          quick search for the one sensor on the line\n"
            "  set-address   give a sensor a new address and have it store it\n"
            "  read          read a sensor's angles and temperatures (or every\n"
            "                sensor of an address range: --all)\n"
            "  zero-mode     read or set a sensor's zero mode\n"
            "  set-speed     give a sensor a new line speed and check it there\n"
            "  set-filter    set a sensor's filter constant\n"
            "  save          have a sensor store its settings\n"
            "  factory-reset bring back a sensor's factory settings\n"
            "  stats         sum up a recording's readings (read --output)\n"
            "\n"
            "Data goes to standard output as text, csv or json (--format); the\n"
            "line's log, in the words of Tarvel's window, goes to standard error.\n"
            "\n"
            "Exit status: 0 done; 1 a sensor did not answer or refused; 2 wrong\n"
            "usage; 3 the port could not be opened; 4 a file could not be used;\n"
            "7 read: an alarm was raised;\n"
            "130 stopped by Ctrl+C or SIGTERM (after the exchange under way).\n"
            "\n"
            "  -h, --help    this text\n"
            "  --version     the version\n";
        return text;
    }
    const TCommandInfo& info = InfoOf(aCommand);
    std::string text = "Usage: tarvel-cli " + std::string(info.fSynopsis) + "\n\n" + std::string(info.fAbout) +
                       "\nOptions:\n";
    // The column where the descriptions start. A head of up to 19 characters shares a line with
    // its description and keeps at least one space before it.
    constexpr std::size_t kHelpColumn = 20;
    for (const TOptionInfo& option : Options()) {
        // The same mask that decides what the parser accepts selects the rows, so for --to the
        // set-speed page shows the new speed and the scan page the last address.
        if ((option.fCommands & Bit(aCommand)) == 0) continue;
        std::string head = "  " + std::string(option.fName);
        if (!option.fValueName.empty()) head.append(" ").append(option.fValueName);
        // A name too long for the column stands on a line of its own.
        if (head.size() + 1 > kHelpColumn) {
            // "  --mqtt-cafile FILE" has 20 characters and would touch the description, so it
            // takes this path; "  --hysteresis DEG" has 18 and does not.
            text += head + "\n";
            head.clear();
        }
        // Pads a short head to the column. After the clear above it yields 20 spaces, so the
        // description then starts under an empty margin.
        head.resize(kHelpColumn, ' ');
        std::string_view help = option.fHelp;
        bool firstLine = true;
        while (!help.empty()) {
            const std::size_t end = help.find('\n');
            // When no line break is left, end is npos and substr takes all the remaining text, so
            // the last line needs no case of its own.
            text += (firstLine ? head : std::string(kHelpColumn, ' ')) + std::string(help.substr(0, end)) + "\n";
            firstLine = false;
            help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
        }
    }
    // Only the blank line is added, since fOutput brings its own final line break.
    return text + "\n" + std::string(info.fOutput);
}

std::string UsageErrorText(const TUsageError& aError, TUiLanguage aLanguage) {
    std::string text = "tarvel-cli: " + aError.Reason(aLanguage) + "\n";
    // Without a known command there is no synopsis to show, so the general usage is printed. This
    // also keeps ccNone away from InfoOf.
    if (aError.Command() == ccNone) {
        return text + "Usage: tarvel-cli COMMAND [options] (ports, scan, find, set-address, read,\n"
                      "       zero-mode, set-speed, set-filter, save, factory-reset)\n"
                      "Try 'tarvel-cli --help' for more.\n";
    }
    const TCommandInfo& info = InfoOf(aError.Command());
    // Only the synopsis and a pointer to --help follow the reason, and not the whole option list,
    // so the reason stays in view.
    return text + "Usage: tarvel-cli " + std::string(info.fSynopsis) + "\nTry 'tarvel-cli " +
           std::string(info.fName) + " --help' for more.\n";
}

// TARVEL_VERSION has to expand to a string literal, since the three parts are joined at compile
// time.
std::string VersionText() { return "tarvel-cli " TARVEL_VERSION "\n"; }
