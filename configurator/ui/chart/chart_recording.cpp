/*
 * Has a recording read by TRecordingLoader and hands the finished store to the chart. Open()
 * starts the loader, its Progress signal moves the bar, and its Finished signal leads to
 * LoadFinished(), which takes the store over. fShown says what the chart displays: a recording, or
 * the live readings when null. It changes only after ShownChanged has been emitted, so listeners
 * can let go of the old store before it is destroyed. ShowState() derives the row's look from
 * fShown and the loader's state, and is called after each change of either.
 */
#include "chart_recording.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "line_format.h"
#include "line_messages.h"
#include "message_boxes.h"
#include "recording_loader.h"

namespace {

QString LineOf(const char* aFormat, std::initializer_list<TLineArg> aArgs) {
    return QString::fromStdString(FormatLine(aFormat, aArgs));
}

}  // namespace

TChartRecording::TChartRecording(QWidget* aWindow) : QWidget(aWindow) {
    setObjectName(QStringLiteral("pnRecording"));
    fOwnBoxes = std::make_unique<TQtMessageBoxes>();
    fBoxes = fOwnBoxes.get();
    fLoader = new TRecordingLoader(this);

    btnOpenRecording = new QPushButton(tr("Открыть запись…"));
    btnOpenRecording->setObjectName(QStringLiteral("btnOpenRecording"));
    btnOpenRecording->setToolTip(tr("Показать на графике показания, записанные в файл CSV"));
    btnLiveReadings = new QPushButton(tr("Живые показания"));
    btnLiveReadings->setObjectName(QStringLiteral("btnLiveReadings"));
    btnLiveReadings->setToolTip(tr("Закрыть запись и вернуться к показаниям опроса"));
    pbRecording = new QProgressBar;
    pbRecording->setObjectName(QStringLiteral("pbRecording"));
    // Thousandths of the file rather than bytes: the bar counts in int, which a large file's size
    // could overflow.
    pbRecording->setRange(0, 1000);
    pbRecording->setTextVisible(false);
    pbRecording->setMaximumWidth(160);
    btnCancelRecording = new QPushButton(tr("Отменить"));
    btnCancelRecording->setObjectName(QStringLiteral("btnCancelRecording"));
    btnCancelRecording->setToolTip(tr("Остановить чтение: прочитанное останется на графике"));
    lblRecording = new QLabel;
    lblRecording->setObjectName(QStringLiteral("lblRecording"));
    // A long file name is cut rather than widening the window; the hint
    // holds it whole.
    lblRecording->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(btnOpenRecording);
    layout->addWidget(btnLiveReadings);
    layout->addWidget(lblRecording, 1);
    layout->addWidget(pbRecording);
    layout->addWidget(btnCancelRecording);
    // With no recording the buttons keep their size at the left.
    layout->addStretch();

    connect(btnOpenRecording, &QPushButton::clicked, this, &TChartRecording::btnOpenRecordingClick);
    connect(btnCancelRecording, &QPushButton::clicked, this, &TChartRecording::btnCancelRecordingClick);
    connect(btnLiveReadings, &QPushButton::clicked, this, &TChartRecording::btnLiveReadingsClick);
    connect(fLoader, &TRecordingLoader::Progress, this, [this](qint64 aBytes, qint64 aTotal) {
        // 5,000,000 bytes of 20,000,000 give 250. An unknown or zero total leaves the bar at 0,
        // and a count beyond the total stays at 1000.
        pbRecording->setValue(aTotal > 0 ? int(std::min<qint64>(1000, aBytes * 1000 / aTotal)) : 0);
    });
    connect(fLoader, &TRecordingLoader::Finished, this, &TChartRecording::LoadFinished);
    ShowState();
}

// Defined here because the header only declares TMessageBoxes, which unique_ptr must see whole to
// delete.
TChartRecording::~TChartRecording() = default;

bool TChartRecording::Loading() const { return fLoader->Running(); }

QString TChartRecording::SkippedText(unsigned long long aLines) {
    // Despite its name, tens holds the last two digits, which single out 11 to 14: 21 and 121 take
    // "строка" but 111 takes "строк"; 22 takes "строки" but 112 takes "строк".
    const unsigned long long tens = aLines % 100, ones = aLines % 10;
    // One Russian form serves 1, 21, 31…; English needs its plural beyond
    // the first, so the two are told apart.
    if (aLines == 1) return tr("пропущена %1 строка", "1").arg(aLines);
    if (ones == 1 && tens != 11) return tr("пропущена %1 строка", "21, 31, 101…").arg(aLines);
    if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)) return tr("пропущено %1 строки").arg(aLines);
    return tr("пропущено %1 строк").arg(aLines);
}

