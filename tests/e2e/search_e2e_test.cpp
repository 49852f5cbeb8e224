// The address-range search from the window over a line with one sensor of
// each family: finds, stop, closing the port and closing the window.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "line_test_support.h"

using linesim::scGetAddress;
using linesim::sfRT40;
using linesim::sfZLT;

namespace {

const QString kEndOfSearch = QStringLiteral("Поиск датчиков по указанному диапазону адресов завершён.");

class SearchE2ETest : public TLineWindowTest {
protected:
    // RT40 at 3 and ZLT at 12, the window open on them.
    void SetUp() override {
        StartLine({{sfRT40, 3}, {sfZLT, 12}});
        OpenWindowOnLine();
    }

    QList<int> GaugeValues(const QSignalSpy& aSpy) const {
        QList<int> values;
        for (const QList<QVariant>& step : aSpy) values.push_back(step.at(0).toInt());
        return values;
    }

    // The highest address asked on the line, 0 for none.
    int HighestAddressAsked() const {
        int highest = 0;
        for (const linesim::TRequestRecord& record : fLine->Requests())
            highest = std::max(highest, int(record.fRequest.fAddress));
        return highest;
    }

    std::size_t AddressRequests(linesim::TSensorFamily aFamily) const {
        return fLine->RequestCount({.fFamily = aFamily, .fCommand = scGetAddress});
    }

    QProgressBar* Gauge() const { return Control<QProgressBar>("pbSearch"); }
};

}  // namespace

TEST_F(SearchE2ETest, AutoFindsBothFamiliesInAddressOrderAndOneDriverOnlyItsOwn) {
    QSignalSpy steps(Gauge(), &QProgressBar::valueChanged);
    ASSERT_TRUE(SearchThroughWindow(1, 20, deAuto));

    QList<int> oncePerAddress;
    for (int i = 1; i <= 20; ++i) oncePerAddress.push_back(i);
    EXPECT_EQ(GaugeValues(steps), oncePerAddress + QList<int>{0});
    EXPECT_EQ(Gauge()->maximum(), 20);
    EXPECT_TRUE(Gauge()->isHidden());
    EXPECT_EQ(LogLines(), QStringList({"Найден датчик с адресом 3. Тип: " + kRT40Name,
                                       "Найден датчик с адресом 12. Тип: " + kZLTName}));
    EXPECT_EQ(ListEntries(), (std::vector<QString>{"#3 - " + kRT40Name, "#12 - " + kZLTName}));
    ASSERT_EQ(fBoxes->Shown.size(), 1u);
    EXPECT_EQ(fBoxes->Shown[0].Kind, QStringLiteral("Information"));
    EXPECT_EQ(fBoxes->Shown[0].Caption, QStringLiteral("Поиск датчиков"));
    EXPECT_EQ(fBoxes->Shown[0].Text, kEndOfSearch);
    // The first family is asked everywhere; the second wherever the first
    // found nobody.
    EXPECT_EQ(AddressRequests(sfRT40), 20u);
    EXPECT_EQ(AddressRequests(sfZLT), 19u);
    EXPECT_EQ(fLine->RequestCount({.fFamily = sfZLT, .fAddress = 3}), 0u);
    EXPECT_TRUE(Action("acSearchStart")->isEnabled());

    // Only the chosen driver asks, and the list of the first search is gone.
    fLine->ClearLog();
    Action("acClearLog")->trigger();
    ASSERT_TRUE(SearchThroughWindow(1, 12, deZLT));
    EXPECT_EQ(LogLines(), QStringList({"Найден датчик с адресом 12. Тип: " + kZLTName}));
    EXPECT_EQ(ListEntries(), std::vector<QString>{"#12 - " + kZLTName});
    EXPECT_EQ(AddressRequests(sfRT40), 0u);
    EXPECT_EQ(AddressRequests(sfZLT), 12u);
    ASSERT_EQ(fBoxes->Shown.size(), 2u);
    EXPECT_EQ(fBoxes->Shown[1].Text, kEndOfSearch);
}

