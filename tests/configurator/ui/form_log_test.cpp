// The message log: lines, the formatted overload, the view and clearing.
#include <QAction>
#include <QCoreApplication>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "ui_test_support.h"

namespace {

// Writes to the main window's log through both overloads of Log, then compares the lines it holds
// or where its scroll bar stands. The fixture puts the C locale back after each test, since one of
// them changes the default for the whole process.
class FormLogTest : public TWindowTest {
protected:
    ~FormLogTest() override { QLocale::setDefault(QLocale::c()); }
};

}  // namespace

TEST_F(FormLogTest, LinesAreAppendedLastAnEmptyTextIncluded)
{
    MakeForm();
    fForm->Log(QStringLiteral("первая"));
    fForm->Log(QString());
    fForm->Log(QStringLiteral("Порт COM%d успешно закрыт."), {3});
    EXPECT_EQ(LogLines(), QStringList({"первая", "", "Порт COM3 успешно закрыт."}));
}

TEST_F(FormLogTest, FloatsUseTheUsersDecimalSeparator)
{
    // Set before the window is made and the line written. The %f placeholder gives two decimals,
    // so 1.5 becomes 1,50.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    MakeForm();
    fForm->Log(QStringLiteral("Датчик %s #%d. Угол по оси X: %f"), {QStringLiteral("РТ40"), 7, 1.5});
    EXPECT_EQ(LogLines(), QStringList({"Датчик РТ40 #7. Угол по оси X: 1,50"}));
}

TEST_F(FormLogTest, TheViewFollowsTheNewestLine)
{
    ShowForm();
    auto* log = Control<QPlainTextEdit>("mmLog");
    for (int i = 0; i < 200; ++i)
        fForm->Log(QStringLiteral("строка %d"), {i});
    // Without something to scroll, the next check would hold trivially.
    EXPECT_GT(log->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
    // characterCount includes the final paragraph separator, so the last cursor position is one
    // less.
    EXPECT_EQ(log->textCursor().position(), log->document()->characterCount() - 1);

    // A window made taller and then smaller again still shows the end.
    const QSize size = fForm->size();
    fForm->resize(size.width(), size.height() + 150);
    // Lets each new size take effect before the next one is set.
    QCoreApplication::processEvents();
    fForm->resize(size);
    QCoreApplication::processEvents();
    EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
}

TEST_F(FormLogTest, ClearingEmptiesTheLogAndTheNextLineIsTheFirst)
{
    ShowForm();
    Action("acClearLog")->trigger();
    EXPECT_TRUE(LogLines().isEmpty());
    fForm->Log(QStringLiteral("до"));
    Action("acClearLog")->trigger();
    EXPECT_TRUE(LogLines().isEmpty());
    fForm->Log(QStringLiteral("после"));
    EXPECT_EQ(LogLines(), QStringList({"после"}));
}
