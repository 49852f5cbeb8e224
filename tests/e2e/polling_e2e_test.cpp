// Polling a sensor on the line from the window: cycles driven by the timer,
// degrees and seconds of arc, and a reading the sensor does not answer.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "line_test_support.h"

using linesim::sfRT40;
using linesim::sfZLT;

namespace {

class PollingE2ETest : public TLineWindowTest {
protected:
    PollingE2ETest() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    ~PollingE2ETest() override { QLocale::setDefault(QLocale::c()); }

    // The sensor at aAddress, found by the driver of aEntry, selected and
    // polling switched on.
    void PollSensorAt(std::uint8_t aAddress, TDriverEntry aEntry) {
        AddFoundOnLine(aAddress, aEntry);
        Control<QListWidget>("lbDevices")->setCurrentRow(0);
        Control<QCheckBox>("cbRequest")->setChecked(true);
    }

    // Waits until the log holds aCycles complete cycles (a cycle ends with
    // its temperature line). The window's thread runs a cycle in one go, so
    // no cycle is half done when this returns.
    bool AwaitCycles(int aCycles) {
        return QTest::qWaitFor(
            [this, aCycles] { return LogLines().filter(QStringLiteral("значения температур")).size() >= aCycles; },
            kAwaitMs);
    }

    QStringList Fields() const {
        QStringList texts;
        for (const char* field : {"teAngleX", "teAngleY", "teTemp1", "teTemp2"})
            texts.push_back(Control<QLineEdit>(field)->text());
        return texts;
    }
};

}  // namespace

TEST_F(PollingE2ETest, TheTimerDrivesWholeCyclesInDegreesThenInSecondsOfArc) {
    StartLine({{sfRT40, 3}});
    // 21.125 is exact in the sensor's single-precision float: a true half.
    fLine->Freeze(SimSensor(sfRT40, 3), {.fAngleX = 0.5, .fAngleY = -1.2345, .fTempX = 21.125, .fTempY = 23.5});
    OpenWindowOnLine();
    PollSensorAt(3, deRT40);
    // A second between cycles is the operator's pace; the cycles are what
    // is under test here.
    fForm->tmGetData->setInterval(10);
    fForm->tmGetData->start();

    const QString name = "Датчик " + kRT40Name + " #3. ";
    const QString temperatures = QStringLiteral("Успешно считано у датчика #3 значения температур (X/Y): 21,13/23,50.");
    ASSERT_TRUE(AwaitCycles(3));
    QStringList lines = LogLines();
    for (int cycle = 0; cycle < lines.size() / 2; ++cycle) {
        SCOPED_TRACE(cycle);
        EXPECT_EQ(lines.mid(2 * cycle, 2), QStringList({name + "Углы (X/Y): 0,50 / -1,23", temperatures}));
    }
    EXPECT_EQ(lines.size() % 2, 0) << "whole cycles only";
    EXPECT_EQ(Fields(), QStringList({"0,5", "-1,2345", "21,12", "23,5"}));

    // Between two cycles: the next ones are all in seconds.
    Control<QRadioButton>("rgUnitsSeconds")->setChecked(true);
    Action("acClearLog")->trigger();
    ASSERT_TRUE(AwaitCycles(3));
    lines = LogLines();
    for (int cycle = 0; cycle < lines.size() / 2; ++cycle) {
        SCOPED_TRACE(cycle);
        EXPECT_EQ(lines.mid(2 * cycle, 2), QStringList({name + "Углы (X/Y): 1800,00 / -4444,20", temperatures}));
    }
    EXPECT_EQ(Fields(), QStringList({"1800", "-4444,2", "21,12", "23,5"}));
    EXPECT_GE(fLine->RequestCount({.fCommand = linesim::scGetTemperature}), 6u);
    EXPECT_TRUE(fBoxes->Shown.empty());
}

TEST_F(PollingE2ETest, ASilencedYReadingGivesTheXLineThenTheYError) {
    StartLine({{sfZLT, 12}});
    const std::size_t sensor = SimSensor(sfZLT, 12);
    fLine->Freeze(sensor, {.fAngleX = 2.5, .fAngleY = -0.75, .fTempX = 21.4});
    fLine->AddFault(sensor, {.fKind = linesim::fkSilent, .fCommand = linesim::scGetAngleY});
    OpenWindowOnLine();
    PollSensorAt(12, deZLT);
    Control<QLineEdit>("teAngleY")->setText(QStringLiteral("было"));

    fForm->tmGetData->stop();  // the one cycle is the test's own
    fForm->Poll().PollSelectedSensor();
    ASSERT_TRUE(AwaitLine());
    const QString name = "Датчик " + kZLTName + " #12. ";
    EXPECT_EQ(LogLines(),
              QStringList({name + "Угол по оси X: 2,50",
                           name + QStringLiteral("Ошибка определения угла по оси Y. Нет ответа от устройства."),
                           QStringLiteral("Успешно считано у датчика #12 значения температур (X/Y): 21,00/21,00.")}));
    // The second family reads one temperature, in whole degrees.
    EXPECT_EQ(Fields(), QStringList({"2,5", "было", "21", "21"}));
    EXPECT_TRUE(fForm->tmGetData->isActive());
}
