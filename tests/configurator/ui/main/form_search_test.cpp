// The address-range search as the window starts, steps, ends and abandons
// it, over drivers that answer without a line (the line itself: tests/e2e).
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "ui_test_support.h"

namespace {

constexpr int kSearchEndMs = 30000;

const QString kAddressZeroText = QStringLiteral(
    "Адрес 0 запрещён для указания диапазона поиска.\r"
    "Если вы не знаете адреса и датчик в шлейфе один, воспользуйтесь кнопкой \"Быстрый поиск датчика\"");
const QString kRangeText = QStringLiteral("Неверно задан диапазон адресов для поиска датчиков!");
const QString kTimeoutLine = QStringLiteral("Таймаут должен быть в пределах от 5мс до 30000мс.");

class FormSearchTest : public TWindowTest {
protected:
    void SetSearch(const char* aFrom, const char* aTill, const char* aTimeout) {
        Control<QLineEdit>("teAddressFrom")->setText(QString::fromUtf8(aFrom));
        Control<QLineEdit>("teAddressTill")->setText(QString::fromUtf8(aTill));
        Control<QLineEdit>("teTimeout")->setText(QString::fromUtf8(aTimeout));
    }

    // Runs the start command directly: the action would refuse while its
    // texts do not parse, and the command must cope with them too.
    void StartSearch() { fForm->Search().acSearchStartExecute(); }

    bool AwaitSearchEnd() { return AwaitLine(kSearchEndMs) && !fForm->Searching(); }
};

// A driver whose every probe takes a while, as on a line where nobody answers.
class TSlowDevice final : public TCustomInclinometerDevice {
public:
    TCommandResult GetSensorAddress(std::uint8_t, std::uint8_t&) override {
        QThread::msleep(20);
        return crNoAnswer;
    }
};

}  // namespace

TEST_F(FormSearchTest, EachRefusalShowsItsOwnMessageAndStartsNoSearch) {
    struct Case {
        const char* Name;
        bool PortOpen;
        const char* From;
        const char* Till;
        const char* Timeout;
        QString Box;    // the warning's text, or none
        QString Line;   // the log line, or none
        QString Error;  // the error report, or none
    };
    const Case cases[] = {
        {"port closed: nothing at all", false, "1", "20", "150", {}, {}, {}},
        {"first address 0", true, "0", "20", "150", kAddressZeroText, {}, {}},
        {"last address 0", true, "5", "0", "150", kAddressZeroText, {}, {}},
        {"range reversed", true, "10", "5", "150", kRangeText, {}, {}},
        {"beyond 255", true, "1", "256", "150", kRangeText, {}, {}},
        {"below 0", true, "-1", "5", "150", kRangeText, {}, {}},
        {"timeout 4", true, "1", "20", "4", {}, kTimeoutLine, {}},
        {"timeout 30001", true, "1", "20", "30001", {}, kTimeoutLine, {}},
        {"empty timeout", true, "1", "20", "", {}, {}, QStringLiteral("\"\" не является допустимым целым числом.")},
    };
    TPseudoTerminal line;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ShowForm();
        if (c.PortOpen) OpenPortThroughWindow(line.SlavePath());
        Action("acClearLog")->trigger();
        AddFoundSensor(42);
        SetSearch(c.From, c.Till, c.Timeout);
        // UpdateControls runs at the end of every start with the port open.
        Control<QWidget>("cmbDriver")->setEnabled(false);

        Action("acSearchStart")->setEnabled(true);
        Action("acSearchStart")->trigger();  // through the command's error handling

        EXPECT_TRUE(AwaitLine());
        EXPECT_FALSE(fForm->Searching());
        EXPECT_TRUE(Control<QProgressBar>("pbSearch")->isHidden());
        EXPECT_EQ(ListEntries(), std::vector<QString>{QStringLiteral("#42 - Тестовый датчик")}) << "nothing cleared";
        EXPECT_EQ(Control<QWidget>("cmbDriver")->isEnabled(), c.PortOpen);
        EXPECT_EQ(LogLines(), c.Line.isEmpty() ? QStringList() : QStringList{c.Line});
        if (c.Box.isEmpty() && c.Error.isEmpty()) {
            EXPECT_TRUE(fBoxes->Shown.empty());
        } else {
            ASSERT_EQ(fBoxes->Shown.size(), 1u);
            const TShownBox& box = fBoxes->Shown[0];
            EXPECT_EQ(box.Kind, c.Box.isEmpty() ? QStringLiteral("ErrorReport") : QStringLiteral("Warning"));
            EXPECT_EQ(box.Text, c.Box.isEmpty() ? c.Error : c.Box);
            if (!c.Box.isEmpty()) {
                EXPECT_EQ(box.Caption, QStringLiteral("Неверный адрес"));
            }
        }
        DestroyForm();
    }
}

