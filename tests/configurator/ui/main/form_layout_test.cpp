// The window as drawn: positions, growth, tab order, names for assistive
// technology, the command table and the settings of the controls.
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "action_button.h"
#include "ui_test_support.h"

namespace {

// Compares the newly built window with tables of expected values: geometry, growth, tab order,
// accessible captions, commands and the starting settings of the controls. Each test builds its
// own window, finds controls by object name and walks its table with EXPECT, so one run reports
// every row that differs. The tables are the specification here, so a deliberate change to the
// window needs the matching row changed too. The resize test shows the window, while the others
// only make it.
class FormLayoutTest : public TWindowTest {};

// The rectangle is x, y, width and height relative to the parent widget, as QWidget::geometry
// gives it, not relative to the window.
struct TPlace {
    const char* Name;
    QRect Geometry;
};

// What assistive technology gets as the control's caption: its name, or on
// platforms that tell labels apart (a combo box on Linux names its entry) the
// label related to it.
QStringList AccessibleCaptions(QObject* aObject) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(aObject);
    // An object without an accessible interface yields an empty list, so a search for its caption
    // fails with a readable message and does not crash.
    if (accessible == nullptr) return {};
    // The control's own name always comes first and related labels follow. The check of
    // teAddressTill relies on this when it reads entry 0.
    QStringList captions = {accessible->text(QAccessible::Name)};
    for (const auto& [label, relation] : accessible->relations(QAccessible::Label))
        captions << label->text(QAccessible::Name);
    return captions;
}

}  // namespace

TEST_F(FormLayoutTest, ControlsSitWhereTheFormPlacesThem) {
    MakeForm();
    EXPECT_EQ(fForm->size(), QSize(1254, 557));
    // The three panels stack without gaps: 41 + 296 + 220 gives the window height of 557. They
    // take 754 of the 1254 pixels of width. Since places are relative to the parent, mmLog at y 28
    // in pnLog at 337 starts at 365 in the window.
    const TPlace places[] = {
        {"pnTop", {0, 0, 754, 41}},
        {"pnMain", {0, 41, 754, 296}},
        {"pnLog", {0, 337, 754, 220}},
        {"cmbPort", {40, 10, 65, 21}},
        {"cmbBaudRate", {168, 10, 61, 21}},
        {"cedDelayPauseRead", {314, 10, 49, 21}},
        {"btnOpenPort", {384, 8, 122, 25}},
        {"btnClosePort", {512, 8, 122, 25}},
        {"Button1", {674, 8, 73, 25}},
        {"lbDevices", {4, 20, 309, 272}},
        {"cpnMainControls", {320, 0, 434, 296}},
        {"cmbDriver", {108, 34, 313, 21}},
        {"teAddressFrom", {108, 63, 25, 21}},
        {"teAddressTill", {142, 63, 25, 21}},
        {"teTimeout", {108, 92, 59, 21}},
        {"btnSearchStart", {172, 61, 69, 54}},
        {"btnSearchStop", {244, 61, 69, 54}},
        {"btnQuickSearch", {324, 61, 98, 54}},
        {"teAddressCurrent", {108, 143, 29, 21}},
        {"teAddressNew", {224, 143, 29, 21}},
        {"btnSetAddress", {265, 143, 154, 25}},
        {"pbSearch", {9, 177, 409, 4}},
        {"cbRequest", {13, 204, 189, 17}},
        {"teAngleX", {53, 233, 81, 21}},
        {"teAngleY", {53, 265, 81, 21}},
        {"rgUnits", {147, 224, 129, 65}},
        {"teTemp1", {373, 233, 41, 21}},
        {"teTemp2", {373, 265, 41, 21}},
        {"btnLogClear", {623, 2, 127, 25}},
        {"mmLog", {0, 28, 754, 192}},
        {"btnSaveSensorList", {200, 154, 150, 23}},
        {"btnChart", {354, 156, 70, 21}},
        {"btnLevel", {428, 156, 68, 21}},
    };
    for (const TPlace& place : places)
        EXPECT_EQ(Control<QWidget>(place.Name)->geometry(), place.Geometry) << place.Name;
}

