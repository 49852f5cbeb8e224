/*
 * Holds the command line's reference data, a table of commands with their help texts and a list of
 * options with the commands each belongs to, and looks things up in both. FindCommand leads from a
 * typed name to a command, InfoOf from a command to its texts, and FindOption from an option's
 * name and a command to the row that applies. The results point into static data, so callers own
 * nothing and must not free it. Command texts are fixed literals; option texts are put together at
 * the first call of Options(), many of their limits and defaults coming from named constants.
 */
#include "cli_option_table.h"

#include <stdexcept>

#include "tilt_alarm.h"

namespace {

// Turns a constant into text for the help. The 64-bit parameter takes the limits and defaults
// whatever integer type they are declared with. It returns a std::string, which is what lets the
// rows below join literals with +: two bare literals can stand side by side but cannot be added.
std::string Number(std::int64_t aValue) { return std::to_string(aValue); }

// The settings commands' columns and exit status.
#define SETTING_COLUMNS                                                       \
    "Columns: address, driver, setting, value, result (the first failure's\n" \
    "text, or \"ОК.\").\n"
// A macro and not a named constant, because only literals that stand side by side are joined by
// the compiler, and kCommands needs one finished literal for each text. In a row it follows the
// command's own "Value: ..." line, so both that line and SETTING_COLUMNS must end in a newline.
// set-speed writes its own exit status instead: its 1 also covers a sensor silent at the new
// speed, and its 3 a port that does not open at either speed.
#define SETTING_EXIT                                                      \
    "Exit status: 0 done; 1 no sensor at A, or it refused or lacks the\n" \
    "command; 2 wrong usage; 3 the port did not open; 130 stopped.\n"

// One row for each command: its identifier, the name typed, the synopsis, what it does, and last
// its columns with the exit status. The texts carry their own line breaks, and a synopsis that
// runs on indents its next lines by hand, so a longer line has to be wrapped here. Nothing ties a
// synopsis to Options(): an option added, renamed or given to another command has to be changed in
// both places. A new command needs a row here, or InfoOf throws for it. Names must differ, since
// FindCommand takes the first that matches.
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

}  // namespace

// Lists the line speeds for a help text, in the order of kLineBaudRates, so that the help follows
// that table when it changes. aLastJoin goes before the last speed in place of a comma.
// aBreakAfter is the number of speeds on the first line; 0 gives no line break at all, since the
// break is looked for only from the second speed on.
std::string SpeedsText(std::string_view aLastJoin, std::size_t aBreakAfter) {
    std::string text;
    // Counted by index because the separator depends on the position: it is written before a
    // speed, never after one, so the text ends with a number and the caller can go on with its own
    // words.
    for (std::size_t i = 0; i < kLineBaudRates.size(); ++i) {
        // The last speed is tested for first, so its join wins over a line break due at the same
        // place. With speeds A, B, C, D, the join " or " and a break after 2, i = 0 adds no
        // separator, i = 1 adds ", ", i = 2 adds ",\n" and i = 3 adds " or ": "A, B,\nC or D". The
        // list needs two speeds or more: a single one would be the last as well as the first, and
        // the text would begin with the join.
        if (i + 1 == kLineBaudRates.size())
            text += aLastJoin;
        else if (i > 0)
            text += i == aBreakAfter ? ",\n" : ", ";
        text += Number(kLineBaudRates[i]);
    }
    return text;
}

