/*
 * Puts the window's message boxes on screen. Warnings, information, questions and error reports
 * differ only in the icon, caption and buttons they hand to ShowBox, which passes the text through
 * DisplayText and waits for the answer; file names come from Qt's own save dialog.
 */
#include "message_boxes.h"

#include <QFileDialog>
#include <QGuiApplication>

namespace {

QMessageBox::StandardButton ShowBox(QWidget* aParent, QMessageBox::Icon aIcon, const QString& aCaption,
                                    const QString& aText, QMessageBox::StandardButtons aButtons,
                                    QMessageBox::StandardButton aDefault = QMessageBox::NoButton) {
    QMessageBox box(aIcon, aCaption, DisplayText(aText), aButtons, aParent);
    // Left to detect the format itself, Qt could take a text containing tags for rich text and
    // swallow them.
    box.setTextFormat(Qt::PlainText);
    if (aDefault != QMessageBox::NoButton) box.setDefaultButton(aDefault);
    // exec() runs its own event loop, so the caller resumes only once the box is closed.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void TQtMessageBoxes::Warning(QWidget* aParent, const QString& aCaption, const QString& aText) {
    ShowBox(aParent, QMessageBox::Warning, aCaption, aText, QMessageBox::Ok);
}

void TQtMessageBoxes::Information(QWidget* aParent, const QString& aCaption, const QString& aText) {
    ShowBox(aParent, QMessageBox::Information, aCaption, aText, QMessageBox::Ok);
}

QMessageBox::StandardButton TQtMessageBoxes::Question(QWidget* aParent, const QString& aCaption, const QString& aText,
                                                      QMessageBox::StandardButtons aButtons,
                                                      QMessageBox::StandardButton aDefault, QMessageBox::Icon aIcon) {
    return ShowBox(aParent, aIcon, aCaption, aText, aButtons, aDefault);
}

void TQtMessageBoxes::ErrorReport(QWidget* aParent, const QString& aText) {
    ShowBox(aParent, QMessageBox::Critical, QGuiApplication::applicationDisplayName(), aText, QMessageBox::Ok);
}

QString DisplayText(const QString& aText) {
    QString text = aText;
    // Pairs go first: replacing lone carriage returns before them would turn "a\r\nb" into two
    // line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QString TQtMessageBoxes::SaveFileName(QWidget* aParent, const QString& aCaption, const QString& aFilter, bool aAppend) {
    // Appending keeps what an existing file holds, so the overwrite question is switched off for
    // it.
    return QFileDialog::getSaveFileName(aParent, aCaption, QString(), aFilter, nullptr,
                                        aAppend ? QFileDialog::DontConfirmOverwrite : QFileDialog::Options());
}
