#include "recording_loader.h"

#include <QFileInfo>

TRecordingLoader::TRecordingLoader(QObject* aParent) : QObject(aParent) {}

TRecordingLoader::~TRecordingLoader()
{
    fCancel = true;
    if (fThread.joinable())
        fThread.join();
}

bool TRecordingLoader::Start(const QString& aPath)
{
    if (fRunning)
        return false;
    if (fThread.joinable())
        fThread.join();
    fRunning = true;
    fCancel = false;
    fStore.reset();
    fResult = {};
    const qint64 total = QFileInfo(aPath).size();
    fThread = std::thread([this, path = aPath.toStdString(), total] {
        auto store = std::make_unique<TRecordingStore>();
        const TRecordReadResult result =
            LoadRecording(path, *store, fCancel, [this, total](std::uint64_t aBytes) {
                QMetaObject::invokeMethod(
                    this, [this, aBytes, total] { emit Progress(qint64(aBytes), total); },
                    Qt::QueuedConnection);
            });
        // Handed over on the window's thread, after this thread has ended:
        // nothing is shared while it runs.
        QMetaObject::invokeMethod(
            this,
            [this, result, shared = std::shared_ptr<TRecordingStore>(std::move(store))]() mutable {
                if (fThread.joinable())
                    fThread.join();
                fResult = result;
                fStore = std::make_unique<TRecordingStore>(std::move(*shared));
                fRunning = false;
                emit Finished();
            },
            Qt::QueuedConnection);
    });
    return true;
}

void TRecordingLoader::Cancel()
{
    fCancel = true;
}