// The list is built once, at the first call, and the same vector is returned from then on.
// FindOption hands out pointers into it, which stay good because it is const and never grows. It
// is a vector filled at run time, unlike kCommands, because its texts are joined from numbers. C++
// makes the first call safe to race: other threads wait until the list is complete.
const std::vector<TOptionInfo>& Options() {
    // A row holds the option's name, the placeholder of its value, the set of commands that take
    // it as bits, and its help. An empty placeholder marks an option without a value, and
    // brackets, as in [PREFIX], a value that may be left out. A name may have several rows when
    // its meaning depends on the command: --to is a last address for scan and read, a speed for
    // set-speed and a time for stats. The command bits of such rows must not overlap, because
    // FindOption returns the first row that fits.
    static const std::vector<TOptionInfo> options = {
        {"--port", "PATH", kLineCommands,
         "the serial port: a device path (/dev/ttyUSB0,\n"
         "/dev/serial/by-id/...) or COMn; required"},
        {"--baud", "N", kLineCommands,
         "line speed in bit/s: " + SpeedsText(" or ", 5) + " (default " + Number(kDefaultBaudRate) +
             ");\n"
             "scan and find also take all: each of them in turn"},
        {"--delay", "MS", kLineCommands,
         "pause before each answer is read, " + Number(kDelayBeforeReadMinMs) + " ... " +
             Number(kDelayBeforeReadMaxMs) + " ms;\nbelow " + Number(TComPortDeviceTransport::kMinDelayBeforeReadMs) +
             " counts as " + Number(TComPortDeviceTransport::kMinDelayBeforeReadMs) + " (default " +
             Number(kDefaultDelayBeforeReadMs) + "); with --fast the\nlongest wait for an answer to begin, below " +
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
        {"--new", "N", Bit(ccSetAddress),
         "the new address, 0 ... " + Number(kMaxAddress) + "; required (0 needs --yes)"},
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
         "raise an alarm, and back inside that clear it,\n" +
             Number(kMinAlarmRun) + " ... " + Number(kMaxAlarmRun) + " (default " + Number(kDefaultAlarmDwell) + ")"},
        {"--no-answer", "N", Bit(ccRead),
         "with a limit: failed poll cycles in a row that raise\n"
         "the alarm NOANSWER, " +
             Number(kMinAlarmRun) + " ... " + Number(kMaxAlarmRun) + " (default " + Number(kDefaultNoAnswerCycles) +
             ")"},
        {"--from", "TIME", Bit(ccStats),
         "only the rows from TIME on: ISO 8601 as in the file,\n"
         "2026-12-16T05:33:12+03:00 (Z for UTC; seconds and their\n"
         "fraction may be left out); without an offset, the\n"
         "machine's local time (default: the first row)"},
        {"--to", "TIME", Bit(ccStats), "only the rows up to TIME, included, as --from\n(default: the last row)"},
        {"--address", "A", Bit(ccStats),
         "only the rows of the sensor at address A, 0 ... " + Number(kMaxAddress) + "\n(default: every sensor)"},
        {"--format", "F", kEveryCommand, "text, csv or json: one object per line (default text)"},
        {"--lang", "L", kEveryCommand,
         "ru or en: the language of the log on standard error\n(default system: the locale's; on Windows the\ndisplay language)"},
        {"--help", "", kEveryCommand, "this text"},
    };
    // Some ranges above are plain text, such as 10 ... 10000000 for --mqtt-queue, and do not
    // follow a constant: a changed limit must be changed there by hand. Those of --dwell and
    // --no-answer come from kMinAlarmRun and kMaxAlarmRun, the same bounds that the alarm options'
    // refusals print, so help and messages agree.
    return options;
}

// The name must match in full and in case: "scan" is found, while "Scan", "sc" and an empty name
// give nullptr, which the caller has to test for before using the result.
const TCommandInfo* FindCommand(std::string_view aName) {
    // Taken by reference, because the address of the entry is returned: a copy would be gone once
    // the loop ended.
    for (const TCommandInfo& info : kCommands)
        if (info.fName == aName) return &info;
    return nullptr;
}

// The way back from an identifier to its row. It returns a reference, so callers have no null to
// test for, unlike with FindCommand, whose name comes from outside and may be wrong.
const TCommandInfo& InfoOf(TCliCommand aCommand) {
    for (const TCommandInfo& info : kCommands)
        if (info.fCommand == aCommand) return info;
    // Reached only when a TCliCommand has no row in kCommands. That is a mistake in the program
    // and not in what the user typed, hence a logic_error and not a usage error.
    throw std::logic_error("a command without its description");
}

// Finds the row of an option for one command, with three outcomes: the row that serves aCommand;
// failing that, the first row of that name, which belongs to other commands; or nullptr when no
// option has the name. A result that is not null therefore does not mean that the command takes
// the option. The caller has to test fCommands for the command's bit, and can so tell an unknown
// option from one given to the wrong command.
const TOptionInfo* FindOption(std::string_view aName, TCliCommand aCommand) {
    const TOptionInfo* any = nullptr;
    for (const TOptionInfo& option : Options()) {
        if (option.fName != aName) continue;
        // The inner parentheses are needed: != binds tighter than &, so without them the mask
        // would be combined with the result of the comparison.
        if ((option.fCommands & Bit(aCommand)) != 0) return &option;
        // Remembers the first row of the name but goes on looking, since a later one may serve the
        // command. For --to with set-speed, the row of scan and read comes first and is kept here,
        // then the set-speed row fits and is returned. Stopping at the first row would describe
        // the new speed as a last address.
        if (any == nullptr) any = &option;
    }
    // No row of the name serves the command. For --qos with scan this is the row of read; for a
    // name that is in no row it is still nullptr.
    return any;
}
