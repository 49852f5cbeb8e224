// Texts of tarvel-cli that do not depend on a running line: the reason a
// port did not open (in English, for scripts), the scan's progress bar, and
// names compared without regard to case. Plain C++, no locale. A row's time
// is the recording's CycleTimeText (reading_recorder.h), the window's too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "com_port_transport.h"
#include "command_result.h"
#include "data_text.h"
#include "line_format.h"
#include "port_open_cause.h"
#include "port_open_words.h"

// Why a port did not open, in one line, with what fixes it where we know:
// the holders of a busy port, and for a refused user what the device's group
// would do (as the log's line says it).
std::string PortOpenFailureText(const std::string& aPortName, std::uint32_t aBaudRate, const TPortOpenError& aError,
                                const TPortOpenFacts& aFacts = {});

// The scan's progress on a terminal: "Поиск датчиков [#####.....] 37/255",
// the bar aWidth characters wide and filled in proportion.
std::string ProgressBarText(std::size_t aDone, std::size_t aTotal, std::size_t aWidth,
                            TUiLanguage aLanguage = TUiLanguage::ru);

// aText with Latin and Cyrillic capitals made small (UTF-8); every other
// byte as it is.
std::string FoldCase(std::string_view aText);