bool TChartRecording::Open(const QString& aPath) {
    // A refused start returns before anything is touched, so fPath and the label keep describing
    // the read already under way. The recording shown so far stays on the chart until the new one
    // is ready.
    if (!fLoader->Start(aPath)) return false;
    fPath = aPath;
    pbRecording->setValue(0);
    lblRecording->setText(tr("Чтение файла %1…").arg(QFileInfo(aPath).fileName()));
    lblRecording->setToolTip(QDir::toNativeSeparators(aPath));
    ShowState();
    return true;
}

void TChartRecording::btnOpenRecordingClick() {
    const QString path = QFileDialog::getOpenFileName(window(), tr("Открыть запись"), QString(),
                                                      QString::fromUtf8(line_messages::kRecordFilter));
    if (!path.isEmpty()) Open(path);
}

// The row itself is not changed here; that happens in LoadFinished(), once the loader emits
// Finished.
void TChartRecording::btnCancelRecordingClick() { fLoader->Cancel(); }

void TChartRecording::btnLiveReadingsClick() {
    // Emitted before the reset, so that listeners drop their pointer while the store is still
    // alive.
    emit ShownChanged(nullptr);
    fShown.reset();
    ShowState();
}

void TChartRecording::LoadFinished() {
    const TRecordReadResult result = fLoader->Result();
    std::unique_ptr<TRecordingStore> store = fLoader->TakeStore();
    const std::string path = QDir::toNativeSeparators(fPath).toStdString();
    QString failure;
    switch (result.fFailure) {
    case rrfOpen: failure = LineOf(line_messages::kRecordReadOpenFailed, {path, result.ErrorText()}); break;
    case rrfOtherHeader: failure = LineOf(line_messages::kRecordNotOurs, {path, RecordingHeader()}); break;
    case rrfRead: failure = LineOf(line_messages::kRecordReadFailed, {path, result.ErrorText()}); break;
    case rrfNone:
        // Only a file read to its end is reported as empty; a read cancelled before the first
        // reading ends without a message.
        if (store && store->Readings() == 0 && !result.fStopped)
            failure = tr("В файле %1 нет показаний.").arg(QDir::toNativeSeparators(fPath));
        break;
    }
    // What a read that failed midway gave is shown all the same.
    if (store && store->Readings() > 0 && result.fFailure != rrfOpen && result.fFailure != rrfOtherHeader) {
        // Listeners switch to the new store while fShown still holds the old one; the move then
        // destroys the old. Moving the unique_ptr leaves the store at the same address, so the
        // pointer just emitted stays valid. During the signal Shown() still returns the previous
        // recording.
        emit ShownChanged(store.get());
        fShown = std::move(store);
        // A cancelled read with 3 bad lines gives "Запись: a.csv, прочитана не до конца, пропущено
        // 3 строки".
        QString text = tr("Запись: %1").arg(QFileInfo(fPath).fileName());
        if (result.fStopped) text += tr(", прочитана не до конца");
        if (result.fSkipped > 0) text += QStringLiteral(", ") + SkippedText(result.fSkipped);
        fShownText = text;
        fShownPath = QDir::toNativeSeparators(fPath);
    }
    // Replaces the "Чтение файла" text. After a read that gave nothing to show, this brings back
    // the words for the recording still on the chart; with live readings ShowState() hides the
    // label, so old words are not seen.
    lblRecording->setText(fShownText);
    lblRecording->setToolTip(fShownPath);
    // The row is settled before the warning, since a message box can hold up this method until it
    // is closed; LoadEnded comes after both.
    ShowState();
    if (!failure.isEmpty()) fBoxes->Warning(window(), tr("Открыть запись"), failure);
    emit LoadEnded();
}

void TChartRecording::ShowState() {
    const bool loading = fLoader->Running();
    btnOpenRecording->setEnabled(!loading);
    // Hidden during a read even with a recording shown, so the user cannot go back to live
    // readings halfway through.
    btnLiveReadings->setVisible(fShown != nullptr && !loading);
    pbRecording->setVisible(loading);
    btnCancelRecording->setVisible(loading);
    lblRecording->setVisible(loading || fShown != nullptr);
}
