// Opening and closing the port, with every message of the log.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include <utility>

#include "port_combo_box.h"
#include "port_line_edit.h"
#include "ui_test_support.h"

namespace {

// Adds nothing to the shared window fixture but a suite name of its own. The tests drive the port
// through the window's controls and actions, then compare the log with the state of the transport.
class FormPortTest : public TWindowTest {};

}  // namespace

TEST_F(FormPortTest, OpeningAndClosingLogTheirLinesAndLockThePortSettings) {
    // A pseudo-terminal takes the place of a serial port: its slave path opens like a device, so
    // no hardware is needed.
    TPseudoTerminal line;
    ShowForm({"/dev/ttyTEST1", line.SlavePath().toStdString()});
    Control<QComboBox>("cmbPort")->setCurrentText(line.SlavePath());

    Action("acOpenPort")->trigger();
    // The command is not finished when trigger() returns. Checks made before this wait could see
    // the port and the log halfway through the opening.
    ASSERT_TRUE(AwaitLine());
    ASSERT_TRUE(fForm->Transport().PortOpened());
    EXPECT_EQ(LogLines(),
              QStringList({QStringLiteral("Порт %1 успешно открыть на скорости 9600 бод.").arg(line.SlavePath())}));
    // The test touched neither the speed nor the delay, so these are the window's initial values:
    // 9600 baud and 500 ms.
    EXPECT_EQ(fForm->Transport().BaudRate(), 9600u);
    EXPECT_EQ(fForm->Transport().DelayBeforeRead(), 500);
    for (const char* locked : {"cmbPort", "cmbBaudRate", "cedDelayPauseRead"})
        EXPECT_FALSE(Control<QWidget>(locked)->isEnabled()) << locked;
    EXPECT_FALSE(Action("acOpenPort")->isEnabled());
    EXPECT_TRUE(Action("acClosePort")->isEnabled());

    Action("acOpenPort")->trigger();  // F2 is disabled, but the command itself also refuses
    ASSERT_TRUE(AwaitLine());
    // Still the one line of the first opening: the second command neither opened the port again
    // nor logged a refusal.
    EXPECT_EQ(LogLines().size(), 1);

    Action("acClosePort")->trigger();
    ASSERT_TRUE(AwaitLine());
    EXPECT_FALSE(fForm->Transport().PortOpened());
    EXPECT_EQ(LogLines().last(), QStringLiteral("Порт %1 успешно закрыт.").arg(line.SlavePath()));
    EXPECT_TRUE(Control<QWidget>("cmbPort")->isEnabled());
    EXPECT_TRUE(Action("acOpenPort")->isEnabled());
    EXPECT_FALSE(Action("acClosePort")->isEnabled());

    Action("acClosePort")->trigger();  // already closed: nothing to say
    ASSERT_TRUE(AwaitLine());
    // One line for the opening and one for the closing; the repeated commands added none.
    EXPECT_EQ(LogLines().size(), 2);
    EXPECT_TRUE(fBoxes->Shown.empty());
}

