// The window on a simulated line of both sensor families, with the program's
// own driver libraries, at the shortest delay and a short read timeout.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "linesim.h"
#include "ui_test_support.h"

// The device names of the two driver libraries, as the window shows them.
inline const QString kRT40Name = QStringLiteral("Инклинометр цифровой ВЕКТ РТ40");
inline const QString kZLTName = QStringLiteral("Инклинометр цифровой ВЕКТ. ЗЛТ");

// The driver box: "Авто", then the libraries in file-name order.
enum TDriverEntry { deAuto = 0, deRT40 = 1, deZLT = 2 };

// Answers of a few bytes take well under a millisecond at this speed, so a
// sensor's answer is waiting when the delay before reading has passed, and a
// short read timeout only costs time where nobody answers.
inline constexpr std::uint32_t kLineBaudRate = 115200;
inline constexpr int kDelayMs = 100;
inline constexpr int kReadTimeoutMs = 20;
// Generous: the machine running the tests may be busy.
inline constexpr int kAwaitMs = 60000;

class TLineWindowTest : public TWindowTest {
protected:
    ~TLineWindowTest() override;

    // The program's own folder, with Lib_TiltRT40 and Lib_TiltZLT.
    std::string DriverFolder() const override;

    // A running line with these sensors, every one at kLineBaudRate; with
    // aLinkPath also reachable (and opened by the window) through a symbolic
    // link there, a name that outlives the line as a by-id name outlives
    // an adapter.
    void StartLine(std::initializer_list<std::pair<linesim::TSensorFamily, std::uint8_t>> aSensors,
                   const std::string& aLinkPath = {});
    // A new line behind the same link, the window left as it is (an adapter
    // plugged in again).
    void PlugLine(std::initializer_list<std::pair<linesim::TSensorFamily, std::uint8_t>> aSensors,
                  const std::string& aLinkPath = {});
    // Shows the window with the real drivers and opens the line through the
    // port command at kLineBaudRate and kDelayMs (with "Быстрый обмен" as
    // fFastExchange says); the read timeout is kReadTimeoutMs, as a search
    // would leave it. The log is empty then.
    void OpenWindowOnLine();
    // The index of the simulated sensor of aFamily that now has aAddress.
    std::size_t SimSensor(linesim::TSensorFamily aFamily, std::uint8_t aAddress) const;

    // A sensor at aAddress found by the window's driver of aEntry, shown in
    // the list, as a search would have left it.
    void AddFoundOnLine(std::uint8_t aAddress, TDriverEntry aEntry);
    // The address range and driver entry of the searches.
    void SetSearch(int aFrom, int aTill, TDriverEntry aEntry);
    // Starts the range search through its command; true once it has ended
    // with its box.
    bool SearchThroughWindow(int aFrom, int aTill, TDriverEntry aEntry);
    // Waits for the end-of-search box (the aCount-th box shown).
    bool AwaitBoxes(std::size_t aCount);

    // The selected entry's text, or an empty text.
    QString SelectedEntry() const;

    std::unique_ptr<linesim::TLineSim> fLine;
    std::string fLinkPath;
    bool fFastExchange = false;
};