TEST_F(FormSearchTest, AcceptedSearchEmptiesTheListStepsEveryAddressAndEndsWithItsMessage) {
    struct Case {
        const char* Name;
        const char* From;
        const char* Till;
        const char* Timeout;
    };
    // No driver library in the folder: the driver box is empty, which asks
    // every driver, and the one driver below never finds anything.
    const Case cases[] = {
        {"shortest timeout, one address", "7", "7", "5"},
        {"longest timeout, top of the range", "250", "255", "30000"},
    };
    TPseudoTerminal line;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ShowForm();
        OpenPortThroughWindow(line.SlavePath());
        AddFoundSensor(42);
        SetSearch(c.From, c.Till, c.Timeout);
        auto* gauge = Control<QProgressBar>("pbSearch");
        QSignalSpy steps(gauge, &QProgressBar::valueChanged);

        StartSearch();
        ASSERT_TRUE(fForm->Searching());
        const int addresses = QString::fromUtf8(c.Till).toInt() - QString::fromUtf8(c.From).toInt() + 1;
        EXPECT_EQ(gauge->maximum(), addresses);
        EXPECT_EQ(gauge->value(), 0);
        EXPECT_TRUE(gauge->isVisible());
        EXPECT_TRUE(ListEntries().empty());
        EXPECT_TRUE(fForm->Sensors().empty()) << "the sensors found before are forgotten";
        EXPECT_TRUE(Action("acSearchStop")->isEnabled());
        EXPECT_FALSE(Action("acSearchStart")->isEnabled());

        ASSERT_TRUE(AwaitSearchEnd());
        QList<int> values;
        for (const QList<QVariant>& step : steps) values.push_back(step.at(0).toInt());
        QList<int> expected;
        for (int i = 1; i <= addresses; ++i) expected.push_back(i);
        expected.push_back(0);  // hidden again at the end
        EXPECT_EQ(values, expected);
        EXPECT_TRUE(gauge->isHidden());
        ASSERT_EQ(fBoxes->Shown.size(), 1u);
        EXPECT_EQ(fBoxes->Shown[0].Kind, QStringLiteral("Information"));
        EXPECT_EQ(fBoxes->Shown[0].Caption, QStringLiteral("Поиск датчиков"));
        EXPECT_EQ(fBoxes->Shown[0].Text, QStringLiteral("Поиск датчиков по указанному диапазону адресов завершён."));
        EXPECT_TRUE(LogLines().size() == 1) << "the port's line only: nothing found";
        EXPECT_TRUE(Action("acSearchStart")->isEnabled());
        EXPECT_TRUE(fForm->fEngine->FoundSensors().empty()) << "the line forgot them too";
        DestroyForm();
    }
}

TEST_F(FormSearchTest, AWindowTakenApartDuringASearchStopsItAndGoesAtOnce) {
    TPseudoTerminal line;
    TSlowDevice slow;  // outlives the window
    ShowForm();
    OpenPortThroughWindow(line.SlavePath());
    AddDriverObject(slow);
    SetSearch("1", "255", "150");
    StartSearch();
    ASSERT_TRUE(fForm->Searching());
    // Let it run a little: it is then somewhere in its loop.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Control<QProgressBar>("pbSearch")->value() >= 3; }, kSearchEndMs));

    DestroyForm();  // neither hangs nor leaves the search running on freed objects
    EXPECT_TRUE(fBoxes->Shown.empty()) << "no end-of-search box while the window goes";
    EXPECT_FALSE(QFile::exists(SettingsFile())) << "the window was never closed";
}

// As after the program's event loop has ended: the search has reported its
// end, but nothing ran the reports on the window's thread.
TEST_F(FormSearchTest, ReportsLeftUnrunWhenNoEventLoopRanGoWithTheWindow) {
    TPseudoTerminal line;
    ShowForm();
    OpenPortThroughWindow(line.SlavePath());
    AddFoundSensor(42);
    SetSearch("1", "2", "150");
    StartSearch();
    QThread::msleep(300);  // no events run: the reports wait in the queue

    DestroyForm();  // under the sanitizers, a report run on a freed window fails here
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(fBoxes->Shown.empty());
}

TEST_F(FormSearchTest, QuickSearchWithoutAnyDriverLibraryDoesNothingVisible) {
    TPseudoTerminal line;
    ShowForm();
    OpenPortThroughWindow(line.SlavePath());
    ASSERT_EQ(Control<QComboBox>("cmbDriver")->count(), 0) << "an empty program folder";
    AddFoundSensor(42);
    const QStringList before = LogLines();

    Action("acQuickSearch")->trigger();
    ASSERT_TRUE(AwaitLine());
    EXPECT_EQ(LogLines(), before);
    EXPECT_EQ(ListEntries(), std::vector<QString>{QStringLiteral("#42 - Тестовый датчик")});
    EXPECT_TRUE(fBoxes->Shown.empty());
}
