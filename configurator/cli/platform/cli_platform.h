// What tarvel-cli needs from the system. cli_platform_posix.cpp and
// cli_platform_win32.cpp implement it; the build picks one.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Makes the console show UTF-8 (Windows); nothing elsewhere.
void PrepareConsole();
// The program's arguments after its name, in UTF-8 (Windows hands main
// them in the ANSI code page, which cannot hold every device name).
std::vector<std::string> ProgramArguments(int aArgc, char** aArgv);
// Whether aStream writes to a terminal (a console on Windows).
bool IsTerminal(std::FILE* aStream);

// Catches SIGINT and SIGTERM (Ctrl+C and Ctrl+Break on Windows): each only
// raises the flag that StopRequested reads.
void InstallStopHandlers();
bool StopRequested();
