// The levelling window: where a reading goes on the target and whether it is
// within the tolerance, the texts that say so, the window following the
// chosen sensor against its alarm setting or the tolerance given in the
// window, what it opens with, what the target paints, and the main window's
// button that opens it.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include <atomic>
#include <cmath>
#include <vector>

#include "form_level.h"
#include "ui_test_support.h"

namespace {

// Checks levelling from the plain geometry and text functions up to the window fed with readings,
// its painted target and the main window's button. A reading minus its reference is the deviation,
// and the deviation divided by the rim is the place on the target, where 1 is the rim itself. The
// same deviation is tested against the tolerance ellipse, which gives the state, the status text
// and the colour. Fixtures built on the first class have the Russian locale set before their own
// members exist.
class RussianLocale : public ::testing::Test {
protected:
    RussianLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    ~RussianLocale() override { QLocale::setDefault(QLocale::c()); }
};

// Each coordinate may differ by less than 1e-9, which takes up the rounding in subtractions and
// divisions.
bool Near(const QPointF& a, const QPointF& b) {
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

TEST(LevelGeometry, TheRimFollowsTheLargerHalfAxis) {
    // The larger half-axis takes a fixed fraction of the radius, whichever axis it belongs to. Two
    // zero half-axes would give a rim of 0 and a division by it, so there is a smallest rim.
    EXPECT_DOUBLE_EQ(LevelRim({0.5, 0.2}), 0.5 / kLevelToleranceFraction);
    EXPECT_DOUBLE_EQ(LevelRim({0.1, 0.3}), 0.3 / kLevelToleranceFraction);
    EXPECT_DOUBLE_EQ(LevelRim({0.0, 0.0}), kLevelMinRimDegrees) << "no zero scale";
}

TEST(LevelGeometry, AReadingBeyondTheRimSitsOnItInItsDirection) {
    const struct {
        QPointF fDeviation;
        double fRim;
        QPointF fAt;
        bool fClamped;
    } cases[] = {
        {{0.0, 0.0}, 1.0, {0.0, 0.0}, false}, {{0.5, -0.25}, 2.0, {0.25, -0.125}, false},
        {{0.0, 1.0}, 1.0, {0.0, 1.0}, false},  // on the rim itself
        {{3.0, 4.0}, 1.0, {0.6, 0.8}, true},  {{-2.0, 0.0}, 0.5, {-1.0, 0.0}, true},
    };
    for (const auto& c : cases) {
        // Inside the rim the deviation is divided by the rim: (0.5, -0.25) / 2 = (0.25, -0.125).
        // Beyond it, it is divided by its own length, which keeps the direction: (3, 4) has length
        // 5 and lands on (0.6, 0.8). Exactly on the rim does not count as clamped.
        const TLevelSpot spot = LevelSpot(c.fDeviation, c.fRim);
        EXPECT_TRUE(Near(spot.fAt, c.fAt))
            << c.fDeviation.x() << " " << c.fDeviation.y() << " -> " << spot.fAt.x() << " " << spot.fAt.y();
        EXPECT_EQ(spot.fClamped, c.fClamped) << c.fDeviation.x() << " " << c.fDeviation.y();
    }
}

// Within means that the squares of deviation over half-axis add up to at most 1. For (0.4, 0.15)
// against (0.5, 0.2) that is 0.64 + 0.5625 = 1.2025: out, although each axis alone would pass.
TEST(LevelGeometry, TheToleranceIsAnEllipseItsEdgeIncluded) {
    const struct {
        QPointF fDeviation;
        TLevelTolerance fTolerance;
        bool fWithin;
    } cases[] = {
        {{0.5, 0.0}, {0.5, 0.2}, true},                                      // the edge on X
        {{-0.51, 0.0}, {0.5, 0.2}, false}, {{0.0, -0.2}, {0.5, 0.2}, true},  // the edge on Y
        {{0.0, 0.21}, {0.5, 0.2}, false},  {{0.3, 0.1}, {0.5, 0.2}, true},   // 0.36 + 0.25
        {{0.4, 0.15}, {0.5, 0.2}, false},  // each axis within its own, out on the diagonal
        {{0.2, 0.0}, {0.5, 0.0}, true},    // a zero half-axis lets nothing along it
        {{0.2, 1e-6}, {0.5, 0.0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithinTolerance(c.fDeviation, c.fTolerance), c.fWithin)
            << c.fDeviation.x() << " " << c.fDeviation.y();
}

class LevelTexts : public RussianLocale {};

// An axis is named when it exceeds its own half-axis. When neither does and the point is still
// outside the ellipse, both are named, as with (0.4, 0.15). In seconds of arc 0.52° reads 0.52 *
// 3600 = 1872.
TEST_F(LevelTexts, SayWhichAxisIsOutAndByHowMuchInTheUnitsShown) {
    const TLevelTolerance tolerance{0.5, 0.2};
    const struct {
        QPointF fDeviation;
        bool fInSeconds;
        const char* fText;
    } cases[] = {
        {{0.1, -0.1}, false, "В допуске"},
        {{0.52, 0.1}, false, "Вне допуска: X +0,5200°"},
        {{0.1, -0.3}, false, "Вне допуска: Y -0,3000°"},
        {{0.6, -0.3}, false, "Вне допуска: X +0,6000°, Y -0,3000°"},
        {{0.4, 0.15}, false, "Вне допуска: X +0,4000°, Y +0,1500°"},  // out on the diagonal only
        {{0.52, 0.0}, true, "Вне допуска: X +1872,0 угл. с"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LevelStatusText(c.fDeviation, tolerance, c.fInSeconds), QString::fromUtf8(c.fText));
    // A value that rounds to nothing carries no minus.
    EXPECT_EQ(LevelAngleText(-0.00001, false, true), QStringLiteral("+0,0000°"));
    // -0.25° is -900 seconds of arc; the minus is shown even with the last argument false.
    EXPECT_EQ(LevelAngleText(-0.25, true, false), QStringLiteral("-900,0 угл. с"));
}

// Either axis can be made to fail. The angle is filled in even then, so a test can tell whether a
// failed value was used.
TPollReading Reading(const std::string& aName, std::uint8_t aAddress, double aX, double aY,
                     TCommandResult aResultX = crOK, TCommandResult aResultY = crOK) {
    TPollReading r;
    r.fSensor.fDeviceName = aName;
    r.fSensor.fAddress = aAddress;
    r.fResultX = aResultX;
    r.fAngleX = aX;
    r.fResultY = aResultY;
    r.fAngleY = aY;
    r.fResultT = crOK;
    return r;
}

class FormLevelTest : public RussianLocale {
protected:
    QString Text(const char* aName) { return fLevel.findChild<QLabel*>(aName)->text(); }
    const TLevelPicture& Picture() { return fLevel.Target()->Picture(); }

    // Declared before the window, which is built on it and so needs it to exist first and to go
    // last.
    TSensorAlarms fAlarms;
    TFormLevel fLevel{fAlarms};
};

TEST_F(FormLevelTest, FollowsTheChosenSensorAgainstItsAlarmSetting) {
    TTiltAlarmSetting setting;
    setting.fX = {0.5, 1.0, std::nullopt};  // limit 0.5 around 1.0
    setting.fY = {0.25, 0.0, std::nullopt};
    // The setting is in place before the sensor's first reading; until one comes, the picture has
    // no state.
    ASSERT_EQ(fAlarms.Set({"Д", 1}, setting), asfNone);
    EXPECT_EQ(Picture().fState, TLevelPicture::lpsNone);

    fLevel.AddReading(Reading("Д", 1, 1.2, 0.1));
    // The rim stands for twice the larger limit: 1°.
    EXPECT_TRUE(Near(Picture().fTolerance, {0.5, 0.25}));
    // The deviation is (1.2 - 1.0, 0.1 - 0.0) = (0.2, 0.1), and with a rim of 1° the place has the
    // same numbers. Against the limits this gives 0.16 + 0.16 = 0.32, so it is within.
    ASSERT_TRUE(Picture().fBubble);
    EXPECT_TRUE(Near(Picture().fBubble->fAt, {0.2, 0.1}));
    EXPECT_EQ(Picture().fState, TLevelPicture::lpsWithin);
    EXPECT_EQ(Text("lblStatus"), QStringLiteral("В допуске"));
    EXPECT_EQ(Text("lblX"), QStringLiteral("+0,2000°"));
    EXPECT_EQ(Text("lblY"), QStringLiteral("+0,1000°"));
    EXPECT_EQ(Text("lblReference"), QStringLiteral("Эталон: X = 1,0000°, Y = 0,0000° (из настройки тревоги)"));
    EXPECT_FALSE(fLevel.findChild<QDoubleSpinBox*>("seTolerance")->isEnabled()) << "both limits are the alarm's";

    // Another sensor's reading changes nothing shown.
    fLevel.AddReading(Reading("Д", 2, 9.0, 9.0));
    EXPECT_TRUE(Near(Picture().fBubble->fAt, {0.2, 0.1}));

    // The deviation (2.0, -0.3) is about 2.02 long, beyond the 1° rim, so the bubble sits on the
    // rim at about (0.99, -0.15) while the text gives the full angles.
    fLevel.AddReading(Reading("Д", 1, 3.0, -0.3));
    EXPECT_EQ(Picture().fState, TLevelPicture::lpsOut);
    EXPECT_TRUE(Picture().fBubble->fClamped);
    EXPECT_TRUE(Near(Picture().fBubble->fAt, QPointF(2.0, -0.3) / std::hypot(2.0, 0.3)));
    EXPECT_EQ(Text("lblStatus"), QStringLiteral("Вне допуска: X +2,0000°, Y -0,3000°"));
    // The trail holds the places before the present one; the bubble itself is not in it.
    ASSERT_EQ(Picture().fTrail.size(), 1u);
    EXPECT_TRUE(Near(Picture().fTrail[0], {0.2, 0.1}));

    // A failed reading: the bubble stays, greyed, and the text says why.
    fLevel.AddReading(Reading("Д", 1, 0.0, 0.0, crOK, crNoAnswer));
    EXPECT_EQ(Picture().fState, TLevelPicture::lpsFailed);
    EXPECT_TRUE(Near(Picture().fBubble->fAt, QPointF(2.0, -0.3) / std::hypot(2.0, 0.3)));
    EXPECT_EQ(Text("lblStatus"), QStringLiteral("Нет показания по оси Y: Нет ответа от устройства."));
    EXPECT_EQ(Text("lblY"), QStringLiteral("—"));
    // The X that was read is still shown, 0.0 - 1.0 = -1, although the bubble waits for a reading
    // with both axes.
    EXPECT_EQ(Text("lblX"), QStringLiteral("-1,0000°")) << "the X just read";

    // The trail keeps the last readings only.
    for (int i = 0; i < 2 * kLevelTrailLength; ++i) fLevel.AddReading(Reading("Д", 1, 1.0 + i / 1000.0, 0.0));
    // The newest reading is the bubble and the trail holds those before it. With N for the trail
    // length, readings 0 to 2N - 1 leave 2N - 1 as the bubble and N to 2N - 2 as the trail, so its
    // front is at N / 1000.
    EXPECT_EQ(Picture().fTrail.size(), std::size_t(kLevelTrailLength - 1));
    EXPECT_TRUE(Near(Picture().fTrail.front(), {kLevelTrailLength / 1000.0, 0.0})) << "the oldest kept";

    // The other sensor, chosen, has no setting: reference 0, the window's tolerance.
    fLevel.findChild<QComboBox*>("cmbSensor")->setCurrentIndex(1);
    // This is the reading that came while the first sensor was shown: it was kept for its own
    // sensor.
    EXPECT_EQ(Text("lblX"), QStringLiteral("+9,0000°"));
    EXPECT_EQ(Picture().fState, TLevelPicture::lpsOut);
    EXPECT_TRUE(fLevel.findChild<QDoubleSpinBox*>("seTolerance")->isEnabled());
}

TEST_F(FormLevelTest, TheWindowsToleranceIsGivenInTheUnitsShownAndServesAxesWithoutALimit) {
    TTiltAlarmSetting setting;
    setting.fX.fLimit = 0.05;  // Y has none: the window's tolerance serves it
    ASSERT_EQ(fAlarms.Set({"Д", 1}, setting), asfNone);
    // Y falls back on the window's 0.1°, so the rim is 0.2° and the half-axes are 0.05 / 0.2 =
    // 0.25 and 0.1 / 0.2 = 0.5. The reading's 0.15° on Y is out.
    fLevel.AddReading(Reading("Д", 1, 0.0, 0.15));
    EXPECT_TRUE(Near(Picture().fTolerance, {0.25, 0.5})) << "the rim: twice the default 0.1°";
    EXPECT_EQ(Picture().fState, TLevelPicture::lpsOut);

    auto* box = fLevel.findChild<QDoubleSpinBox*>("seTolerance");
    fLevel.SetInSeconds(true);
    // The box now shows 0.1 * 3600 = 360. The tolerance itself stays in degrees, so a change of
    // units must not alter it.
    EXPECT_EQ(box->value(), 360.0);
    EXPECT_EQ(Text("lblY"), QStringLiteral("+540,0 угл. с"));
    // 720 seconds of arc are 0.2°, which puts 0.15° within. The rim grows to 0.4°, so X's
    // half-axis shrinks to 0.05 / 0.4 = 0.125 although its limit is the same.
    box->setValue(720.0);
    EXPECT_DOUBLE_EQ(fLevel.Tolerance(), 0.2);
    EXPECT_EQ(Picture().fState, TLevelPicture::lpsWithin);
    EXPECT_TRUE(Near(Picture().fTolerance, {0.125, 0.5}));
    EXPECT_EQ(Text("lblTolerance"), QStringLiteral("Допуск по X: ±180,0 угл. с (предел тревоги)\n"
                                                   "Допуск по Y: ±720,0 угл. с (задан в окне)"));
    fLevel.SetInSeconds(false);
    EXPECT_DOUBLE_EQ(box->value(), 0.2);
}

TEST_F(FormLevelTest, TheBubbleIsPaintedWhereThePictureSaysInItsStatesColour) {
    // A wide window: the target stays round, as large as the height allows.
    fLevel.Target()->resize(600, 300);
    // Half of the smaller side, 300 / 2, less 22 pixels; the width of 600 plays no part.
    EXPECT_EQ(fLevel.Target()->Radius(), 150.0 - 22.0);
    // Paints the target afresh at each call and takes the pixel at the bubble's centre, so it must
    // be called after the reading it is to show.
    const auto colourAtBubble = [this] {
        QImage image(fLevel.Target()->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        fLevel.Target()->render(&image);
        return image.pixelColor(fLevel.Target()->ToWidget(Picture().fBubble->fAt).toPoint());
    };
    // Against the default 0.1° on both axes this gives 0.36 + 0.09 = 0.45, so it is within. The
    // colour checks compare channels with a margin, which leaves the exact shades free.
    fLevel.AddReading(Reading("Д", 1, 0.06, -0.03));
    const QColor within = colourAtBubble();
    EXPECT_GT(within.green(), within.red() + 50) << within.name().toStdString();
    fLevel.AddReading(Reading("Д", 1, -0.5, 0.5));
    const QColor out = colourAtBubble();
    EXPECT_GT(out.red(), out.green() + 50) << out.name().toStdString();
    // With both axes failed the bubble stays where it was and turns grey. The text then speaks of
    // readings in general and not of one axis.
    fLevel.AddReading(Reading("Д", 1, 0.0, 0.0, crNoAnswer, crNoAnswer));
    const QColor failed = colourAtBubble();
    EXPECT_LT(std::abs(failed.red() - failed.green()), 30) << failed.name().toStdString();
    EXPECT_EQ(Text("lblStatus"), QStringLiteral("Нет показаний: Нет ответа от устройства."));
}

// Opened late, on the store the main window keeps: each sensor in the order
// its first reading came, with its newest reading (a failed one says why)
// and its trail, just as a window open all along shows them.
TEST_F(FormLevelTest, OpensWithWhatTheStoreKeptAsAWindowOpenAllAlongShowsIt) {
    TTiltAlarmSetting setting;
    setting.fX.fLimit = 0.5;
    setting.fX.fReference = 1.0;
    ASSERT_EQ(fAlarms.Set({"Д", 1}, setting), asfNone);
    std::vector<TPollReading> readings;
    // Five more readings than the trail length, so the oldest must be dropped. The two sensors are
    // then mixed, and the first one ends with a failed reading.
    for (int i = 0; i < kLevelTrailLength + 5; ++i) readings.push_back(Reading("Д", 1, 1.0 + i / 100.0, -i / 200.0));
    readings.push_back(Reading("Е", 2, 0.05, 0.0));
    readings.push_back(Reading("Д", 1, 0.0, 0.0, crOK, crNoAnswer));
    readings.push_back(Reading("Е", 2, 0.01, 0.02));
    TReadingStore store;
    // The window open all along gets the same readings in the same order as the store, which makes
    // it the measure for the one opened later.
    for (const TPollReading& reading : readings) {
        store.Add(reading);
        fLevel.AddReading(reading);
    }
    TFormLevel opened(fAlarms, store, nullptr);

    auto* box = opened.findChild<QComboBox*>("cmbSensor");
    auto* allAlong = fLevel.findChild<QComboBox*>("cmbSensor");
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), QStringLiteral("Д, адрес 1"));
    EXPECT_EQ(box->itemText(1), QStringLiteral("Е, адрес 2"));
    EXPECT_EQ(opened.Target()->Picture().fState, TLevelPicture::lpsFailed) << "Д's newest failed on Y";
    // The failed reading adds no place: the last good one is still the bubble, with the full trail
    // before it.
    EXPECT_EQ(opened.Target()->Picture().fTrail.size(), std::size_t(kLevelTrailLength - 1));
    EXPECT_EQ(opened.findChild<QLabel*>("lblStatus")->text(),
              QStringLiteral("Нет показания по оси Y: Нет ответа от устройства."));
    for (int index = 0; index < box->count(); ++index) {
        SCOPED_TRACE(index);
        // Both windows are switched to the same sensor before they are compared, so the second
        // sensor's kept state is checked as well.
        box->setCurrentIndex(index);
        allAlong->setCurrentIndex(index);
        const TLevelPicture& shown = opened.Target()->Picture();
        const TLevelPicture& expected = Picture();
        EXPECT_EQ(shown.fState, expected.fState);
        EXPECT_EQ(shown.fTolerance, expected.fTolerance);
        ASSERT_EQ(shown.fBubble.has_value(), expected.fBubble.has_value());
        // Equality alone would also hold for two windows without a bubble, and the lines below
        // read it.
        ASSERT_TRUE(shown.fBubble);
        EXPECT_EQ(shown.fBubble->fAt, expected.fBubble->fAt);
        EXPECT_EQ(shown.fBubble->fClamped, expected.fBubble->fClamped);
        EXPECT_EQ(shown.fTrail, expected.fTrail);
        EXPECT_EQ(shown.fRimText, expected.fRimText);
        for (const char* label : {"lblX", "lblY", "lblStatus", "lblTolerance", "lblReference"})
            EXPECT_EQ(opened.findChild<QLabel*>(label)->text(), Text(label)) << label;
    }
}

class FormLevelWindowTest : public TWindowTest {
protected:
    class TDevice final : public TCustomInclinometerDevice {
    public:
        TDevice() { fDeviceName = "Датчик-У"; }
        TCommandResult GetSensorAngleX(std::uint8_t, double& aAngle) override { return aAngle = fX, crOK; }
        TCommandResult GetSensorAngleY(std::uint8_t, double& aAngle) override { return aAngle = -0.05, crOK; }
        TCommandResult GetSensorTemperature(std::uint8_t, double& a1, double& a2) override {
            a1 = a2 = 22.0;
            return crOK;
        }
        // Atomic because the test changes it while a polling cycle may be reading it.
        std::atomic<double> fX{0.25};
    };
    TPseudoTerminal fLine;
    TDevice fDevice;
};

TEST_F(FormLevelWindowTest, TheButtonOpensTheLevelWhichThenFollowsTheReadings) {
    ShowForm();
    EXPECT_EQ(Control<QPushButton>("btnLevel")->text(), QStringLiteral("Уровень"));
    // The row's buttons, narrowed for it, still show their whole captions.
    for (const char* name : {"btnSaveSensorList", "btnChart", "btnLevel"}) {
        auto* button = Control<QPushButton>(name);
        // What is left for the caption inside the style's margin and the frame on both sides.
        const int room = button->width() - button->style()->pixelMetric(QStyle::PM_ButtonMargin) -
                         2 * button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), room) << name;
    }
    OpenPortThroughWindow(fLine.SlavePath());
    AddFoundSensor(3, fDevice);
    Control<QListWidget>("lbDevices")->setCurrentRow(0);
    Control<QCheckBox>("cbRequest")->setChecked(true);
    EXPECT_EQ(fForm->findChild<TFormLevel*>(), nullptr) << "no window until asked for";

    Control<QPushButton>("btnLevel")->click();
    auto* level = fForm->findChild<TFormLevel*>();
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(level->isVisible());
    fForm->Poll().PollSelectedSensor();
    ASSERT_TRUE(AwaitLine());
    EXPECT_EQ(level->findChild<QComboBox*>("cmbSensor")->itemText(0), QStringLiteral("Датчик-У, адрес 3"));
    ASSERT_TRUE(level->Target()->Picture().fBubble);
    // The default tolerance 0.1°: the rim stands for 0.2°, and the reading
    // lies beyond it.
    EXPECT_TRUE(level->Target()->Picture().fBubble->fClamped);
    // The deviation (0.25, -0.05) is about 0.255 long, more than the rim's 0.2, so it is divided
    // by its length.
    EXPECT_TRUE(Near(level->Target()->Picture().fBubble->fAt, QPointF(0.25, -0.05) / std::hypot(0.25, 0.05)));
    EXPECT_EQ(level->Target()->Picture().fState, TLevelPicture::lpsOut);

    fDevice.fX = 0.02;
    // The timer may have had a cycle under way that read the angle before.
    for (int i = 0; i < 3 && level->Target()->Picture().fState != TLevelPicture::lpsWithin; ++i) {
        // Asks for up to three cycles and stops at the first that brings the new angle. If none
        // does, the check after the loop fails.
        fForm->Poll().PollSelectedSensor();
        ASSERT_TRUE(AwaitLine());
    }
    // 0.02 / 0.2 = 0.1 and -0.05 / 0.2 = -0.25 on the target; against the tolerance that is 0.04 +
    // 0.25 = 0.29.
    EXPECT_EQ(level->Target()->Picture().fState, TLevelPicture::lpsWithin);
    EXPECT_TRUE(Near(level->Target()->Picture().fBubble->fAt, {0.1, -0.25}));

    // The units follow the main window's box at once.
    Control<QRadioButton>("rgUnitsSeconds")->click();
    EXPECT_TRUE(level->InSeconds());
    // Closing must not delete the window, since the same pointer is used after the second click.
    level->close();
    Control<QPushButton>("btnLevel")->click();
    EXPECT_EQ(fForm->findChildren<TFormLevel*>().size(), 1) << "the same window again";
    EXPECT_TRUE(level->isVisible());
}

// Opened after polling, it shows the reading kept before it at once, as the
// chart does.
TEST_F(FormLevelWindowTest, OpenedAfterAReadingShowsItAtOnce) {
    ShowForm();
    OpenPortThroughWindow(fLine.SlavePath());
    AddFoundSensor(3, fDevice);
    Control<QListWidget>("lbDevices")->setCurrentRow(0);
    Control<QCheckBox>("cbRequest")->setChecked(true);
    // Set before the first poll, so the reading kept for the window is already within the
    // tolerance.
    fDevice.fX = 0.02;
    fForm->Poll().PollSelectedSensor();
    ASSERT_TRUE(AwaitLine());

    Control<QPushButton>("btnLevel")->click();
    auto* level = fForm->findChild<TFormLevel*>();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->findChild<QComboBox*>("cmbSensor")->currentText(), QStringLiteral("Датчик-У, адрес 3"));
    // No poll is asked for after the click, so the window has to take its state from what was
    // kept.
    EXPECT_EQ(level->Target()->Picture().fState, TLevelPicture::lpsWithin);
    ASSERT_TRUE(level->Target()->Picture().fBubble);
    EXPECT_TRUE(Near(level->Target()->Picture().fBubble->fAt, {0.1, -0.25}));
}

}  // namespace
