// The values that survive a restart: the port, the baud rate, the read
// timeout of the searches and the command delay, and with them the exchange
// mode of the port, the pause between poll cycles and the window's language.
#pragma once

#include <QSettings>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "line_constants.h"

// Each value is empty when it is missing, or stored with a type other than a
// 32-bit integer (in an INI file, where every value is text: text that does
// not parse as a 32-bit integer).
struct TStoredSettings {
    std::optional<std::int32_t> ComPortNum;  // n of "COMn" (Windows)
    std::optional<QString> ComPortName;      // the port's device path (elsewhere)
    std::optional<std::int32_t> ComPortBaudRate;
    std::optional<std::int32_t> ComPortTimeout;
    std::optional<std::int32_t> DelayPauseRead;
    std::optional<std::int32_t> FastExchange;  // 1: the fast exchange; 0: the classic one
    std::optional<std::int32_t> PollInterval;  // ms from the end of a poll cycle to the next
    // "Переподключать порт": 1 on, 0 off.
    std::optional<std::int32_t> ReopenLostPort;
};

// What a value missing from the store stands for: the line's defaults
// (line_constants.h).

// The user's store: the registry key HKEY_CURRENT_USER\Software\SlopeTune on
// Windows; elsewhere the INI file SlopeTune.ini in the user's config folder
// (QSettings' user scope, so QSettings::setPath moves it).
std::unique_ptr<QSettings> OpenSettings();

TStoredSettings ReadSettings(const QSettings& aStore);
// Writes the values that are set; the others keep what the store holds.
void WriteSettings(QSettings& aStore, const TStoredSettings& aValues);

// The window's language as stored (the value "Language": "ru", "en" or
// "system"); nothing when it is missing or no text. Read once at start,
// where --lang overrides it; the window never writes it.
std::optional<QString> ReadLanguageSetting(const QSettings& aStore);
