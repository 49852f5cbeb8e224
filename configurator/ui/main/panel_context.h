// What every panel of the window is given besides its own widgets: the line
// session it asks and posts through, the engine (for what the transport
// shows and for start-up), the boxes, the log, and the window's one call
// that enables every control from the state.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "line_constants.h"
#include "line_session.h"
#include "line_words.h"
#include "message_boxes.h"
#include "text_format.h"

class QWidget;
class TLineEngine;
class TSensorAlarms;

struct TPanelContext {
    QWidget* fWindow = nullptr;  // the boxes' parent
    TLineEngine* fEngine = nullptr;
    TLineSession* fSession = nullptr;
    TMessageBoxes* fBoxes = nullptr;
    // The tilt alarms of the line's sensors (the window's own).
    TSensorAlarms* fAlarms = nullptr;
    // A line for the message log.
    std::function<void(const QString&)> fLog;
    // Every control enabled as the state allows (the window's UpdateControls);
    // with aKeepShownAddress the current-address field keeps what it shows
    // (after a command, the address the command was sent to, until the
    // operator next touches the controls).
    std::function<void(bool aKeepShownAddress)> fUpdateControls;

    void Log(const QString& aText) const { fLog(aText); }
    void Log(const QString& aFormat, std::initializer_list<TLogArg> aArgs) const {
        fLog(FormatLogText(aFormat, aArgs));
    }
    // The session's found sensors changed: the list and the table show them
    // anew (the list's selection is lost).
    std::function<void()> fSensorsChanged;
    // A sensor's alarm setting was set or removed: what shows the settings
    // (the levelling window) shows them anew.
    std::function<void()> fAlarmSettingChanged;

    // Runs a command of the window's: an error raised inside it goes to the
    // error report, and the window stays usable.
    std::function<void(const std::function<void()>&)> fRunCommand;
    // The window is closing (once the line is idle): what a command's end
    // would show is left out.
    std::function<bool()> fClosing;
    // The language the window speaks: that of its log lines and their
    // result texts (the captions follow the installed catalogue).
    TUiLanguage fLanguage = TUiLanguage::ru;

    void UpdateControls() const { fUpdateControls(false); }
    void UpdateControlsKeepingAddress() const { fUpdateControls(true); }
    TLineSession& Session() const { return *fSession; }
    // The log's words, with the user's decimal separator, in the window's
    // language.
    TLineWords Words() const;
    // A text of line_messages.h in the window's language.
    QString Text(const char* aRussian) const;
    void LogLines(const TLogLines& aLines) const;
};

// The caption of every box about an address.
inline QString WrongAddressCaption() { return QCoreApplication::translate("TPanelContext", "Неверный адрес"); }

// aText to a file the operator chooses under aCaption (the boxes' save
// question with aFilter); the outcome in the log: aSavedLine with the file's
// name, or why it failed.
void SaveTextFile(const TPanelContext& aContext, const char* aCaption, const char* aFilter, const QByteArray& aText,
                  const char* aSavedLine);
