// Texts of tarvel-cli that do not depend on a running line: times as the
// data formats write them, the reason a port did not open (in English, for
// scripts), and names compared without regard to case. Plain C++, no locale: a dot is the decimal separator
// whatever the user's settings say.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "com_port_transport.h"
#include "command_result.h"
#include "data_text.h"
#include "line_format.h"
#include "port_open_cause.h"
#include "port_open_words.h"

// "2026-12-16T05:33:12.345+03:00": aLocal with its milliseconds and its
// offset from UTC in minutes (east positive).
std::string IsoTimeText(const std::tm& aLocal, int aMillis, int aOffsetMinutes);
// The offset of a local time from the UTC time of the same instant, in
// minutes (east positive).
int UtcOffsetMinutes(const std::tm& aLocal, const std::tm& aUtc);
// A poll cycle's time as a reading's row writes it: aTime in the local time
// zone, as IsoTimeText; empty when the system cannot break it down.
std::string CycleTimeText(std::chrono::system_clock::time_point aTime);

// Why a port did not open, in one line, with what fixes it where we know:
// the holders of a busy port, and for a refused user what the device's group
// would do (as the log's line says it).
std::string PortOpenFailureText(const std::string& aPortName, std::uint32_t aBaudRate,
                                const TPortOpenError& aError, const TPortOpenFacts& aFacts = {});

// The scan's progress on a terminal: "Поиск датчиков [#####.....] 37/255",
// the bar aWidth characters wide and filled in proportion.
std::string ProgressBarText(std::size_t aDone, std::size_t aTotal, std::size_t aWidth,
                            TUiLanguage aLanguage = TUiLanguage::ru);

// aText with Latin and Cyrillic capitals made small (UTF-8); every other
// byte as it is.
std::string FoldCase(std::string_view aText);