TEST_F(FormLayoutTest, GrowingGivesTheLogTheHeightAndTheListAndLogTheWidth) {
    ShowForm();
    EXPECT_EQ(fForm->minimumSize(), QSize(1254, 557));
    // The extra 100 pixels of width go to the panels, so lbDevices grows from 309 to 409 and
    // cpnMainControls moves from 320 to 420 at the same width. The extra 80 of height go to pnLog
    // alone, 220 to 300, and within it to mmLog, 192 to 272. Button1 and btnLogClear keep their
    // distance from the right edge.
    fForm->resize(1254 + 100, 557 + 80);
    const TPlace places[] = {
        {"pnTop", {0, 0, 854, 41}},
        {"pnMain", {0, 41, 854, 296}},
        {"pnLog", {0, 337, 854, 300}},
        {"cmbPort", {40, 10, 65, 21}},
        {"Button1", {774, 8, 73, 25}},
        {"lbDevices", {4, 20, 409, 272}},
        {"cpnMainControls", {420, 0, 434, 296}},
        {"btnLogClear", {723, 2, 127, 25}},
        {"mmLog", {0, 28, 854, 272}},
    };
    for (const TPlace& place : places)
        EXPECT_EQ(Control<QWidget>(place.Name)->geometry(), place.Geometry) << place.Name;

    // Qt holds a resize to the minimum size, so asking for 600 by 400 ends at the size the window
    // was created with.
    fForm->resize(600, 400);
    EXPECT_EQ(fForm->size(), QSize(1254, 557)) << "never smaller than at creation";
}

TEST_F(FormLayoutTest, TabWalksTheDescribedOrder) {
    MakeForm();
    // The comparison is exact, so a new named control that takes Tab must be added here at its
    // place in the order.
    const QStringList expected = {
        "cmbPort", "cmbBaudRate", "cedDelayPauseRead", "btnOpenPort", "btnClosePort", "Button1", "mmLog", "btnLogClear",
        "lbDevices", "btnQuickSearch", "btnSearchStart", "btnSearchStop", "btnSetAddress", "cbRequest", "cmbDriver",
        "rgUnitsDegrees", "rgUnitsSeconds", "teAddressCurrent", "teAddressFrom", "teAddressNew", "teAddressTill",
        "teAngleX", "teAngleY", "teTemp1", "teTemp2", "teTimeout",
        // The grown window's own controls follow the described ones.
        "cbAllSpeeds", "cbRequestAll", "gbSensorSettings", "cmbZeroMode", "btnSetZeroMode", "cmbSensorBaudRate",
        "btnSetSensorBaudRate", "seFilter", "btnSetFilter", "btnSaveSettings", "btnFactorySettings", "sgSensors",
        "btnChart", "btnLevel", "btnAlarms", "btnAcknowledgeAlarms", "cbRecord", "btnLogSave", "btnSaveSensorList",
        "cbFastExchange", "tePollInterval", "cbReopenPort"};
    QStringList chain;
    QWidget* widget = Control<QWidget>("cmbPort");
    // The focus chain is a ring through all widgets of the window, labels and panels included. The
    // walk therefore starts at cmbPort, ends on coming back to it, and keeps only named widgets
    // that take Tab themselves.
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->focusProxy() == nullptr &&
            !widget->objectName().isEmpty())
            chain << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != Control<QWidget>("cmbPort"));
    EXPECT_EQ(chain, expected);
}

TEST_F(FormLayoutTest, EveryFieldCarriesItsCaptionForAssistiveTechnology) {
    MakeForm();
    struct Named {
        const char* Name;
        const char16_t* Caption;
    };
    // The range has one visible caption for two fields. It belongs to teAddressFrom, and
    // teAddressTill needs a fuller name of its own, which is checked separately below.
    const Named named[] = {
        {"cmbPort", u"Порт:"},
        {"cmbBaudRate", u"Скорость:"},
        {"cedDelayPauseRead", u"Таймаут (мс):"},
        {"cmbDriver", u"Драйвер:"},
        {"teAddressFrom", u"Диапазон поиска:"},
        {"teTimeout", u"Таймаут (мс):"},
        {"teAddressCurrent", u"Текущий адрес:"},
        {"teAddressNew", u"Новый адрес:"},
        {"lbDevices", u"Инклинометры"},
        {"mmLog", u"Журнал сообщений"},
        {"teAngleX", u"Ось X:"},
        {"teAngleY", u"Ось Y:"},
        {"teTemp1", u"Температура 1:"},
        {"teTemp2", u"Температура 2:"},
        {"cbRequest", u"Опрашивать выбранный датчик"},
        {"rgUnits", u"Единицы измерения"},
        {"btnOpenPort", u"Открыть порт (F2)"},
    };
    // The caption may be found in the control's own name or in a related label, so the test holds
    // on platforms that report it either way.
    for (const Named& n : named)
        EXPECT_TRUE(AccessibleCaptions(Control<QWidget>(n.Name)).contains(QString::fromUtf16(n.Caption)))
            << n.Name << ": " << AccessibleCaptions(Control<QWidget>(n.Name)).join(u'|').toStdString();
    EXPECT_EQ(AccessibleCaptions(Control<QWidget>("teAddressTill")).value(0),
              QStringLiteral("Диапазон поиска: последний адрес"));

    auto* gauge = Control<QProgressBar>("pbSearch");
    // The range is set before the value because a progress bar ignores a value outside its range.
    gauge->setRange(0, 10);
    gauge->setValue(4);
    // The bar shows no text, so this interface is how assistive technology can read the progress
    // as a number.
    QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(gauge)->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 4);
}

