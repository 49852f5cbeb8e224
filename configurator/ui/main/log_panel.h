// The message log: "mmLog" with its bound, "Очистить" (acClearLog) and
// "Сохранить журнал" (btnLogSave).
#pragma once

#include <QObject>
#include <QString>

#include "panel_context.h"

class QPlainTextEdit;
namespace Ui {
class FormMain;
}

// The message log keeps this many newest lines, the first of them saying
// how many older ones were dropped.
inline constexpr int kLogLineLimit = 100000;

class TLogPanel : public QObject {
public:
    TLogPanel(Ui::FormMain& aUi, const TPanelContext& aContext, int aLineLimit);

    // Appends aText as the new last line and scrolls to it; beyond the
    // limit the oldest lines go, and the first line says how many have gone.
    void Log(const QString& aText);
    // The log's text as the operator sees it.
    QString Text() const;
    // Older lines dropped since the log was last cleared.
    long long Dropped() const { return fDropped; }

    void acClearLogExecute();
    // The log to a text file (UTF-8) the operator chooses.
    void btnLogSaveClick();

private:
    const TPanelContext& fContext;
    QPlainTextEdit* mmLog;
    int fLineLimit;
    // Older lines dropped since the log was last cleared.
    long long fDropped = 0;
    // The view shows the newest line.
    bool fAtEnd = true;
};
