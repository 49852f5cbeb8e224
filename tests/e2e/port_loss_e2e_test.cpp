// The line's adapter pulled while the window polls and records: one log line
// names the port and the cause, the controls are those of a closed port,
// polling stops and every row already recorded stays; with "Переподключать
// порт" the port opens again once the adapter is back, and polling goes on.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include "line_test_support.h"

using linesim::sfRT40;

namespace {

// Drives the window against a simulated line and plays the pulled adapter by destroying that line.
// A polling cycle is counted by its log line, so the tests let a few cycles pass, destroy the
// line, wait for the loss line and then look at the window. The first test compares controls, log
// and recorded file after the loss; the second starts another line under the same path and waits
// for further cycles.
class PortLossE2ETest : public TLineWindowTest {
protected:
    int Count(const QString& aPart) const { return LogLines().filter(aPart).size(); }
    int Cycles() const { return Count(QStringLiteral("значения температур")); }
    // qWaitFor keeps the event loop running, so the window goes on polling and logging meanwhile;
    // more matches than aTimes also end the wait.
    bool AwaitLog(const QString& aPart, int aTimes = 1) const {
        return QTest::qWaitFor([&] { return Count(aPart) >= aTimes; }, kAwaitMs);
    }
    // The process id keeps test runs side by side from sharing a path.
    static std::string LinkPath(const char* aName) {
        return QDir::temp().filePath(QStringLiteral("tarvel-e2e-%1-%2").arg(::getpid()).arg(aName)).toStdString();
    }
    void PollFast(std::uint8_t aAddress) {
        AddFoundOnLine(aAddress, deRT40);
        Control<QListWidget>("lbDevices")->setCurrentRow(0);
        Control<QCheckBox>("cbRequest")->setChecked(true);
        fForm->tmGetData->setInterval(10);
        fForm->tmGetData->start();
    }
};

}  // namespace

TEST_F(PortLossE2ETest, APulledAdapterClosesThePortStopsPollingAndKeepsTheRecording) {
    StartLine({{sfRT40, 3}});
    OpenWindowOnLine();
    // Taken now because fLine is gone once the adapter is pulled.
    const QString port = QString::fromStdString(fLine->ClientPath());
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("показания.csv"));
    fBoxes->FileNames = {file};
    Control<QCheckBox>("cbRecord")->click();
    ASSERT_TRUE(Control<QCheckBox>("cbRecord")->isChecked());
    PollFast(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cycles() >= 3; }, kAwaitMs));

    fLine.reset();  // pulled
    const QString lost = QStringLiteral("Связь с портом %1 потеряна: ").arg(port);
    ASSERT_TRUE(AwaitLog(lost));
    EXPECT_EQ(LogLines().filter(lost).first(),
              lost + QStringLiteral("ошибка ввода-вывода, устройство отключено или обесточено. Порт закрыт."));
    ASSERT_TRUE(AwaitLine());
    EXPECT_FALSE(fForm->Transport().PortOpened());
    EXPECT_TRUE(Action("acOpenPort")->isEnabled());
    EXPECT_FALSE(Action("acClosePort")->isEnabled());
    EXPECT_FALSE(Action("acSearchStart")->isEnabled());

    // Polling has stopped: no cycle, no failure line, one loss line.
    const int cycles = Cycles();
    const int lines = LogLines().size();
    // At a 10 ms interval, 300 ms leave room for about thirty more cycles, so unchanged counts
    // mean that polling has stopped.
    QTest::qWait(300);
    EXPECT_EQ(Cycles(), cycles);
    EXPECT_EQ(LogLines().size(), lines);
    EXPECT_EQ(Count(lost), 1);
    // The filter is case-sensitive: the loss line's own "ошибка" in lower case does not count
    // here.
    EXPECT_EQ(Count(QStringLiteral("Ошибка")), 0) << LogLines().join('\n').toStdString();

    // Every cycle logged before the loss has its row.
    QFile recorded(file);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(recorded.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // One sensor is polled, so a cycle gives one row: 3 cycles make 4 lines with the header.
    // SkipEmptyParts drops the empty piece after a final line break.
    EXPECT_EQ(rows.size(), 1 + cycles) << "the header and a row a cycle";
    EXPECT_TRUE(rows.last().endsWith(QStringLiteral(",ОК."))) << rows.last().toStdString();
}

TEST_F(PortLossE2ETest, WithReopeningThePortComesBackAndPollingGoesOn) {
    // A path chosen here, so that the second line can appear exactly where the first one was.
    const std::string link = LinkPath("reopen");
    StartLine({{sfRT40, 3}}, link);
    OpenWindowOnLine();
    Control<QCheckBox>("cbReopenPort")->setChecked(true);
    PollFast(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cycles() >= 2; }, kAwaitMs));

    fLine.reset();
    const QString port = QString::fromStdString(link);
    ASSERT_TRUE(AwaitLog(QStringLiteral("Связь с портом %1 потеряна").arg(port)));
    // One arg() call fills both %1 places with the same port.
    ASSERT_TRUE(
        AwaitLog(QStringLiteral("Порт %1 будет открыт снова, как только устройство вернётся (%1); опрос продолжится.")
                     .arg(port)));
    // Counted after the loss, so the two further cycles awaited below must come from the reopened
    // port.
    const int before = Cycles();

    PlugLine({{sfRT40, 3}}, link);
    ASSERT_TRUE(AwaitLog(QStringLiteral("Порт %1 снова открыт на скорости 115200 бод.").arg(port)));
    EXPECT_TRUE(Action("acClosePort")->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cycles() >= before + 2; }, kAwaitMs)) << "polling goes on";
}
