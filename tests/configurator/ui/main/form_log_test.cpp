// The message log: lines, the formatted overload, the view and clearing.
#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <cerrno>
#include <cstring>

#include "ui_test_support.h"

namespace {

// Each test gets a fresh fixture, so the lines, locale and line limit one test sets do not carry
// over to the next.
class FormLogTest : public TWindowTest {
protected:
    // The default locale is shared by the whole process. It is put back here, not at the end of a
    // test body, because this also runs when a failed ASSERT leaves the body early.
    ~FormLogTest() override { QLocale::setDefault(QLocale::c()); }
};

}  // namespace

TEST_F(FormLogTest, LinesAreAppendedLastAnEmptyTextIncluded) {
    MakeForm();
    fForm->Log(QStringLiteral("первая"));
    fForm->Log(QString());
    // The braced list picks the formatted overload, which fills the placeholders in order: %d
    // takes 3 and gives "COM3".
    fForm->Log(QStringLiteral("Порт COM%d успешно закрыт."), {3});
    EXPECT_EQ(LogLines(), QStringList({"первая", "", "Порт COM3 успешно закрыт."}));
}

TEST_F(FormLogTest, FloatsUseTheUsersDecimalSeparator) {
    // Set before the form is made, so the form lives under the Russian locale from its
    // construction on.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    MakeForm();
    // %f gives two decimals and the locale's comma, so 1.5 becomes "1,50"; %d stays a plain
    // integer.
    fForm->Log(QStringLiteral("Датчик %s #%d. Угол по оси X: %f"), {QStringLiteral("РТ40"), 7, 1.5});
    EXPECT_EQ(LogLines(), QStringList({"Датчик РТ40 #7. Угол по оси X: 1,50"}));
}

