#include "panel_context.h"

#include <QFile>
#include <QLocale>

#include "line_messages.h"

TLineWords TPanelContext::Words() const { return TLineWords(QLocale().decimalPoint().toStdString(), fLanguage); }

QString TPanelContext::Text(const char* aRussian) const { return QString::fromUtf8(LineText(aRussian, fLanguage)); }

void TPanelContext::LogLines(const TLogLines& aLines) const {
    for (const std::string& line : aLines) fLog(QString::fromStdString(line));
}

void SaveTextFile(const TPanelContext& aContext, const char* aCaption, const char* aFilter, const QByteArray& aText,
                  const char* aSavedLine) {
    const QString name =
        aContext.fBoxes->SaveFileName(aContext.fWindow, aContext.Text(aCaption), aContext.Text(aFilter), false);
    if (name.isEmpty()) return;
    QFile file(name);
    // Opened as given, without a buffer of Qt's: a write that does not reach
    // the file (a full disk) fails at once, not unseen at the close.
    bool saved = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) &&
                 file.write(aText) == aText.size();
    file.close();
    saved = saved && file.error() == QFileDevice::NoError;
    if (saved)
        aContext.Log(aContext.Text(aSavedLine), {name});
    else
        aContext.Log(aContext.Text(line_messages::kFileSaveFailed), {name, file.errorString()});
}
