#include "recording_panel.h"

#include <QCheckBox>
#include <QDateTime>

#include "line_messages.h"
#include "record_writer.h"
#include "ui_FormMain.h"

namespace {

// A poll cycle's time as the recording writes it: local, ISO 8601 with
// milliseconds and the offset from UTC ("2026-12-16T08:33:12.345+03:00").
std::string CycleTimeText(const QDateTime& aTime)
{
    const int offset = aTime.offsetFromUtc() / 60;
    const int size = offset < 0 ? -offset : offset;
    return (aTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + (offset < 0 ? u'-' : u'+') +
            QStringLiteral("%1:%2").arg(size / 60, 2, 10, QChar(u'0')).arg(size % 60, 2, 10, QChar(u'0')))
        .toStdString();
}

}  // namespace

TRecordingPanel::TRecordingPanel(Ui::FormMain& aUi, const TPanelContext& aContext)
    : fContext(aContext), cbRecord(aUi.cbRecord)
{
}

void TRecordingPanel::cbRecordClick()
{
    if (!cbRecord->isChecked()) {
        StopRecording();
        return;
    }
    const QString file = fContext.fBoxes->SaveFileName(fContext.fWindow, fContext.Text(line_messages::kRecordCaption),
                                                       fContext.Text(line_messages::kRecordFilter), true);
    cbRecord->setChecked(false);
    if (file.isEmpty())
        return;
    if (!fRecorder.Open(file.toStdString())) {
        if (fRecorder.Failure() == rfOtherHeader) {
            std::string header = TRecordWriter(ofCsv, ReadingColumns()).Header();
            header.pop_back();
            fContext.Log(fContext.Text(line_messages::kRecordOtherTable), {file, QString::fromStdString(header)});
        } else {
            fContext.Log(fContext.Text(line_messages::kRecordOpenFailed),
                         {file, QString::fromLocal8Bit(fRecorder.ErrorText().c_str())});
        }
        return;
    }
    cbRecord->setChecked(true);
    cbRecord->setToolTip(file);
    fContext.Log(fContext.Text(line_messages::kRecordStarted), {file});
}

void TRecordingPanel::StopRecording()
{
    cbRecord->setChecked(false);
    cbRecord->setToolTip(QString());
    if (!fRecorder.IsOpen())
        return;
    const QString file = QString::fromStdString(fRecorder.Path());
    fRecorder.Close();
    fContext.Log(fContext.Text(line_messages::kRecordStopped), {file});
}

void TRecordingPanel::Record(const TPollReading& aReading, bool aInSeconds)
{
    if (!fRecorder.IsOpen())
        return;
    // The time the cycle began, as the line tells it.
    const QDateTime began = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(aReading.fStartedAt.time_since_epoch()).count());
    if (fRecorder.Write(CycleTimeText(began), aReading, aInSeconds))
        return;
    const QString file = QString::fromStdString(fRecorder.Path());
    const QString reason = QString::fromLocal8Bit(fRecorder.ErrorText().c_str());
    fRecorder.Close();
    StopRecording();
    fContext.Log(fContext.Text(line_messages::kRecordWriteFailed), {file, reason});
}
