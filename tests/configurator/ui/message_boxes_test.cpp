/*
 * Checks how message texts are prepared for display and how the QMessageBox-based implementation
 * puts its boxes on screen. The box calls are modal and block, so the tests that open one queue a
 * zero-delay timer first. It fires inside the box's own event loop, copies what is shown into
 * locals and closes the box, which lets the call return; the expectations on those locals run
 * after that.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

#include "message_boxes.h"

TEST(DisplayTextTest, ALoneCarriageReturnBecomesALineBreak)
{
    EXPECT_EQ(DisplayText(QStringLiteral("первая\rвторая")), QStringLiteral("первая\nвторая"));
    // A CR LF pair must give one break, not two: the four parts come out as exactly four lines.
    EXPECT_EQ(DisplayText(QStringLiteral("a\r\nb\rc\nd")), QStringLiteral("a\nb\nc\nd"));
    EXPECT_EQ(DisplayText(QStringLiteral("одна строка")), QStringLiteral("одна строка"));
}

// The QMessageBox default shows the caption, icon and two-line text as asked.
TEST(QtMessageBoxesTest, AWarningShowsItsTwoLinesOnScreen)
{
    QString shownTitle;
    QString shownText;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownTitle = box->windowTitle();
        shownText = box->text();
        shownIcon = box->icon();
        box->accept();
    });
    TQtMessageBoxes boxes;
    boxes.Warning(nullptr, QStringLiteral("Неверный адрес"), QStringLiteral("первая строка.\rвторая строка"));
    EXPECT_EQ(shownTitle, QStringLiteral("Неверный адрес"));
    EXPECT_EQ(shownText, QStringLiteral("первая строка.\nвторая строка"));
    EXPECT_EQ(shownIcon, QMessageBox::Warning);
}

TEST(QtMessageBoxesTest, AQuestionOffersItsButtonsWithTheAskedDefaultAndIconAndAnswersWhatWasPressed)
{
    QList<QMessageBox::StandardButton> shownButtons;
    QMessageBox::StandardButton shownDefault = QMessageBox::NoButton;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownIcon = box->icon();
        for (QAbstractButton* button : box->buttons())
            shownButtons.push_back(box->standardButton(button));
        shownDefault = box->standardButton(box->defaultButton());
        // Pressing Yes while the default is No shows that the answer comes from the press and not
        // from the default.
        box->button(QMessageBox::Yes)->click();
    });
    TQtMessageBoxes boxes;
    const QMessageBox::StandardButton answer =
        boxes.Question(nullptr, QStringLiteral("Неверный адрес"), QStringLiteral("Вы уверены?"),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Warning);
    EXPECT_EQ(answer, QMessageBox::Yes);
    EXPECT_EQ(shownIcon, QMessageBox::Warning) << "not the question mark of its own";
    EXPECT_EQ(shownDefault, QMessageBox::No) << "not the box's own choice";
    // The order of buttons() is not what is tested, so the list is sorted by enum value: Yes
    // (0x4000) comes before No (0x10000), as in the expected list.
    std::sort(shownButtons.begin(), shownButtons.end());
    EXPECT_EQ(shownButtons, QList<QMessageBox::StandardButton>({QMessageBox::Yes, QMessageBox::No}));
}