TEST_F(FormLayoutTest, CommandTableGivesCaptionsHintsShortcutsAndPictures) {
    MakeForm();
    struct Command {
        const char* Name;
        const char16_t* Caption;
        const char16_t* Hint;
        const char* Shortcut;
        const char* Button;
    };
    const Command commands[] = {
        {"acOpenPort", u"Открыть порт (F2)", u"Открыть COM-порт", "F2", "btnOpenPort"},
        {"acClosePort", u"Закрыть порт (F3)", u"Закрыть COM-порт", "F3", "btnClosePort"},
        {"acExit", u"Выход", u"Завершение работы", "Alt+F4", "Button1"},
        {"acSearchStart", u"Начать поиск (F5)", u"Начать поиск датчиков", "F5", "btnSearchStart"},
        {"acSearchStop", u"Прервать поиск (F6)", nullptr, "F6", "btnSearchStop"},
        {"acQuickSearch", u"Быстрый поиск датчика (F7)",
         u"Данная функция корректно работает если в линии подключен только один датчик.", "F7", "btnQuickSearch"},
        {"acSetAddress", u"Задать адрес (F8)", u"Задать адрес датчика", "F8", "btnSetAddress"},
        {"acClearLog", u"Очистить журнал", u"Очистить журнал сообщений", "", "btnLogClear"},
    };
    const QList<QAction*> inWindow = fForm->actions();
    // An ASSERT, because the loop indexes the window's actions by table row and would run past a
    // shorter list.
    ASSERT_EQ(inWindow.size(), static_cast<qsizetype>(std::size(commands)));
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        const Command& c = commands[i];
        QAction* action = Action(c.Name);
        EXPECT_EQ(inWindow[static_cast<qsizetype>(i)], action) << "list order " << c.Name;
        EXPECT_EQ(action->text(), QString::fromUtf16(c.Caption)) << c.Name;
        // A QAction without a tooltip of its own returns one made from its text, so for
        // acSearchStop there is nothing to compare here. Its button is still required to have an
        // empty tooltip.
        if (c.Hint != nullptr) {
            EXPECT_EQ(action->toolTip(), QString::fromUtf16(c.Hint)) << c.Name;
        }
        // The empty string of acClearLog makes an empty key sequence, so that row asserts that the
        // command has no shortcut.
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(c.Shortcut))) << c.Name;
        const QImage picture = action->icon().pixmap(16, 16).toImage();
        EXPECT_FALSE(picture.isNull()) << c.Name;
        // Alpha is summed at two points, so the check fails only if both are fully transparent.
        // That catches an empty picture without fixing what it shows.
        EXPECT_NE(picture.pixelColor(8, 8).alpha() + picture.pixelColor(4, 10).alpha(), 0) << c.Name;

        auto* button = Control<TActionButton>(c.Button);
        EXPECT_EQ(button->action(), action) << c.Button;
        EXPECT_EQ(button->text(), action->text()) << c.Button;
        EXPECT_EQ(button->toolTip(), c.Hint != nullptr ? QString::fromUtf16(c.Hint) : QString()) << c.Button;
        // The duration is in milliseconds, so a hint stays for one minute.
        EXPECT_EQ(button->toolTipDuration(), 60000) << c.Button;
    }
}

