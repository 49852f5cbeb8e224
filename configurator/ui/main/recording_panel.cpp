/*
 * Writes poll readings to a file the operator picks, until cbRecord is unticked or a write fails.
 * cbRecordClick opens fRecorder, Record hands it one reading per call, and StopRecording closes
 * it. An open fRecorder is what makes Record write; the tick and tooltip follow it.
 */
#include "recording_panel.h"

#include <QCheckBox>

#include "line_messages.h"
#include "record_writer.h"
#include "ui_FormMain.h"

TRecordingPanel::TRecordingPanel(Ui::FormMain& aUi, const TPanelContext& aContext)
    : fContext(aContext), cbRecord(aUi.cbRecord) {}

void TRecordingPanel::cbRecordClick() {
    if (!cbRecord->isChecked()) {
        StopRecording();
        return;
    }
    const QString file = fContext.fBoxes->SaveFileName(fContext.fWindow, fContext.Text(line_messages::kRecordCaption),
                                                       fContext.Text(line_messages::kRecordFilter), true);
    // Ticked again only once the file is open, so a cancelled choice or a failed opening leaves
    // the box clear.
    cbRecord->setChecked(false);
    if (file.isEmpty()) return;
    if (!fRecorder.Open(file.toStdString())) {
        if (fRecorder.Failure() == rfOtherHeader) {
            std::string header = TRecordWriter(ofCsv, ReadingColumns()).Header();
            // The logged header goes without its last character; it must not be empty here.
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

void TRecordingPanel::StopRecording() {
    cbRecord->setChecked(false);
    cbRecord->setToolTip(QString());
    // With nothing open, only the box is reset and nothing is logged.
    if (!fRecorder.IsOpen()) return;
    const QString file = QString::fromStdString(fRecorder.Path());
    fRecorder.Close();
    fContext.Log(fContext.Text(line_messages::kRecordStopped), {file});
}

void TRecordingPanel::Record(const TPollReading& aReading, bool aInSeconds) {
    if (!fRecorder.IsOpen()) return;
    // The time the cycle began, as the line tells it.
    if (fRecorder.Write(CycleTimeText(aReading.fStartedAt), aReading, aInSeconds)) return;
    const QString file = QString::fromStdString(fRecorder.Path());
    const QString reason = QString::fromLocal8Bit(fRecorder.ErrorText().c_str());
    // Closed before StopRecording, which then logs no ordinary stop: the failure line alone
    // reports the end.
    fRecorder.Close();
    StopRecording();
    fContext.Log(fContext.Text(line_messages::kRecordWriteFailed), {file, reason});
}
