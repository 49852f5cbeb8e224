// tarvel-cli: the line's commands from a terminal or a script.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "cli_options.h"
#include "cli_platform.h"
#include "cli_command.h"
#include "driver_folder.h"

int main(int argc, char** argv) {
    PrepareConsole();
    // The views point into these strings, so args must stay alive and unchanged as long as views
    // is used. Both stand outside the try block because the usage error's handler searches the
    // arguments again.
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    const std::vector<std::string_view> views(args.begin(), args.end());
    try {
        const TCliOptions options = ParseCliArguments(views);
        if (options.fVersion) {
            std::fputs(VersionText().c_str(), stdout);
            return kExitDone;
        }
        if (options.fHelp) {
            std::fputs(HelpText(options.fCommand).c_str(), stdout);
            return kExitDone;
        }
        // Reached only when a command will really run: version and help have returned by now,
        // version first if both are asked.
        InstallStopHandlers();
        TCliEnvironment environment;
        environment.fDriverFolder = DriverFolder();
        // Only a scan, or a read of all sensors, may show progress, and only with stderr on a
        // terminal, so redirected output gets no bar.
        const bool scans = options.fCommand == ccScan || (options.fCommand == ccRead && options.fAll);
        environment.fProgressBar = scans && IsTerminal(stderr);
        environment.fStopRequested = StopRequested;
        environment.fLanguage = SystemUiLanguage();
        return RunCliCommand(options, environment);
    } catch (const TUsageError& error) {
        // The language --lang names, wherever it stands; else the system's.
        const TUiLanguage language = LanguageOfArguments(views).value_or(SystemUiLanguage());
        std::fputs(UsageErrorText(error, language).c_str(), stderr);
        return kExitUsage;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tarvel-cli: %s\n", error.what());
        return kExitSensorFailed;
    }
}