TEST_F(FormLayoutTest, ControlsStartWithTheirDescribedSettings) {
    MakeForm();
    auto* baudRate = Control<QComboBox>("cmbBaudRate");
    QStringList entries;
    // Entries are gathered in list order, so the comparison covers their order as well as their
    // values.
    for (int i = 0; i < baudRate->count(); ++i) entries << baudRate->itemText(i);
    EXPECT_EQ(entries, QStringList({"2400", "4800", "9600", "11400", "19200", "38400", "115200"}));
    EXPECT_EQ(baudRate->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(Control<QComboBox>("cmbPort")->count(), 0);
    EXPECT_TRUE(Control<QComboBox>("cmbPort")->isEditable()) << "a typed device path is a port too";

    struct Edit {
        const char* Name;
        const char* Text;
        bool ReadOnly;
        bool DigitsOnly;
    };
    // The two range fields accept letters while typing, so a bad range can be entered and the
    // search command has to be disabled for it. The timeouts and the new address refuse letters at
    // the keyboard.
    const Edit edits[] = {
        {"cedDelayPauseRead", "500", false, true},
        {"teAddressFrom", "1", false, false},
        {"teAddressTill", "255", false, false},
        {"teTimeout", "150", false, true},
        {"teAddressCurrent", "", true, false},
        {"teAddressNew", "", false, true},
        {"teAngleX", "", true, false},
        {"teAngleY", "", true, false},
        {"teTemp1", "1", true, false},
        {"teTemp2", "1", true, false},
    };
    for (const Edit& e : edits) {
        auto* edit = Control<QLineEdit>(e.Name);
        EXPECT_EQ(edit->text(), QString::fromLatin1(e.Text)) << e.Name;
        EXPECT_EQ(edit->isReadOnly(), e.ReadOnly) << e.Name;
        // Made anew for each field because validate takes its arguments by reference and may
        // change them.
        QString typed = QStringLiteral("12a");
        int position = 0;
        // Only Invalid keeps a character from being typed; Intermediate would let it in. A field
        // without a validator counts as accepting letters, which is why the read-only fields
        // expect false.
        const bool refusesLetters =
            edit->validator() != nullptr && edit->validator()->validate(typed, position) == QValidator::Invalid;
        EXPECT_EQ(refusesLetters, e.DigitsOnly) << e.Name;
    }
    // With 12345 judged Invalid, typing stops at four digits.
    QString fiveDigits = QStringLiteral("12345");
    int position = 0;
    EXPECT_EQ(Control<QLineEdit>("cedDelayPauseRead")->validator()->validate(fiveDigits, position),
              QValidator::Invalid);

    const QColor buttonFace = fForm->palette().color(QPalette::Button);
    struct Reading {
        const char* Name;
        QColor Text;
        bool Bold;
    };
    const Reading readings[] = {
        {"teAddressCurrent", QColor(0, 0, 128), true}, {"teAngleX", QColor(0, 0, 255), true},
        {"teAngleY", QColor(0, 0, 255), true},         {"teTemp1", QColor(128, 0, 0), false},
        {"teTemp2", QColor(128, 0, 0), false},
    };
    for (const Reading& r : readings) {
        auto* edit = Control<QLineEdit>(r.Name);
        // The Active group is named so that the colour does not depend on whether the window is
        // active during the test.
        EXPECT_EQ(edit->palette().color(QPalette::Active, QPalette::Text), r.Text) << r.Name;
        // Fields that only show a value have the window's button colour as background, which sets
        // them apart from fields that can be edited.
        EXPECT_EQ(edit->palette().color(QPalette::Base), buttonFace) << r.Name;
        EXPECT_EQ(edit->font().bold(), r.Bold) << r.Name;
    }
    EXPECT_EQ(Control<QLineEdit>("teAddressNew")->palette().color(QPalette::Active, QPalette::Text), QColor(0, 128, 0));
    EXPECT_TRUE(Control<QLineEdit>("teAddressNew")->font().bold());

    // isHidden tells whether the bar itself was hidden. isVisible would also be false for any
    // control of a window that is not shown, and so would prove nothing.
    EXPECT_TRUE(Control<QProgressBar>("pbSearch")->isHidden());
    EXPECT_FALSE(Control<QProgressBar>("pbSearch")->isTextVisible());
    EXPECT_FALSE(Control<QCheckBox>("cbRequest")->isChecked());
    EXPECT_TRUE(Control<QRadioButton>("rgUnitsDegrees")->isChecked());
    EXPECT_TRUE(Control<QPlainTextEdit>("mmLog")->isReadOnly());
    EXPECT_EQ(Control<QPlainTextEdit>("mmLog")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(Control<QListWidget>("lbDevices")->selectionMode(), QAbstractItemView::SingleSelection);
    // Rows stay in the order in which sensors are added. Sorted as text, "#200" would come before
    // "#5".
    EXPECT_FALSE(Control<QListWidget>("lbDevices")->isSortingEnabled());
    EXPECT_EQ(fForm->tmGetData->interval(), 1000);
    EXPECT_EQ(fForm->tmGetData->timerType(), Qt::PreciseTimer) << "a coarse timer is 5 % off the second";
    // Matches the unchecked cbRequest above: a new window does not poll by itself.
    EXPECT_FALSE(fForm->tmGetData->isActive());
}
