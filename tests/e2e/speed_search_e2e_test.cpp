// The searches at every line speed from the window ("На всех скоростях"),
// over a line with a sensor of the second family at 19200 and one of the
// first at 38400: each found at its own speed, the port left at the first.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include "line_constants.h"
#include "line_format.h"
#include "line_messages.h"
#include "line_test_support.h"

using linesim::sfRT40;
using linesim::sfZLT;

namespace {

namespace lm = line_messages;

QString Line(const char* aFormat, std::initializer_list<TLineArg> aArgs) {
    return QString::fromStdString(FormatLine(aFormat, aArgs));
}

class SpeedSearchE2ETest : public TLineWindowTest {
protected:
    void SetUp() override {
        fLine = std::make_unique<linesim::TLineSim>(
            std::vector<linesim::TSensorConfig>{{.fFamily = sfZLT, .fAddress = 2, .fBaudRate = 19200},
                                                {.fFamily = sfRT40, .fAddress = 1, .fBaudRate = 38400}});
        fLine->Start();
        OpenWindowOnLine();
        auto* allSpeeds = Control<QCheckBox>("cbAllSpeeds");
        ASSERT_FALSE(allSpeeds->isChecked());
        ASSERT_TRUE(allSpeeds->isEnabled());
        allSpeeds->setChecked(true);
    }

    // The log: each speed in turn with what aAtSpeed says of it, then the end.
    QStringList Log(const std::function<QStringList(std::uint32_t)>& aAtSpeed) const {
        QStringList lines;
        for (const std::uint32_t speed : kLineBaudRates) lines << Line(lm::kSweepSpeed, {speed}) << aAtSpeed(speed);
        const std::string found =
            "19200 бод (#2 " + kZLTName.toStdString() + "), 38400 бод (#1 " + kRT40Name.toStdString() + ")";
        return lines << Line(lm::kSweepManySpeeds, {found, 19200});
    }

    // The port, the speed box and the line's own found sensors are at 19200.
    void ExpectLeftAtTheZLTsSpeed() {
        EXPECT_EQ(Control<QComboBox>("cmbBaudRate")->currentText(), QStringLiteral("19200"));
        EXPECT_TRUE(fForm->Transport().PortOpened());
        EXPECT_EQ(fForm->Transport().BaudRate(), 19200u);
        EXPECT_EQ(ListEntries(), std::vector<QString>{"#2 - " + kZLTName});
        ASSERT_TRUE(AwaitLine());
        const TFoundSensors onLine = fForm->fEngine->FoundSensors();
        ASSERT_EQ(onLine.size(), 1u);
        EXPECT_EQ(onLine[0].fAddress, 2);
        EXPECT_EQ(QString::fromStdString(onLine[0].fDeviceName), kZLTName);
    }
};

}  // namespace

TEST_F(SpeedSearchE2ETest, RangeSearchFindsEachSensorAtItsSpeedAndLeavesThePortAtTheFirst) {
    ASSERT_TRUE(SearchThroughWindow(1, 3, deAuto));
    EXPECT_EQ(LogLines(), Log([](std::uint32_t aSpeed) {
                  if (aSpeed == 19200) return QStringList{Line(lm::kSweepFound, {2, 19200, kZLTName.toStdString()})};
                  if (aSpeed == 38400) return QStringList{Line(lm::kSweepFound, {1, 38400, kRT40Name.toStdString()})};
                  return QStringList{};
              }));
    // One box at the end, and one bar over every speed's addresses.
    ASSERT_EQ(fBoxes->Shown.size(), 1u);
    EXPECT_EQ(fBoxes->Shown[0].Text, QString::fromUtf8(lm::kSearchFinished));
    EXPECT_EQ(Control<QProgressBar>("pbSearch")->maximum(), 3 * int(kLineBaudRates.size()));
    EXPECT_TRUE(Control<QProgressBar>("pbSearch")->isHidden());
    ExpectLeftAtTheZLTsSpeed();
    EXPECT_TRUE(Action("acSearchStart")->isEnabled());
}

TEST_F(SpeedSearchE2ETest, QuickSearchAsksAddressZeroAtEverySpeed) {
    Action("acQuickSearch")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return fForm->focusWidget() == Control<QWidget>("teAddressNew"); }, kAwaitMs));
    const QString missRT40 = Line(lm::kQuickNotFound, {kRT40Name.toStdString()});
    const QString missZLT = Line(lm::kQuickNotFound, {kZLTName.toStdString()});
    EXPECT_EQ(LogLines(), Log([&](std::uint32_t aSpeed) {
                  if (aSpeed == 19200)
                      return QStringList{missRT40, Line(lm::kSweepFound, {2, 19200, kZLTName.toStdString()})};
                  if (aSpeed == 38400) return QStringList{Line(lm::kSweepFound, {1, 38400, kRT40Name.toStdString()})};
                  return QStringList{missRT40, missZLT};
              }));
    EXPECT_EQ(SelectedEntry(), "#2 - " + kZLTName);
    EXPECT_TRUE(fBoxes->Shown.empty());
    ExpectLeftAtTheZLTsSpeed();
}

TEST_F(SpeedSearchE2ETest, StopInMidSearchSearchesNoFurtherSpeedAndGoesBackToTheSpeedItBeganAt) {
    // A silent address costs both drivers' waits: the search at the first
    // speed takes a minute.
    SetSearch(1, 255, deAuto);
    Action("acSearchStart")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Control<QProgressBar>("pbSearch")->value() >= 3; }, kAwaitMs));
    EXPECT_FALSE(Action("acSearchStart")->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>("cbAllSpeeds")->isEnabled());
    ASSERT_TRUE(Action("acSearchStop")->isEnabled());
    Action("acSearchStop")->trigger();
    ASSERT_TRUE(AwaitBoxes(1));
    EXPECT_EQ(LogLines(), QStringList({Line(lm::kSweepSpeed, {2400}), Line(lm::kSweepNone, {kLineBaudRate})}));
    EXPECT_EQ(fLine->RequestCount({.fAddress = 200}), 0u);
    EXPECT_EQ(Control<QComboBox>("cmbBaudRate")->currentText(), QString::number(kLineBaudRate));
    EXPECT_EQ(fForm->Transport().BaudRate(), kLineBaudRate);
    EXPECT_TRUE(ListEntries().empty());
    EXPECT_TRUE(fForm->Transport().PortOpened());
}
