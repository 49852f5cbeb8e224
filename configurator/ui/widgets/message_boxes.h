// The window's modal boxes and the application's error report.
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// Every box of the window goes through here, so that tests can answer a box
// and read what it said. Texts are the system's own: a text of two lines
// joins them with one carriage return.
class TMessageBoxes {
public:
    virtual ~TMessageBoxes() = default;

    // Warning icon, OK button.
    virtual void Warning(QWidget* aParent, const QString& aCaption, const QString& aText) = 0;
    // Information icon, OK button.
    virtual void Information(QWidget* aParent, const QString& aCaption, const QString& aText) = 0;
    // A box that asks: aIcon (a warning, when the answer may do harm),
    // aButtons, aDefault the button that Enter presses; returns the button
    // pressed.
    virtual QMessageBox::StandardButton Question(QWidget* aParent, const QString& aCaption, const QString& aText,
                                                 QMessageBox::StandardButtons aButtons,
                                                 QMessageBox::StandardButton aDefault, QMessageBox::Icon aIcon) = 0;
    // The report of an error raised inside a command: error icon, OK button,
    // the application's name as caption.
    virtual void ErrorReport(QWidget* aParent, const QString& aText) = 0;
    // The name of a file to write, chosen by the operator; empty when the
    // choice was cancelled. aAppend: the file is appended to, so choosing an
    // existing one asks nothing.
    virtual QString SaveFileName(QWidget* aParent, const QString& aCaption, const QString& aFilter, bool aAppend) = 0;
};

// QMessageBox on screen.
class TQtMessageBoxes final : public TMessageBoxes {
public:
    void Warning(QWidget* aParent, const QString& aCaption, const QString& aText) override;
    void Information(QWidget* aParent, const QString& aCaption, const QString& aText) override;
    QMessageBox::StandardButton Question(QWidget* aParent, const QString& aCaption, const QString& aText,
                                         QMessageBox::StandardButtons aButtons, QMessageBox::StandardButton aDefault,
                                         QMessageBox::Icon aIcon) override;
    void ErrorReport(QWidget* aParent, const QString& aText) override;
    QString SaveFileName(QWidget* aParent, const QString& aCaption, const QString& aFilter, bool aAppend) override;
};

// The text as a box shows it: Qt breaks lines only at line feeds, so a lone
// carriage return (or CR LF) becomes one line feed.
QString DisplayText(const QString& aText);
