/*
 * Turns the argument words of tarvel-cli into a TCliOptions and builds the texts for help, usage
 * errors and the version. ParseCliArguments settles help and version first, then finds the
 * command, walks its words and hands option values to TakeOption, and last checks what the options
 * need of one another. A refusal here is thrown as a TUsageError carrying its command, or ccNone
 * while none is known, and UsageErrorText picks the usage lines by it. LanguageOfArguments stands
 * apart: it finds the language without parsing the rest, so it also answers for a line the parser
 * refuses.
 */
#include "cli_options.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "cli_option_table.h"
#include "line_constants.h"
#include "line_messages.h"

namespace {

// The quotes keep an empty argument visible in a message, as ''.
std::string Quoted(std::string_view aText) { return "'" + std::string(aText) + "'"; }

// A decimal whole number aMin ... aMax: an optional minus and digits, nothing
// else. Throws aOutOfRange for a number outside the range (or too long to
// hold), a general reason of its command for anything that is no number.
std::int64_t WholeNumber(std::string_view aOption, std::string_view aText, std::int64_t aMin, std::int64_t aMax,
                         const TUsageError& aOutOfRange) {
    // The ready-made range error also brings the command, so the "not a whole number" error is
    // tied to the same one.
    const TCliCommand aCommand = aOutOfRange.Command();
    std::int64_t value = 0;
    const char* const end = aText.data() + aText.size();
    // The minus is set aside only for the digit check; from_chars below gets the whole text. So
    // "-5" is a number and fails by its range, while "-", "+5", "5 " and the empty text are no
    // numbers.
    const std::string_view digits = aText.starts_with('-') ? aText.substr(1) : aText;
    const bool allDigits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (!allDigits) throw TUsageError(std::string(aOption) + ": " + Quoted(aText) + " is not a whole number", aCommand);
    const auto [ptr, error] = std::from_chars(aText.data(), end, value);
    // from_chars leaves value at 0 when the number does not fit 64 bits. Without the test of
    // error, "99999999999999999999" would pass as 0 wherever 0 is in range, as for --count.
    if (error != std::errc() || ptr != end || value < aMin || value > aMax) throw aOutOfRange;
    return value;
}

// With --value and "300" this gives "--value: 300 is out of range 0 ... 255".
std::string RangeText(std::string_view aOption, std::string_view aText, std::int64_t aMin, std::int64_t aMax) {
    return std::string(aOption) + ": " + std::string(aText) + " is out of range " + std::to_string(aMin) + " ... " +
           std::to_string(aMax);
}

// WholeNumber with the usual range message, built from the same two bounds that are checked, so
// text and check cannot drift apart. The message is put together on each call, even when the
// number turns out fine.
std::int64_t InRange(std::string_view aOption, std::string_view aText, std::int64_t aMin, std::int64_t aMax,
                     TCliCommand aCommand) {
    return WholeNumber(aOption, aText, aMin, aMax, TUsageError(RangeText(aOption, aText, aMin, aMax), aCommand));
}

// One of the speeds the window offers.
std::uint32_t BaudRate(std::string_view aOption, std::string_view aText, TCliCommand aCommand) {
    // One message serves both for a number outside 32 bits and for one that is merely not in the
    // list; only text that is no number gets WholeNumber's own reason.
    const std::string wrong = std::string(aOption) + ": " + std::string(aText) + " is not one of " + SpeedsText(", ");
    // These bounds only keep the number within an unsigned 32-bit speed; the list below decides
    // what is accepted.
    const std::int64_t baud = WholeNumber(aOption, aText, 1, 0xFFFFFFFF, TUsageError(wrong, aCommand));
    for (const std::uint32_t known : kLineBaudRates)
        if (baud == known) return known;
    throw TUsageError(wrong, aCommand);
}

// Stores the value of one option into aOptions.
void TakeOption(TCliOptions& aOptions, std::string_view aName, std::string_view aValue) {
    // The same name can mean different things by command, so fCommand must be set before the first
    // option is stored. Branches that also test the command stand before the general one of that
    // name: --to is a speed for set-speed, a time for stats and otherwise an address.
    const TCliCommand command = aOptions.fCommand;
    if (IsMqttOption(aName)) {
        TakeMqttOption(aOptions.fMqtt, aName, aValue);
    } else if (IsAlarmOption(aName)) {
        TakeAlarmOption(aOptions.fAlarms, aName, aValue);
    } else if (aName == "--format") {
        // The name and the value are checked before anything is stored, so a refused word leaves
        // fFormat as it was.
        const std::optional<TOutputFormat> format = OutputFormatFromName(aValue);
        if (!format) throw TUsageError("--format: " + Quoted(aValue) + " is not one of text, csv, json", command);
        aOptions.fFormat = *format;
    } else if (aName == "--lang") {
        if (aValue != "system" && !ParseLanguageChoice(aValue))
            throw TUsageError("--lang: " + Quoted(aValue) + " is not one of ru, en, system", command);
        // No value in fLanguage stands for "system"; a word that is neither that nor a known
        // language was refused just above.
        aOptions.fLanguage = aValue == "system" ? std::nullopt : ParseLanguageChoice(aValue);
    } else if (aName == "--port") {
        // An empty value can get this far, either as "--port=" or as an empty word after --port.
        if (aValue.empty()) throw TUsageError("--port: the port's name is empty", command);
        aOptions.fPort = std::string(aValue);
    } else if (aName == "--baud" && aValue == "all" && (command == ccScan || command == ccFind)) {
        // "all" counts only for scan and find; with another command it falls through to BaudRate
        // and is refused as no whole number. fBaudRate still gets a real speed, the first in the
        // list.
        aOptions.fAllSpeeds = true;
        aOptions.fBaudRate = kLineBaudRates.front();
    } else if (aName == "--baud") {
        aOptions.fBaudRate = BaudRate(aName, aValue, command);
    } else if (aName == "--delay") {
        aOptions.fDelayMs =
            static_cast<std::int32_t>(InRange(aName, aValue, kDelayBeforeReadMinMs, kDelayBeforeReadMaxMs, command));
    } else if (aName == "--timeout") {
        // Out of range, the window's own words, in the log's language.
        aOptions.fTimeoutMs =
            static_cast<std::int32_t>(WholeNumber(aName, aValue, kMinSearchTimeoutMs, kMaxSearchTimeoutMs,
                                                  TUsageError::OfLineText(line_messages::kTimeoutOutOfRange, command)));
    } else if (aName == "--driver") {
        if (aValue.empty()) throw TUsageError("--driver: the driver's name is empty", command);
        aOptions.fDriver = std::string(aValue);
    } else if (aName == "--to" && command == ccSetSpeed) {
        aOptions.fNewBaudRate = BaudRate(aName, aValue, command);
    } else if (aName == "--value") {
        aOptions.fFilter = static_cast<std::uint32_t>(InRange(aName, aValue, 0, kMaxFilter, command));
    } else if ((aName == "--from" || aName == "--to") && command == ccStats) {
        // For stats the two names bound a span of time and go to fSince and fUntil, leaving the
        // address range fFrom and fTo untouched. Their order is checked after all options are
        // read, since either may come first.
        const std::optional<TRecordTime> time = ParseIsoTime(aValue, twoLocal);
        if (!time)
            throw TUsageError(
                std::string(aName) + ": " + Quoted(aValue) + " is not an ISO 8601 time (2026-12-16T05:33:12+03:00)",
                command);
        (aName == "--from" ? aOptions.fSince : aOptions.fUntil) = time;
    } else if (aName == "--from" || aName == "--to") {
        // 0 passes the check although the message gives 1 as the lowest, so that it reaches the
        // explanation below instead of a bare range error.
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
        // Records that one address was chosen, which the number alone cannot tell: 0 is accepted
        // here, unlike in a search range.
        aOptions.fOneAddress = true;
        aOptions.fAddress = static_cast<std::uint8_t>(InRange(aName, aValue, 0, kMaxAddress, command));
    } else if (aName == "--new") {
        aOptions.fNewAddress = static_cast<std::uint8_t>(InRange(aName, aValue, 0, kMaxAddress, command));
    } else if (aName == "--count") {
        // kMaxCount is the largest signed 32-bit number, so the cast loses nothing.
        aOptions.fCount = static_cast<std::uint32_t>(InRange(aName, aValue, 0, kMaxCount, command));
    } else if (aName == "--interval") {
        aOptions.fIntervalMs = static_cast<std::uint32_t>(InRange(aName, aValue, 0, kMaxPollIntervalMs, command));
    } else if (aName == "--output") {
        if (aValue.empty()) throw TUsageError("--output: the file's name is empty", command);
        aOptions.fOutput = aValue;
    } else if (aName == "--units") {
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

// Makes an error whose reason can be given in the log's language. Only the pointer is kept in
// fLineText, so aRussian must outlive the error, as a constant text does.
TUsageError TUsageError::OfLineText(const char* aRussian, TCliCommand aCommand) {
    TUsageError error(aRussian, aCommand);
    error.fLineText = aRussian;
    return error;
}

// An error made by OfLineText is looked up in aLanguage by its Russian text; for the others
// aLanguage plays no part and the text they were made with is returned.
std::string TUsageError::Reason(TUiLanguage aLanguage) const {
    return fLineText != nullptr ? LineText(fLineText, aLanguage) : what();
}

// Takes the first --lang in either spelling, "--lang en" or "--lang=en", and stops there. It
// throws no usage error of its own: a --lang with no word after it is passed over, and judging the
// value is left to TakeOption.
std::optional<TUiLanguage> LanguageOfArguments(std::span<const std::string_view> aArgs) {
    for (std::size_t i = 0; i < aArgs.size(); ++i) {
        std::string_view value;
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

// aArgs starts at the command, without the program's name. The result is either complete and
// checked, or has fHelp or fVersion set; in that case the other options were not read and required
// ones may be missing.
TCliOptions ParseCliArguments(std::span<const std::string_view> aArgs) {
    TCliOptions options;
    if (aArgs.empty()) throw TUsageError("no command given", ccNone);
    const std::string_view first = aArgs[0];
    // These two come before the command lookup, since neither is a command. At most one more word
    // is taken, and only a command's name after help: "--version scan" is refused with "'scan'
    // after --version".
    if (IsHelp(first) || first == "--version") {
        options.fHelp = IsHelp(first);
        options.fVersion = !options.fHelp;
        // "--help scan" reads as "scan --help".
        const TCommandInfo* about = aArgs.size() == 2 && options.fHelp ? FindCommand(aArgs[1]) : nullptr;
        if (about != nullptr)
            options.fCommand = about->fCommand;
        else if (aArgs.size() > 1)
            throw TUsageError(Quoted(aArgs[1]) + " after " + std::string(first), ccNone);
        return options;
    }
    const TCommandInfo* command = FindCommand(first);
    if (command == nullptr) {
        throw TUsageError(
            first.starts_with('-') ? "a command comes first, not " + Quoted(first) : "unknown command " + Quoted(first),
            ccNone);
    }
    // Set before any option is read: TakeOption, FindOption and the errors below all go by it.
    options.fCommand = command->fCommand;
    const std::span<const std::string_view> rest = aArgs.subspan(1);
    // Help is looked for in all the words before any is parsed, so it wins over mistakes
    // elsewhere: "read --count x --help" shows the help of read instead of refusing x. It also
    // wins where the word was meant as an option's value.
    for (const std::string_view arg : rest) {
        if (IsHelp(arg)) {
            options.fHelp = true;
            return options;
        }
    }

    // Option names met so far, without their values. They serve to refuse repeats here and to
    // tell, after the loop, what was really written from what is a default.
    std::vector<std::string_view> seen;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        std::string_view name = rest[i];
        std::optional<std::string_view> value;
        // Words without "--" belong to the command itself; one with a single dash counts among
        // them.
        if (!name.starts_with("--")) {
            // zero-mode's one word: the mode to set.
            const bool modeFree = options.fCommand == ccZeroMode && options.fZeroMode == zmcRead;
            // zmcRead doubles as "no mode given yet", so only the first word can set the mode. In
            // "zero-mode absolute relative" the second is refused as an unexpected argument.
            if (modeFree && name == "absolute") {
                options.fZeroMode = zmcAbsolute;
                continue;
            }
            if (modeFree && name == "relative") {
                options.fZeroMode = zmcRelative;
                continue;
            }
            // An empty fStatsFile means no file yet. An empty word is therefore not taken as the
            // file, and a second file name is refused below.
            if (options.fCommand == ccStats && options.fStatsFile.empty() && !name.empty()) {
                options.fStatsFile = std::string(name);
                continue;
            }
            if (options.fCommand == ccZeroMode && options.fZeroMode == zmcRead)
                throw TUsageError(Quoted(name) + " is not one of absolute, relative", options.fCommand);
            throw TUsageError("unexpected argument " + Quoted(name), options.fCommand);
        }
        // Cut at the first "=", so "--output=a=b.csv" keeps "a=b.csv" as its value. The name must
        // be cut before the lookup and the check for repeats; that way "--port=X" and "--port X"
        // count as the same option.
        if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        // FindOption falls back to an option of other commands, which lets a misplaced option be
        // told apart from an unknown one. Its command bits must therefore be tested before it is
        // used.
        const TOptionInfo* option = FindOption(name, options.fCommand);
        if (option == nullptr) throw TUsageError("unknown option " + std::string(name), options.fCommand);
        if ((option->fCommands & Bit(options.fCommand)) == 0) {
            throw TUsageError(std::string(name) + " does not apply to " + std::string(command->fName),
                              options.fCommand);
        }
        for (const std::string_view earlier : seen)
            if (earlier == name) throw TUsageError(std::string(name) + " is given twice", options.fCommand);
        seen.push_back(name);

        // A switch refuses even an empty value, as in "--all=". Whatever is not named in the chain
        // below sets fYes, the consent for factory-reset, so a new switch needs an arm of its own.
        if (option->fValueName.empty()) {
            if (value) throw TUsageError(std::string(name) + " takes no value", options.fCommand);
            // The switches besides --help.
            (name == "--all"         ? options.fAll
             : name == "--reconnect" ? options.fReconnect
             : name == "--fast"      ? options.fFast
                                     : options.fYes) = true;
            continue;
        }
        // "[PREFIX]": the value may be left out (read takes no other words),
        // and then it is the default.
        const bool optional = option->fValueName.starts_with('[');
        // Each option with a bracketed value name gets the discovery prefix as its default here;
        // another one with a different default would need its own case. "--name=" is not a
        // left-out value: it passes on the empty text.
        if (!value && optional && (i + 1 >= rest.size() || rest[i + 1].starts_with("--"))) {
            TakeOption(options, name, kMqttDefaultDiscoveryPrefix);
            continue;
        }
        if (!value) {
            // A value never starts with "--" when it stands apart: that is the
            // next option, and this one's value was forgotten.
            if (i + 1 >= rest.size() || rest[i + 1].starts_with("--"))
                throw TUsageError(std::string(name) + " needs a value (" + std::string(option->fValueName) + ")",
                                  options.fCommand);
            // Steps over the value, so the loop does not read it again as a word. A single dash is
            // let through: "--count -5" reaches the range check and is refused there with its
            // bounds. A value that starts with "--" can only be given with "=".
            value = rest[++i];
        }
        TakeOption(options, name, *value);
    }

    // Asks whether the option was written at all, which the fields of options cannot show once
    // they hold defaults.
    const auto given = [&seen](std::string_view aName) {
        for (const std::string_view name : seen)
            if (name == aName) return true;
        return false;
    };
    const auto require = [&](std::string_view aName) {
        if (!given(aName)) throw TUsageError(std::string(aName) + " is required", options.fCommand);
    };
    // From here on the checks concern the options together, so they wait until all are read and
    // their order on the line does not matter. The first one that fails is the one reported.
    if ((Bit(options.fCommand) & kLineCommands) != 0) require("--port");
    if (options.fCommand == ccRead && options.fAll) {
        if (given("--address")) throw TUsageError("--address and --all exclude each other", options.fCommand);
    } else if (options.fCommand == ccRead) {
        // Without --all, read asks one sensor, and a range would be silently ignored; it is
        // refused before --address is asked for, so the message names the real mix-up.
        if (given("--from") || given("--to"))
            throw TUsageError(std::string(given("--from") ? "--from" : "--to") + " needs --all", options.fCommand);
        require("--address");
    } else if ((Bit(options.fCommand) & kSensorCommands) != 0) {
        require("--address");
    }
    // These checks get given as well as the values, so they can tell an option that was written
    // from a default.
    if (options.fCommand == ccRead) CheckMqttOptions(options.fMqtt, given);
    if (options.fCommand == ccRead) CheckAlarmOptions(options.fAlarms, given);
    if (options.fCommand == ccStats) {
        if (options.fStatsFile.empty()) throw TUsageError("stats needs FILE, the recording to read", options.fCommand);
        // Compared only when both ends are given; equal times are allowed.
        if (options.fSince && options.fUntil && *options.fSince > *options.fUntil)
            throw TUsageError("--from is after --to", options.fCommand);
    }
    if (options.fCommand == ccSetAddress) require("--new");
    if (options.fCommand == ccSetSpeed) require("--to");
    if (options.fCommand == ccSetFilter) require("--value");
    if (options.fCommand == ccFactoryReset && !options.fYes) {
        throw TUsageError("factory-reset needs --yes: the sensor's address and speed may change", options.fCommand);
    }
    // With only one end given, it is compared with the other's default. Equal ends are allowed and
    // make a range of one address.
    if (options.fFrom > options.fTo) {
        throw TUsageError("--from " + std::to_string(options.fFrom) + " is above --to " + std::to_string(options.fTo),
                          options.fCommand);
    }
    // --new was required above, so a 0 here was typed and is not a default.
    if (options.fCommand == ccSetAddress && options.fNewAddress == 0 && !options.fYes) {
        throw TUsageError("--new 0: a sensor at address 0 does not work properly; add --yes to set it all the same",
                          options.fCommand);
    }
    return options;
}

// ccNone has no entry in the table and InfoOf must not be asked for it, hence the empty name.
std::string_view CommandName(TCliCommand aCommand) {
    return aCommand == ccNone ? std::string_view() : InfoOf(aCommand).fName;
}

// ccNone gives the general page, a fixed text whose list of commands is kept by hand. A command's
// own page is put together from the tables: synopsis, description, its options in table order,
// then columns and exit status.
std::string HelpText(TCliCommand aCommand) {
    if (aCommand == ccNone) {
        std::string text =
            "Usage: tarvel-cli COMMAND [options]\n"
            "       tarvel-cli COMMAND --help\n"
            "\n"
            "Tarvel's commands for the inclinometers on one RS-485 line, from a\n"
            "terminal or a script. The driver libraries are loaded from the\n"
            "program's own folder or, where it holds none, from the drivers\n"
            "folder installed with it (/usr/lib/<multiarch>/tarvel/drivers from\n"
            "the Debian package).\n"
            "\n"
            "Commands:\n"
            "  ports          list the serial ports that can be opened now\n"
            "  scan           search an address range for sensors\n"
            "  find           quick search for the one sensor on the line\n"
            "  set-address    give a sensor a new address and have it store it\n"
            "  read           read a sensor's angles and temperatures (or every\n"
            "                 sensor of an address range: --all)\n"
            "  zero-mode      read or set a sensor's zero mode\n"
            "  set-speed      give a sensor a new line speed and check it there\n"
            "  set-filter     set a sensor's filter constant\n"
            "  save           have a sensor store its settings\n"
            "  factory-reset  bring back a sensor's factory settings\n"
            "  stats          sum up a recording's readings (read --output)\n"
            "\n"
            "Data goes to standard output as text, csv or json (--format); the\n"
            "line's log, in the words of Tarvel's window, goes to standard error.\n"
            "\n"
            "Exit status: 0 done; 1 a sensor did not answer or refused; 2 wrong\n"
            "usage; 3 the port could not be opened; 4 a file could not be used;\n"
            "5 read --mqtt: the broker refused the connection, or the credentials\n"
            "or CA file cannot be used; 6 read --mqtt: readings never reached the\n"
            "broker; 7 read: an alarm was raised;\n"
            "130 stopped by Ctrl+C or SIGTERM (after the exchange under way).\n"
            "\n"
            "  -h, --help    this text\n"
            "  --version     the version\n";
        return text;
    }
    const TCommandInfo& info = InfoOf(aCommand);
    std::string text =
        "Usage: tarvel-cli " + std::string(info.fSynopsis) + "\n\n" + std::string(info.fAbout) + "\nOptions:\n";
    constexpr std::size_t kHelpColumn = 20;
    for (const TOptionInfo& option : Options()) {
        // An option name may stand in the table more than once with different commands; this picks
        // the entry that applies, with its own help.
        if ((option.fCommands & Bit(aCommand)) == 0) continue;
        std::string head = "  " + std::string(option.fName);
        if (!option.fValueName.empty()) head.append(" ").append(option.fValueName);
        // A name too long for the column stands on a line of its own.
        if (head.size() + 1 > kHelpColumn) {
            // At least one space must part the name from its help: a head of 19 characters still
            // fits the 20 columns, one of 20 goes on its own line. The emptied head is then padded
            // to 20 spaces, and the help starts on the next line.
            text += head + "\n";
            head.clear();
        }
        head.resize(kHelpColumn, ' ');
        std::string_view help = option.fHelp;
        bool firstLine = true;
        // Prints the help line by line, the first beside the name and the rest indented to the
        // same column. A line break at the very end adds no blank line.
        while (!help.empty()) {
            const std::size_t end = help.find('\n');
            text += (firstLine ? head : std::string(kHelpColumn, ' ')) + std::string(help.substr(0, end)) + "\n";
            firstLine = false;
            help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
        }
    }
    return text + "\n" + std::string(info.fOutput);
}

// The reason comes first, then the usage: the general one when no command was recognised,
// otherwise the synopsis of the command the error carries. Only the reason can follow aLanguage.
std::string UsageErrorText(const TUsageError& aError, TUiLanguage aLanguage) {
    std::string text = "tarvel-cli: " + aError.Reason(aLanguage) + "\n";
    if (aError.Command() == ccNone) {
        return text +
               "Usage: tarvel-cli COMMAND [options] (ports, scan, find, set-address, read,\n"
               "       zero-mode, set-speed, set-filter, save, factory-reset)\n"
               "Try 'tarvel-cli --help' for more.\n";
    }
    const TCommandInfo& info = InfoOf(aError.Command());
    return text + "Usage: tarvel-cli " + std::string(info.fSynopsis) + "\nTry 'tarvel-cli " + std::string(info.fName) +
           " --help' for more.\n";
}

// The parts are joined as adjacent literals, so TARVEL_VERSION must be defined as a quoted string
// when this is compiled.
std::string VersionText() { return "tarvel-cli " TARVEL_VERSION "\n"; }