TEST_F(FormPortTest, EachRefusalLogsItsOwnLineAndLeavesThePortClosed) {
    struct Case {
        const char* Name;
        QString Port;
        const char* Delay;
        const char* BaudRate;
        QStringList Lines;
        // The transport's delay after the refusal. It shows how far the command got: an unreadable
        // delay leaves the initial 500, while a readable one is stored before the port is looked
        // at.
        std::int32_t DelayAfter;
    };
    // Used in the empty delay case too. That case logs the delay error alone, which shows that the
    // delay is checked before the port is tried.
    const QString missing = QStringLiteral("/nonexistent/ttyTarvel");
    const Case cases[] = {
        {"empty delay",
         missing,
         "",
         "9600",
         {QStringLiteral("Ошибка указания времени выполнения команды (в миллисекудах)!")},
         500},
        {"no port", QString(), "300", "9600", {QStringLiteral("Не указан COM-порт!")}, 300},
        {"port that does not open",
         missing,
         "250",
         "115200",
         {QStringLiteral("Ошибка открытия порта /nonexistent/ttyTarvel!"),
          QStringLiteral("Порт /nonexistent/ttyTarvel не найден: устройство отсутствует или отключено.")},
         250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ShowForm();
        Control<QComboBox>("cmbPort")->setCurrentText(c.Port);
        Control<QLineEdit>("cedDelayPauseRead")->setText(QString::fromUtf8(c.Delay));
        Control<QComboBox>("cmbBaudRate")->setCurrentText(QString::fromUtf8(c.BaudRate));
        Action("acOpenPort")->trigger();
        ASSERT_TRUE(AwaitLine());
        // The whole log is compared, so a refusal may not add a second message of another kind.
        // The port that does not open has two lines by design: the failure, then its cause.
        EXPECT_EQ(LogLines(), c.Lines);
        EXPECT_FALSE(fForm->Transport().PortOpened());
        // With no port named, 300 is still taken over, and with a missing device 250 is.
        EXPECT_EQ(fForm->Transport().DelayBeforeRead(), c.DelayAfter) << "a parsed delay stays in force";
        EXPECT_TRUE(Action("acOpenPort")->isEnabled());
        EXPECT_TRUE(Control<QWidget>("cmbPort")->isEnabled());
        EXPECT_TRUE(fBoxes->Shown.empty());
    }
}

// A port that another open holds (here the test itself, under the name
// /proc gives it): the log names the holder after the failure.
TEST_F(FormPortTest, ABusyPortNamesTheProgramThatHoldsIt) {
    TPseudoTerminal line;
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    const int holder = ::open(line.SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // An flock lock belongs to the open file, not to the process, so the window's own open of the
    // same path conflicts with it even though both are in this process. LOCK_NB makes a lock
    // already taken fail at once instead of hanging the test.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    // The kernel ends the name with a newline and cuts long names short, so the expected text is
    // read from here and not taken from the program's file name.
    const QString self = QString::fromUtf8(comm.readAll()).trimmed();

    ShowForm();
    Control<QComboBox>("cmbPort")->setCurrentText(line.SlavePath());
    Action("acOpenPort")->trigger();
    // The holder must stay open until the attempt is over; closed earlier, it would release the
    // lock and the port could open.
    ASSERT_TRUE(AwaitLine());
    ::close(holder);
    EXPECT_FALSE(fForm->Transport().PortOpened());
    EXPECT_EQ(
        LogLines(),
        QStringList(
            {QStringLiteral("Ошибка открытия порта %1!").arg(line.SlavePath()),
             QStringLiteral("Порт %1 занят программой %2 (PID %3).").arg(line.SlavePath(), self).arg(::getpid())}));
}

// The list is read again each time it opens: an adapter plugged in between
// two openings is there at the second, with what identifies it greyed under
// its name and in its hint; the text in the box stays what the operator had.
TEST_F(FormPortTest, ThePortListIsReadAgainEachTimeItOpens) {
    const std::string board = "/dev/ttyS0";
    const std::string usb = "/dev/ttyUSB0";
    const std::string byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3Z9B-if00-port0";
    // The listing below captures this by reference, so changing it later in the test acts as
    // plugging in or pulling out an adapter.
    std::vector<std::string> present{board};
    int listings = 0;
    fListPorts = [&] {
        ++listings;
        return present;
    };
    // Gives one entry for each port asked about, in the same order. The USB port alone has
    // details; the board's port has empty fields.
    fDescribePorts = [&](const std::vector<std::string>& aPorts) {
        std::vector<TSerialPortInfo> infos;
        for (const std::string& port : aPorts)
            infos.push_back(port == usb ? TSerialPortInfo{port, "FT232R USB UART", "FTDI", "A10K3Z9B", byId}
                                        : TSerialPortInfo{port, {}, {}, {}, {}});
        return infos;
    };
    // Both hooks are in place before this, because the first listing is made when the window is
    // first shown.
    ShowForm();
    auto* box = Control<QComboBox>("cmbPort");
    auto Items = [box] {
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        return items;
    };
    // Showing the list is what triggers the new reading; it is hidden at once so that the next
    // call opens it afresh.
    auto Open = [box] {
        box->showPopup();
        box->hidePopup();
    };
    ASSERT_EQ(Items(), QStringList({QStringLiteral("/dev/ttyS0")}));
    EXPECT_EQ(box->currentText(), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(box->itemData(0, kPortDetailsRole).toString(), QString()) << "nothing to tell of a board's UART";

    Open();
    // Reading an unchanged list again must not double its entries.
    EXPECT_EQ(Items(), QStringList({QStringLiteral("/dev/ttyS0")}));
    present.push_back(usb);
    Open();
    ASSERT_EQ(Items(), QStringList({QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0")}));
    // A new entry must not move the choice away from the port the box already had.
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(box->currentText(), QStringLiteral("/dev/ttyS0"));
    // The details line joins the description, the maker and the serial number with commas. The
    // permanent name is left to the hint, which has a labelled line for each.
    EXPECT_EQ(box->itemData(1, kPortDetailsRole).toString(), QStringLiteral("FT232R USB UART, FTDI, сер. № A10K3Z9B"));
    EXPECT_EQ(box->itemData(1, Qt::ToolTipRole).toString(),
              QStringLiteral("/dev/ttyUSB0\nОписание: FT232R USB UART\nПроизводитель: FTDI\n"
                             "Серийный номер: A10K3Z9B\nПостоянное имя: %1")
                  .arg(QString::fromStdString(byId)));
    // The drop-down is wide enough for the details line.
    EXPECT_GE(box->view()->minimumWidth(),
              box->view()->fontMetrics().horizontalAdvance(QStringLiteral("FT232R USB UART, FTDI, сер. № A10K3Z9B")));

    // The adapter chosen, the board's port gone: the choice stays.
    box->setCurrentIndex(1);
    // The chosen adapter moves from index 1 to index 0, so the choice has to be restored by its
    // text, not by its position.
    present = {usb};
    Open();
    EXPECT_EQ(Items(), QStringList({QStringLiteral("/dev/ttyUSB0")}));
    EXPECT_EQ(box->currentText(), QStringLiteral("/dev/ttyUSB0"));
    // A typed path that the list lacks stays typed when the list changes.
    box->setEditText(QStringLiteral("/dev/tarvel-typed"));
    present = {board, usb};
    Open();
    EXPECT_EQ(Items(), QStringList({QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0")}));
    // The text matches no entry, so refilling the list must not replace it with the first port.
    EXPECT_EQ(box->currentText(), QStringLiteral("/dev/tarvel-typed"));
    // One listing at the showing and four calls of Open make 5; a second reading within one
    // opening would raise the count.
    EXPECT_EQ(listings, 5) << "once at the first showing, then at every opening";

    // The opening takes the text the box shows.
    Action("acOpenPort")->trigger();
    ASSERT_TRUE(AwaitLine());
    // The first line is enough here: it shows which path was tried, and the cause follows on a
    // line of its own.
    EXPECT_EQ(LogLines().first(), QStringLiteral("Ошибка открытия порта /dev/tarvel-typed!"));
}

// The port given with --port stays in the list when the list is read again,
// and the list stays wide enough for it.
TEST_F(FormPortTest, TheGivenPortStaysOnOfferWhenTheListChanges) {
    std::vector<std::string> present{"/dev/ttyS0"};
    fListPorts = [&present] { return present; };
    const QString given = QStringLiteral("/tmp/tarvel-given-port-with-a-long-path/line");
    // The given port is in neither listing, so it can be on offer only because the window adds it
    // itself.
    ShowForm({}, given);
    auto* box = Control<QComboBox>("cmbPort");
    present.push_back("/dev/ttyUSB0");
    box->showPopup();
    box->hidePopup();
    // The two listed ports come first and the given one last, so the new adapter slips in ahead of
    // it and the selection has to follow it to index 2.
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(1), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(box->itemText(2), given);
    EXPECT_EQ(box->currentIndex(), 2);
    EXPECT_GE(box->view()->minimumWidth(), box->view()->fontMetrics().horizontalAdvance(given));
}

TEST_F(FormPortTest, ADelayBelowTheFloorIsRaisedAndThePortOpens) {
    TPseudoTerminal line;
    ShowForm();
    Control<QLineEdit>("cedDelayPauseRead")->setText(QStringLiteral("50"));
    OpenPortThroughWindow(line.SlavePath());
    EXPECT_TRUE(fForm->Transport().PortOpened());
    // The classic exchange has a floor of 100 ms: 50 is raised to it, without a refusal.
    EXPECT_EQ(fForm->Transport().DelayBeforeRead(), 100);
}

// "Быстрый обмен" is a port setting: it takes effect at the next opening and
// is locked while the port is open. A fast opening on a USB adapter whose
// latency timer is above 1 ms says once what that costs and how to lower it.
TEST_F(FormPortTest, TheFastExchangeBoxChoosesTheModeOfTheNextOpening) {
    TPseudoTerminal line;
    QTemporaryDir sysfs;
    // The entry is named by the last part of the path: /dev/pts/4 gives "4", and its timer is then
    // looked for in 4/device/latency_timer under the folder made above.
    const QString tty = QFileInfo(line.SlavePath()).fileName();
    ASSERT_TRUE(QDir(sysfs.path()).mkpath(tty + QStringLiteral("/device")));
    const QString timer = sysfs.filePath(tty + QStringLiteral("/device/latency_timer"));
    QFile timerFile(timer);
    ASSERT_TRUE(timerFile.open(QIODevice::WriteOnly));
    timerFile.write("16\n");
    // Closing writes out the buffered text, so the window finds the value when it reads the file.
    timerFile.close();
    // Points the lookup at the temporary folder in place of the system's own, and is set before
    // the window is made.
    fSysClassTtyDir = sysfs.path().toStdString();

    ShowForm({line.SlavePath().toStdString()});
    auto* fast = Control<QCheckBox>("cbFastExchange");
    EXPECT_FALSE(fast->isChecked()) << "the classic exchange unless asked";
    fast->setChecked(true);
    Control<QLineEdit>("cedDelayPauseRead")->setText(QStringLiteral("20"));
    OpenPortThroughWindow(line.SlavePath());
    ASSERT_TRUE(fForm->Transport().PortOpened());
    EXPECT_TRUE(fForm->Transport().FastExchange());
    // In the classic mode the same 20 would be raised to 100.
    EXPECT_EQ(fForm->Transport().DelayBeforeRead(), 20) << "the answer wait has a lower floor";
    EXPECT_FALSE(fast->isEnabled()) << "locked with the port settings";
    const QString opened = QStringLiteral("Порт %1 успешно открыть на скорости 9600 бод.").arg(line.SlavePath());
    // The 48 ms is worked out from the timer: 16 ms for each of the three readings in a polling
    // cycle. The advice names the very file that was read, so its path is filled in as well.
    EXPECT_EQ(LogLines(),
              QStringList({opened, QStringLiteral("Порт %1: таймер задержки USB-адаптера 16 мс — каждый ответ датчика "
                                                  "может приходить на столько же позже, цикл опроса — до 48 мс дольше. "
                                                  "Уменьшить до 1 мс: echo 1 > %2 (от имени root) или правило udev "
                                                  "ACTION==\"add\", SUBSYSTEM==\"usb-serial\", DRIVER==\"ftdi_sio\", "
                                                  "ATTR{latency_timer}=\"1\".")
                                       .arg(line.SlavePath(), timer)}));

    // Told once a run.
    Action("acClosePort")->trigger();
    ASSERT_TRUE(AwaitLine());
    EXPECT_TRUE(fast->isEnabled());
    // Clears the first advice away, so that the comparison below would catch a second one.
    Action("acClearLog")->trigger();
    OpenPortThroughWindow(line.SlavePath());
    // The mode is still fast and the timer file still says 16, yet the opening line stands alone:
    // the advice depends on having been given, not on the conditions.
    EXPECT_EQ(LogLines(), QStringList({opened}));

    Action("acClosePort")->trigger();
    ASSERT_TRUE(AwaitLine());
    fast->setChecked(false);
    OpenPortThroughWindow(line.SlavePath());
    EXPECT_FALSE(fForm->Transport().FastExchange());
    // The test left the delay field alone since entering 20, so the floor is applied anew at each
    // opening, by the mode then chosen.
    EXPECT_EQ(fForm->Transport().DelayBeforeRead(), 100);
}

TEST_F(FormPortTest, AnErrorInsideTheCommandGoesToTheErrorReportAndTheWindowGoesOn) {
    TPseudoTerminal line;
    ShowForm({line.SlavePath().toStdString()});
    auto* baudRate = Control<QComboBox>("cmbBaudRate");
    // A speed that is no number makes the conversion throw inside the command, which is the error
    // this test needs.
    baudRate->addItem(QStringLiteral("быстро"));
    baudRate->setCurrentText(QStringLiteral("быстро"));
    Control<QWidget>("cmbPort")->setEnabled(false);  // UpdateControls must set it back

    Action("acOpenPort")->trigger();
    ASSERT_TRUE(AwaitLine());
    ASSERT_EQ(fBoxes->Shown.size(), 1u);
    EXPECT_EQ(fBoxes->Shown[0].Kind, QStringLiteral("ErrorReport"));
    EXPECT_EQ(fBoxes->Shown[0].Text, QStringLiteral("\"быстро\" не является допустимым целым числом."));
    EXPECT_FALSE(fForm->Transport().PortOpened());
    // The conversion failed before any opening was tried, so the log has neither a success nor a
    // failure line; the report box alone tells of it.
    EXPECT_TRUE(LogLines().isEmpty());
    EXPECT_TRUE(Control<QWidget>("cmbPort")->isEnabled()) << "the controls were refreshed";

    baudRate->setCurrentText(QStringLiteral("4800"));
    Action("acOpenPort")->trigger();
    ASSERT_TRUE(AwaitLine());
    // One failed command must not block the next: with a valid speed the same window opens the
    // port.
    EXPECT_TRUE(fForm->Transport().PortOpened());
    EXPECT_EQ(LogLines(),
              QStringList({QStringLiteral("Порт %1 успешно открыть на скорости 4800 бод.").arg(line.SlavePath())}));
}

TEST(StrToIntTest, NamesTheTextThatIsNoNumber) {
    EXPECT_EQ(StrToInt(QStringLiteral("-15")), -15);
    try {
        StrToInt(QString());
        // Reached when nothing was thrown. Without it the test would pass although an empty text
        // had been accepted as a number.
        ADD_FAILURE() << "no error for an empty text";
    } catch (const TConvertError& error) {
        // The message carries the text as UTF-8 and puts quotes around it, so an empty text still
        // shows as "".
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("\"\" не является допустимым целым числом."));
    }
}

TEST(PortLineEditTest, TheShortNameOfAPortIsWhatFollowsDevOrTheFileName) {
    // A leading /dev/ is cut and the rest kept whole, subfolders included. Other paths keep what
    // follows the last slash. Where that would leave nothing, as with /dev/ or /tmp/folder/, the
    // path stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"/dev/ttyUSB0", "ttyUSB0"},
        {"/dev/pts/4", "pts/4"},
        {"/dev/serial/by-id/usb-FTDI_A50285BI-if00-port0", "serial/by-id/usb-FTDI_A50285BI-if00-port0"},
        {"/tmp/tarvel-simulated-line", "tarvel-simulated-line"},
        {"ttyS1", "ttyS1"},
        {"/dev/", "/dev/"},
        {"/tmp/folder/", "/tmp/folder/"},
    };
    for (const auto& [path, shortName] : cases)
        EXPECT_EQ(TPortLineEdit::ShortPortName(QString::fromUtf8(path)), QString::fromUtf8(shortName)) << path;
}

// The box is 65 px wide: it shows which port is chosen in a form that fits,
// and opens exactly the path chosen.
TEST_F(FormPortTest, ThePortBoxShowsTheShortNameAndOpensTheWholePath) {
    TPseudoTerminal line;
    const QString simulated = QStringLiteral("/tmp/tarvel-simulated-line");
    ShowForm({"/dev/ttyUSB0", simulated.toStdString(), line.SlavePath().toStdString()});
    auto* box = Control<QComboBox>("cmbPort");
    auto* field = dynamic_cast<TPortLineEdit*>(box->lineEdit());
    // The box must have the port's own line edit, since DisplayText is asked of it below; a plain
    // one would make the cast give null.
    ASSERT_NE(field, nullptr);
    const int room = field->width();

    box->setCurrentIndex(0);
    const QString device = field->DisplayText();
    // Which form appears depends on the font: the short name if it fits, otherwise the same name
    // without "tty". The width check that follows holds for both.
    EXPECT_TRUE(device == QStringLiteral("ttyUSB0") || device == QStringLiteral("USB0")) << device.toStdString();
    EXPECT_LE(field->fontMetrics().horizontalAdvance(device), room);
    box->setCurrentIndex(1);
    // Shortening touches the display alone: the box's text remains the whole path.
    EXPECT_EQ(box->currentText(), simulated);
    EXPECT_EQ(box->toolTip(), simulated) << "the hint has the whole path";
    const QString shown = field->DisplayText();
    EXPECT_LE(field->fontMetrics().horizontalAdvance(shown), room) << shown.toStdString();
    // Either the file name fits whole, or its middle gives way to an ellipsis (U+2026) and both
    // ends stay readable, so similar names can still be told apart.
    EXPECT_TRUE(shown == QStringLiteral("tarvel-simulated-line") ||
                (shown.contains(QChar(0x2026)) && shown.startsWith(QStringLiteral("ta")) &&
                 shown.endsWith(QStringLiteral("ne"))))
        << shown.toStdString();

    box->setCurrentIndex(2);
    Action("acOpenPort")->trigger();
    ASSERT_TRUE(AwaitLine());
    ASSERT_TRUE(fForm->Transport().PortOpened());
    // The transport receives the full path. Had the command taken the displayed text, "pts/4"
    // would have been opened in place of /dev/pts/4.
    EXPECT_EQ(QString::fromStdString(fForm->Transport().PortName()), line.SlavePath());
}
