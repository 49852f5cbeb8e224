// Why a port did not open, in the operator's words: the line that the window
// and tarvel-cli log right after kPortOpenFailed, from what the system told
// (port_open_cause.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "port_open_cause.h"
#include "ui_language.h"

// The line for the log (UTF-8): aPortName as kPortOpenFailed names it,
// aBaudRate the speed asked for.
std::string PortOpenCauseLine(const std::string& aPortName, std::uint32_t aBaudRate, const TPortOpenError& aError,
                              const TPortOpenFacts& aFacts, TUiLanguage aLanguage = TUiLanguage::ru);

// "picocom (PID 812)", the holders joined by ", ".
std::string PortHoldersText(const std::vector<TPortHolder>& aHolders);
