// The chart window's row for a recording: "Открыть запись…" chooses a CSV
// file, which is read on a thread of its own with a progress bar and
// "Отменить"; once read (or cancelled: what was read by then) the chart shows
// the recording's sensors instead of the live ones, until "Живые показания"
// brings the live readings back.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>

#include "recording_store.h"

class QLabel;
class QProgressBar;
class QPushButton;
class TMessageBoxes;
class TRecordingLoader;

class TChartRecording : public QWidget {
    Q_OBJECT

public:
    // aWindow: the chart window, which shows what ShownChanged gives it.
    explicit TChartRecording(QWidget* aWindow);
    ~TChartRecording() override;

    // The boxes that tell a read's failure (the screen's by default).
    void SetMessageBoxes(TMessageBoxes* aBoxes) { fBoxes = aBoxes; }
    // Reads the recording at aPath (what the button does once a file is
    // chosen); false while another read is under way.
    bool Open(const QString& aPath);
    bool Loading() const;
    // The recording shown; nullptr with the live readings shown.
    const TRecordingStore* Shown() const { return fShown.get(); }
    // What the row says of the recording shown ("Запись: …"); empty with the
    // live readings shown.
    QString ShownText() const { return fShown ? fShownText : QString(); }

    // "пропущено N строк", in the form the number takes.
    static QString SkippedText(unsigned long long aLines);

signals:
    // The chart is to show aRecording (kept here until the next of these),
    // or the live readings again for nullptr.
    void ShownChanged(const TRecordingStore* aRecording);
    // A read has ended and what it gave is shown (or told in a box).
    void LoadEnded();

public slots:
    void btnOpenRecordingClick();
    void btnCancelRecordingClick();
    void btnLiveReadingsClick();

private:
    void LoadFinished();
    void ShowState();

    TMessageBoxes* fBoxes = nullptr;
    std::unique_ptr<TMessageBoxes> fOwnBoxes;
    TRecordingLoader* fLoader = nullptr;
    std::unique_ptr<TRecordingStore> fShown;
    QString fPath;  // the file last chosen
    // What the row says of the recording shown, and its file.
    QString fShownText, fShownPath;

    QPushButton* btnOpenRecording = nullptr;
    QPushButton* btnLiveReadings = nullptr;
    QProgressBar* pbRecording = nullptr;
    QPushButton* btnCancelRecording = nullptr;
    QLabel* lblRecording = nullptr;
};