TEST_F(SearchE2ETest, StopEndsAfterTheProbeUnderWayAndKeepsWhatWasFound) {
    QSignalSpy steps(Gauge(), &QProgressBar::valueChanged);
    SetSearch(1, 30, deAuto);
    Action("acSearchStart")->trigger();
    // The second family's probe of 12 is under way: that is where to stop.
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return fLine->RequestCount({.fFamily = sfZLT, .fAddress = 12}) > 0; }, kAwaitMs));
    const int current = Gauge()->value();  // the address being probed (the range starts at 1)
    Action("acSearchStop")->trigger();
    EXPECT_FALSE(Action("acSearchStop")->isEnabled());
    ASSERT_TRUE(AwaitBoxes(1));

    // On a busy machine the stop may land a little later: between two
    // addresses, even, if the worker had not yet looked after its last step.
    const int highest = HighestAddressAsked();
    EXPECT_LE(highest, current) << "no probe after the one under way";
    const QList<int> values = GaugeValues(steps);
    ASSERT_GE(values.size(), 2);
    EXPECT_EQ(values[values.size() - 2], highest + 1) << "the gauge steps once more, then the search ends";
    EXPECT_EQ(fBoxes->Shown[0].Text, kEndOfSearch);
    EXPECT_EQ(ListEntries(), (std::vector<QString>{"#3 - " + kRT40Name, "#12 - " + kZLTName}));
    EXPECT_TRUE(Action("acSearchStart")->isEnabled());
}

TEST_F(SearchE2ETest, ClosingThePortDuringASearchLetsItRunOutSafely) {
    QSignalSpy steps(Gauge(), &QProgressBar::valueChanged);
    SetSearch(1, 20, deAuto);
    Action("acSearchStart")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return fLine->RequestCount({.fAddress = 5}) > 0; }, kAwaitMs));

    Action("acClosePort")->trigger();  // after the exchange under way
    ASSERT_TRUE(QTest::qWaitFor([this] { return !fForm->PortOpen(); }, kAwaitMs));
    EXPECT_FALSE(fForm->Transport().PortOpened());
    const std::size_t requestsAtClose = fLine->RequestCount();
    ASSERT_TRUE(AwaitBoxes(1));

    EXPECT_EQ(fLine->RequestCount(), requestsAtClose) << "nothing reaches the line once the port is closed";
    EXPECT_EQ(GaugeValues(steps).size(), 21) << "every address stepped, then the gauge put back";
    EXPECT_EQ(fBoxes->Shown[0].Text, kEndOfSearch);
    EXPECT_EQ(ListEntries(), std::vector<QString>{"#3 - " + kRT40Name});
    EXPECT_EQ(
        LogLines(),
        QStringList({"Найден датчик с адресом 3. Тип: " + kRT40Name,
                     QStringLiteral("Порт %1 успешно закрыт.").arg(QString::fromStdString(fLine->ClientPath()))}));
    EXPECT_TRUE(Action("acOpenPort")->isEnabled());
    EXPECT_FALSE(Action("acSearchStart")->isEnabled());
}

// The program's own road: the close is asked for while a probe is under way,
// the window closes once the line reports it is idle, which ends the event
// loop; the window then goes without waiting for any more events.
TEST_F(SearchE2ETest, CloseDuringASearchClosesAfterTheWorkerWithoutItsBoxAndFreesIt) {
    SetSearch(1, 30, deAuto);
    Action("acSearchStart")->trigger();
    ASSERT_TRUE(fForm->Searching());

    int probeAtClose = 0;  // the address being probed when the close came
    bool refused = false;
    QTimer asker;
    asker.setInterval(5);
    QObject::connect(&asker, &QTimer::timeout, [&] {
        if (fLine->RequestCount({.fAddress = 4}) == 0) return;
        asker.stop();
        probeAtClose = Control<QProgressBar>("pbSearch")->value();
        refused = !fForm->close();
        EXPECT_TRUE(fForm->isVisible());
        EXPECT_TRUE(fForm->fNeedClose);
    });
    bool gaveUp = false;
    QTimer::singleShot(kAwaitMs, qApp, [&gaveUp] {
        gaveUp = true;
        QCoreApplication::quit();
    });
    asker.start();
    ASSERT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    QApplication::exec();  // ends when the window has closed

    ASSERT_FALSE(gaveUp) << "the window did not close";
    EXPECT_TRUE(refused) << "a close during the search is deferred";
    EXPECT_FALSE(fForm->isVisible());
    EXPECT_FALSE(fForm->Searching());
    EXPECT_LE(HighestAddressAsked(), probeAtClose) << "no probe after the one under way";
    EXPECT_TRUE(fBoxes->Shown.empty()) << "no end-of-search box";
    QSettings stored(SettingsFile(), QSettings::IniFormat);
    EXPECT_EQ(stored.value("ComPortBaudRate").toString(), QString::number(kLineBaudRate));
    EXPECT_EQ(stored.value("ComPortTimeout").toString(), QString::number(kReadTimeoutMs));

    DestroyForm();  // as main() does once the loop has ended
}
