#include "log_panel.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

#include "line_messages.h"
#include "ui_FormMain.h"

TLogPanel::TLogPanel(Ui::FormMain& aUi, const TPanelContext& aContext, int aLineLimit)
    : fContext(aContext), mmLog(aUi.mmLog), fLineLimit(std::max(aLineLimit, 2)) {
    // A log that shows its newest line keeps showing it when the window is
    // resized; one scrolled back by the operator stays where it is.
    QScrollBar* scroll = mmLog->verticalScrollBar();
    connect(scroll, &QScrollBar::valueChanged, this,
            [this, scroll](int aValue) { fAtEnd = aValue == scroll->maximum(); });
    connect(scroll, &QScrollBar::rangeChanged, this, [this, scroll](int, int aMaximum) {
        if (fAtEnd) scroll->setValue(aMaximum);
    });
}

void TLogPanel::Log(const QString& aText) {
    // Every line ends with a line break, as in a memo: the caret then rests
    // on the empty line after the newest one, and an empty text is a line.
    QTextCursor cursor(mmLog->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(aText + u'\n');
    QTextDocument* const document = mmLog->document();
    if (document->blockCount() - 1 > fLineLimit) {
        // The oldest lines go; the first line says how many have gone.
        if (fDropped == 0) QTextCursor(document).insertText(QStringLiteral("\n"));
        const int excess = document->blockCount() - 1 - fLineLimit;
        QTextCursor drop(document->findBlockByNumber(1));
        drop.setPosition(document->findBlockByNumber(1 + excess).position(), QTextCursor::KeepAnchor);
        drop.removeSelectedText();
        fDropped += excess;
        const QTextBlock first = document->firstBlock();
        QTextCursor notice(first);
        notice.setPosition(first.position() + first.length() - 1, QTextCursor::KeepAnchor);
        notice.insertText(FormatLogText(fContext.Text(line_messages::kLogLinesDropped), {fDropped, fLineLimit}));
        cursor.movePosition(QTextCursor::End);
    }
    mmLog->setTextCursor(cursor);
    // The caret on the last line is "visible" to the edit while that line
    // is cut off at the bottom, by how much depends on the font: show the
    // end of the log outright.
    mmLog->ensureCursorVisible();
    QScrollBar* scroll = mmLog->verticalScrollBar();
    scroll->setValue(scroll->maximum());
}

QString TLogPanel::Text() const { return mmLog->toPlainText(); }

void TLogPanel::acClearLogExecute() {
    mmLog->clear();
    fDropped = 0;
}

void TLogPanel::btnLogSaveClick() {
    SaveTextFile(fContext, line_messages::kLogSaveCaption, line_messages::kLogSaveFilter, Text().toUtf8(),
                 line_messages::kLogSaved);
}
