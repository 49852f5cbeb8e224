// Quick search from the window: one request to address 0 per driver.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>

#include "line_test_support.h"

using linesim::scGetAddress;
using linesim::sfRT40;
using linesim::sfZLT;

namespace {

// Triggers the quick search on a line whose one sensor belongs to the second family, so the first
// family's driver misses. An entry for address 99 is put in the list beforehand: it vanishes when
// a search runs and stays when the search is refused. Each test then compares the log, the list
// and the requests the simulator counted.
class QuickSearchE2ETest : public TLineWindowTest {
protected:
    // One sensor of the second family at 17, the window open on it.
    void SetUp() override {
        StartLine({{sfZLT, 17}});
        OpenWindowOnLine();
    }
};

}  // namespace

TEST_F(QuickSearchE2ETest, AutoAsksEachFamilyInTurnAndLeavesTheFoundSensorReadyForANewAddress) {
    AddFoundOnLine(99, deRT40);  // from an earlier search: replaced
    Action("acQuickSearch")->trigger();
    ASSERT_TRUE(AwaitLine());

    EXPECT_EQ(LogLines(), QStringList({"Не удалось найти датчик с помощью драйвера " + kRT40Name + ".",
                                       "Найден датчик с адресом #17 и типом " + kZLTName + "."}));
    EXPECT_EQ(ListEntries(), std::vector<QString>{"#17 - " + kZLTName});
    EXPECT_EQ(SelectedEntry(), "#17 - " + kZLTName);
    EXPECT_EQ(Control<QLineEdit>("teAddressCurrent")->text(), QStringLiteral("17"));
    EXPECT_EQ(fForm->focusWidget(), Control<QWidget>("teAddressNew"));
    // One request per family and two in total: nothing was sent to 99, to 17 or a second time.
    EXPECT_EQ(fLine->RequestCount({.fFamily = sfRT40, .fAddress = 0, .fCommand = scGetAddress}), 1u);
    EXPECT_EQ(fLine->RequestCount({.fFamily = sfZLT, .fAddress = 0, .fCommand = scGetAddress}), 1u);
    EXPECT_EQ(fLine->RequestCount(), 2u);
    EXPECT_TRUE(fBoxes->Shown.empty());
}

TEST_F(QuickSearchE2ETest, MissesAndRefusalsLeaveTheirLinesOnly) {
    // A row sets the driver, the timeout as typed text and whether the sensor is muted; the
    // remaining fields are what must come of it.
    struct Case {
        const char* Name;
        TDriverEntry Driver;
        const char* Timeout;
        bool SilenceTheSensor;
        QStringList Lines;
        std::size_t Requests;
        std::vector<QString> List;  // what the list shows afterwards
    };
    const QString earlier = "#99 - " + kRT40Name;
    // The first driver alone cannot find the ZLT, and the search still empties the list. A timeout
    // of 4 is below the limit of 5, so it is refused before a request is sent and the earlier
    // entry stays.
    const Case cases[] = {
        {"one driver, no answer: one request, one line",
         deRT40,
         "20",
         false,
         {"Не удалось найти датчик с помощью драйвера " + kRT40Name + "."},
         1,
         {}},
        {"nobody answers: a line per driver in load order",
         deAuto,
         "20",
         true,
         {"Не удалось найти датчик с помощью драйвера " + kRT40Name + ".",
          "Не удалось найти датчик с помощью драйвера " + kZLTName + "."},
         2,
         {}},
        {"timeout 4: its line and nothing else",
         deZLT,
         "4",
         false,
         {QStringLiteral("Таймаут должен быть в пределах от 5мс до 30000мс.")},
         0,
         {earlier}},
    };
    // Line and window are set up anew for each case, so the log and the request count hold that
    // case alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        StartLine({{sfZLT, 17}});
        // The fault belongs to the line just started, so it has to be added again after each
        // StartLine.
        if (c.SilenceTheSensor) fLine->AddFault(SimSensor(sfZLT, 17), {.fKind = linesim::fkSilent});
        OpenWindowOnLine();
        AddFoundOnLine(99, deRT40);
        // The driver entry's value serves directly as the box's index, so the two orders must
        // agree.
        Control<QComboBox>("cmbDriver")->setCurrentIndex(c.Driver);
        Control<QLineEdit>("teTimeout")->setText(QString::fromUtf8(c.Timeout));

        Action("acQuickSearch")->trigger();
        ASSERT_TRUE(AwaitLine());
        EXPECT_EQ(LogLines(), c.Lines);
        EXPECT_EQ(fLine->RequestCount(), c.Requests);
        EXPECT_EQ(ListEntries(), c.List);
        EXPECT_EQ(Control<QComboBox>("cmbDriver")->currentIndex(), c.Driver);
        // Holds in the refused case too, where the list still has an entry but no new sensor was
        // found.
        EXPECT_FALSE(Action("acSetAddress")->isEnabled());
        EXPECT_TRUE(fBoxes->Shown.empty());
    }
}
