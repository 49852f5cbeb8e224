// "Записывать показания в файл" (cbRecord): every poll cycle's row appended
// to a CSV file (that of tarvel-cli read) while it is on.
#pragma once

#include <QObject>

#include "panel_context.h"
#include "reading_recorder.h"

class QCheckBox;
namespace Ui {
class FormMain;
}

class TRecordingPanel : public QObject {
public:
    TRecordingPanel(Ui::FormMain& aUi, const TPanelContext& aContext);

    // On: a file is chosen and opened (appended to when it holds the same
    // table); off: the file is closed.
    void cbRecordClick();
    // The cycle's row, in the units it was read in, when the recording is
    // on; a failed write is logged and ends the recording, polling goes on.
    void Record(const TPollReading& aReading, bool aInSeconds);

private:
    // The recording off and its file closed, the box unchecked.
    void StopRecording();

    const TPanelContext& fContext;
    QCheckBox* cbRecord;
    TReadingRecorder fRecorder;
};
