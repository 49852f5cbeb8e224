// What the benchmarks that drive the window (offscreen) share: a settings
// store of the run's own, its controls by name, and waiting on its events.
#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "message_boxes.h"

namespace window_bench {

// How often Await looks at its condition.
inline constexpr int kLookMs = 10;

// Nothing of the user's: settings go to a folder of this run, and the window
// is shown offscreen unless QT_QPA_PLATFORM says otherwise. Made before the
// application; UseFor after it.
class TRunSettings {
public:
    TRunSettings() {
        qputenv("XDG_CONFIG_HOME", fConfig.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    void UseFor(const QApplication&) const {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, fConfig.path());
    }

private:
    QTemporaryDir fConfig;
};

// The window's boxes during a run: the end-of-search box is the one that is
// expected (Information, each bench's own); any other box is noted, told
// and, where the bench says so, ends the run.
class TExpectedBoxes : public TMessageBoxes {
public:
    void Warning(QWidget*, const QString&, const QString& aText) override { Unexpected(aText); }
    QMessageBox::StandardButton Question(QWidget*, const QString&, const QString& aText, QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton, QMessageBox::Icon) override {
        Unexpected(aText);
        return QMessageBox::No;
    }
    void ErrorReport(QWidget*, const QString& aText) override { Unexpected(aText); }
    QString SaveFileName(QWidget*, const QString& aCaption, const QString&, bool) override {
        Unexpected(aCaption);
        return QString();
    }

    bool fUnexpected = false;

protected:
    virtual void Unexpected(const QString& aText) {
        std::fprintf(stderr, "unexpected box: %s\n", aText.toUtf8().constData());
        fUnexpected = true;
    }
};

// The window's control aName; a window without it ends the run.
template <class T>
T* Child(QWidget& aForm, const char* aName) {
    T* child = aForm.findChild<T*>(QString::fromLatin1(aName));
    if (child == nullptr) {
        std::fprintf(stderr, "the window has no %s\n", aName);
        std::exit(2);
    }
    return child;
}

// Runs the window's events until aDone holds (looked at every kLookMs,
// never by sleeping on the window's thread) or aTimeoutMs has passed; no
// timeout when negative.
inline bool Await(const std::function<bool()>& aDone, int aTimeoutMs) {
    if (aDone()) return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (aDone()) loop.quit();
    });
    check.start(kLookMs);
    if (aTimeoutMs >= 0) QTimer::singleShot(aTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return aDone();
}

}  // namespace window_bench