TEST_F(FormLogTest, TheViewFollowsTheNewestLine) {
    ShowForm();
    auto* log = Control<QPlainTextEdit>("mmLog");
    for (int i = 0; i < 200; ++i) fForm->Log(QStringLiteral("строка %d"), {i});
    // Proves that 200 lines overflow the view. Without it the next check could pass as 0 == 0.
    EXPECT_GT(log->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
    // The document counts its closing paragraph mark as a character, so the last cursor position
    // is one less: an empty document counts 1 and its end is 0.
    EXPECT_EQ(log->textCursor().position(), log->document()->characterCount() - 1);

    // A window made taller and then smaller again still shows the end.
    const QSize size = fForm->size();
    fForm->resize(size.width(), size.height() + 150);
    // Lets the taller layout take effect before the size goes back. Growing shortens the scroll
    // range; shrinking lengthens it again, and a view that merely kept its old value would then
    // stop short of the end.
    QCoreApplication::processEvents();
    fForm->resize(size);
    QCoreApplication::processEvents();
    EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
}

TEST_F(FormLogTest, ClearingEmptiesTheLogAndTheNextLineIsTheFirst) {
    ShowForm();
    Action("acClearLog")->trigger();
    EXPECT_TRUE(LogLines().isEmpty());
    fForm->Log(QStringLiteral("до"));
    Action("acClearLog")->trigger();
    EXPECT_TRUE(LogLines().isEmpty());
    // The line after a clear must not follow a leftover empty line.
    fForm->Log(QStringLiteral("после"));
    EXPECT_EQ(LogLines(), QStringList({"после"}));
}

TEST_F(FormLogTest, BeyondItsBoundTheOldestLinesGoAndTheFirstLineCountsThem) {
    // Set before the form is shown, so that the form is built with this bound.
    fLogLineLimit = 4;
    ShowForm();
    auto* log = Control<QPlainTextEdit>("mmLog");
    const auto notice = [](int aDropped) {
        return QStringLiteral(
                   "Удалено старых строк журнала: %1 (журнал хранит последние 4 строк; показания — в "
                   "файле записи, если она включена).")
            .arg(aDropped);
    };
    for (int i = 1; i <= 4; ++i) fForm->Log(QStringLiteral("строка %d"), {i});
    EXPECT_EQ(LogLines(), QStringList({"строка 1", "строка 2", "строка 3", "строка 4"}));
    fForm->Log(QStringLiteral("строка 5"));
    // The notice takes one of the four places, so three messages stay: of 5 lines, 1 and 2 go and
    // the count is 2.
    EXPECT_EQ(LogLines(), QStringList({notice(2), "строка 3", "строка 4", "строка 5"}));
    for (int i = 6; i <= 9; ++i) fForm->Log(QStringLiteral("строка %d"), {i});
    // The count runs on from the earlier drop and leaves the notice itself out: 9 logged less 3
    // kept is 6.
    EXPECT_EQ(LogLines(), QStringList({notice(6), "строка 7", "строка 8", "строка 9"}));
    // The view still follows the newest line.
    EXPECT_EQ(log->textCursor().position(), log->document()->characterCount() - 1);
    // Nothing of the dropped lines is kept: an undo history would hold every
    // line ever added and removed, and the log would grow without end.
    EXPECT_EQ(log->document()->availableUndoSteps(), 0);

    // Cleared, the count starts again.
    Action("acClearLog")->trigger();
    for (int i = 1; i <= 5; ++i) fForm->Log(QStringLiteral("новая %d"), {i});
    // Five lines since the clear, three kept, so 2 again; a count carried over would say 8.
    EXPECT_EQ(LogLines(), QStringList({notice(2), "новая 3", "новая 4", "новая 5"}));
}

TEST_F(FormLogTest, TheLogAndTheSensorListAreSavedToTheChosenFileOrTheLogSaysWhyNot) {
    const QTemporaryDir folder;
    ShowForm();
    // The comma and the quotes in this name make the CSV field need quoting.
    AddFoundSensor(7, "Датчик, \"A\"");
    AddFoundSensor(12, "Датчик Б");
    const auto text = [](const QString& aFile) {
        QFile file(aFile);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    };
    const QString logFile = folder.filePath(QStringLiteral("журнал.txt"));
    const QString listFile = folder.filePath(QStringLiteral("датчики.csv"));

    Action("acClearLog")->trigger();
    fForm->Log(QStringLiteral("первая"));
    // The answer for the next file dialog. A dialog uses up one name, and with none left it counts
    // as cancelled.
    fBoxes->FileNames = {logFile};
    Control<QPushButton>("btnLogSave")->click();
    // The confirmation is logged after the file is written, so the file does not contain it.
    EXPECT_EQ(text(logFile), QStringLiteral("первая\n"));
    fBoxes->FileNames = {listFile};
    Control<QPushButton>("btnSaveSensorList")->click();
    // The first name is enclosed in quotes and its inner quotes are doubled; the second needs
    // neither and is written bare.
    EXPECT_EQ(text(listFile), QStringLiteral("address,type\n7,\"Датчик, \"\"A\"\"\"\n12,Датчик Б\n"));
    // Saved again: the file is replaced, not appended to.
    Control<QPushButton>("btnLogSave")->click();  // cancelled: no name left
    fBoxes->FileNames = {logFile};
    Control<QPushButton>("btnLogSave")->click();
    EXPECT_EQ(LogLines(), QStringList({"первая", "Журнал сохранён в файл " + logFile + ".",
                                       "Список датчиков сохранён в файл " + listFile + ".",
                                       "Журнал сохранён в файл " + logFile + "."}));
    // The second saving holds both earlier confirmations but not its own, which is why the log has
    // one line more than the file.
    EXPECT_EQ(text(logFile), QStringLiteral("первая\nЖурнал сохранён в файл ") + logFile +
                                 ".\nСписок датчиков сохранён в файл " + listFile + ".\n");
    // Four dialogs: the log, the list, the cancelled one and the log again. The cancelled one left
    // no line in the log.
    ASSERT_EQ(fBoxes->Shown.size(), 4u);
    EXPECT_EQ(fBoxes->Shown[0].Caption, QStringLiteral("Сохранить журнал"));
    EXPECT_EQ(fBoxes->Shown[1].Caption, QStringLiteral("Сохранить список датчиков"));

    // A full disk, a missing folder: said in the log.
    for (const QString& name : {QStringLiteral("/dev/full"), folder.filePath(QStringLiteral("нет/журнал.txt"))}) {
        SCOPED_TRACE(name.toStdString());
        Action("acClearLog")->trigger();
        fForm->Log(QStringLiteral("строка"));
        // The two names fail at different steps: /dev/full opens but refuses the data, while the
        // path in a missing folder cannot be opened at all.
        fBoxes->FileNames = {name};
        Control<QPushButton>("btnLogSave")->click();
        const QStringList lines = LogLines();
        // Stops here on a wrong count, since the checks below index the second line.
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[1].startsWith("Не удалось сохранить файл " + name + ": ")) << lines[1].toStdString();
        // The line must go on past the prefix with a reason; its wording is left open.
        EXPECT_GT(lines[1].size(), QString("Не удалось сохранить файл " + name + ": ").size());
    }
}
