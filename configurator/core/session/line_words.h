// The log's words for the engine's reports, made in one place for the window
// and tarvel-cli so that they cannot drift apart: each report gives the lines
// both clients write (UTF-8, in their order), and a reading gives the texts
// the window shows in its fields and its table. Where the clients differ, the
// caller passes what decides it; what only one client does (boxes, fields,
// rows, tarvel-cli's English notes) stays with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "line_engine.h"
#include "line_format.h"
#include "port_open_cause.h"
#include "ui_language.h"

using TLogLines = std::vector<std::string>;

// What the client keeps of the found sensors, which decides the advice after
// factory settings: the window drops the sensor from its list, tarvel-cli
// keeps no list.
enum TSensorListKeeping : std::uint8_t {
    slkListKept,
    slkNoList,
};

// A reading as the window shows it: X and Y in the cycle's units, the two
// temperatures rounded to hundredths; empty where its result failed.
struct TReadingTexts {
    std::string fAngleX;
    std::string fAngleY;
    std::string fTemp1;
    std::string fTemp2;
};

class TLineWords {
public:
    // aDecimalPoint: the separator of every number (the window: the user's;
    // tarvel-cli: a dot); aLanguage: the language of the lines.
    explicit TLineWords(std::string aDecimalPoint = ".", TUiLanguage aLanguage = TUiLanguage::ru)
        : fDecimalPoint(std::move(aDecimalPoint)), fLanguage(aLanguage) {}

    TUiLanguage Language() const { return fLanguage; }

    TLogLines DriverAdded(const std::string& aDeviceName) const;

    // A latency timer worth a line (one that delays every answer); the
    // client says whether it has told it before (aTellLatency).
    static bool SlowLatencyTimer(const TPortOpenResult& aResult);
    // aPortName: the port as the log names it; aFacts: what the system tells
    // about a port that did not open (LookIntoPortOpenError), else unused.
    TLogLines PortOpenDone(const TPortOpenResult& aResult, const std::string& aPortName, const TPortOpenFacts& aFacts,
                           bool aTellLatency) const;
    TLogLines PortClosed(const TPortCloseResult& aResult, const std::string& aPortName) const;
    TLogLines PortLost(const TPortLostReport& aReport, const std::string& aPortName) const;

    TLogLines SearchFound(const TFoundSensor& aSensor) const;
    TLogLines QuickSearchTried(const TQuickSearchTry& aTry) const;
    TLogLines AddressChangeDone(const TAddressChange& aChange) const;

    // The angles in seconds of arc when aArcSeconds (degrees otherwise), the
    // temperatures as delivered.
    TLogLines PollCycleDone(const TPollReading& aReading, bool aArcSeconds) const;
    TReadingTexts ReadingTexts(const TPollReading& aReading, bool aArcSeconds) const;

    // A settings operation's lines, a result of crNotImplemented included
    // (the ordinary failure). aCheckBaudRate: the speed the sensor was asked
    // at by sskCheck (the window: the speed it reopened at; tarvel-cli: the
    // new speed it was given).
    TLogLines SensorSettingDone(const TSensorSetting& aSetting, TSensorListKeeping aList,
                                std::uint32_t aCheckBaudRate) const;
    // The line for an operation that the sensor's family does not have
    // (crNotImplemented): a family that saves at once, or that lacks it.
    TLogLines OperationLacking(const TSensorSetting& aSetting) const;

private:
    std::string Number(double aValue) const;
    // A text of line_messages.h, and a result's, in the words' language.
    const char* Text(const char* aRussian) const { return LineText(aRussian, fLanguage); }
    const char* Result(TCommandResult aResult) const { return ResultText(aResult, fLanguage); }

    std::string fDecimalPoint;
    TUiLanguage fLanguage;
};
