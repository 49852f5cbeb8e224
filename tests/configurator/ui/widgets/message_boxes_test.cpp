/*
 * Checks the Qt message boxes and Qt's Russian texts by looking at the real widgets. A dialog test
 * queues a zero-delay timer and then makes a blocking call on TQtMessageBoxes; the modal loop of
 * that call runs the timer's lambda. The lambda finds the box as the active modal widget, copies
 * what it shows into locals of the test and closes it, and the expectations run once the call has
 * returned. The timer must therefore be queued before the call. DisplayText is a plain string
 * function and is checked without any dialog.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "message_boxes.h"
#include "translations.h"

TEST(DisplayTextTest, ALoneCarriageReturnBecomesALineBreak) {
    EXPECT_EQ(DisplayText(QStringLiteral("первая\rвторая")), QStringLiteral("первая\nвторая"));
    // The pair \r\n counts as one break, so no empty line appears between a and b; the lone \r and
    // \n each give one break too.
    EXPECT_EQ(DisplayText(QStringLiteral("a\r\nb\rc\nd")), QStringLiteral("a\nb\nc\nd"));
    EXPECT_EQ(DisplayText(QStringLiteral("одна строка")), QStringLiteral("одна строка"));
}

// The QMessageBox default shows the caption, icon and two-line text as asked.
TEST(QtMessageBoxesTest, AWarningShowsItsTwoLinesOnScreen) {
    QString shownTitle;
    QString shownText;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownTitle = box->windowTitle();
        shownText = box->text();
        shownIcon = box->icon();
        // Closing the box ends the modal loop; without it Warning would not return. What the box
        // shows is copied first, while it is still open.
        box->accept();
    });
    TQtMessageBoxes boxes;
    boxes.Warning(nullptr, QStringLiteral("Неверный адрес"), QStringLiteral("первая строка.\rвторая строка"));
    EXPECT_EQ(shownTitle, QStringLiteral("Неверный адрес"));
    EXPECT_EQ(shownText, QStringLiteral("первая строка.\nвторая строка"));
    EXPECT_EQ(shownIcon, QMessageBox::Warning);
}

TEST(QtMessageBoxesTest, AQuestionOffersItsButtonsWithTheAskedDefaultAndIconAndAnswersWhatWasPressed) {
    QList<QMessageBox::StandardButton> shownButtons;
    QMessageBox::StandardButton shownDefault = QMessageBox::NoButton;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownIcon = box->icon();
        for (QAbstractButton* button : box->buttons()) shownButtons.push_back(box->standardButton(button));
        // The default button is translated back to its standard value, so it can be compared with
        // the one passed in.
        shownDefault = box->standardButton(box->defaultButton());
        // Presses Yes while the default is No, so the answer can only match if it comes from the
        // press.
        box->button(QMessageBox::Yes)->click();
    });
    TQtMessageBoxes boxes;
    const QMessageBox::StandardButton answer =
        boxes.Question(nullptr, QStringLiteral("Неверный адрес"), QStringLiteral("Вы уверены?"),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Warning);
    EXPECT_EQ(answer, QMessageBox::Yes);
    EXPECT_EQ(shownIcon, QMessageBox::Warning) << "not the question mark of its own";
    EXPECT_EQ(shownDefault, QMessageBox::No) << "not the box's own choice";
    // buttons() follows the button layout of the platform's style, so the list is sorted by enum
    // value before comparing. Yes has the smaller value and comes first.
    std::sort(shownButtons.begin(), shownButtons.end());
    EXPECT_EQ(shownButtons, QList<QMessageBox::StandardButton>({QMessageBox::Yes, QMessageBox::No}));
}

// The window is Russian whatever the system's locale: so are Qt's own texts.
TEST(QtTranslationsTest, StandardButtonsAndEditMenusSpeakRussian) {
    // Must come before any widget is made: the box and the menu take their texts when they are
    // created.
    ASSERT_TRUE(InstallQtTranslations(*qApp)) << "Qt's Russian translations are installed with the program";

    QStringList shownButtons;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Asks for the buttons in a fixed order, so no sorting is needed. The & that marks the
        // keyboard mnemonic is not part of the word and is removed.
        for (QMessageBox::StandardButton which : {QMessageBox::Yes, QMessageBox::No})
            shownButtons.push_back(box->button(which)->text().remove(u'&'));
        box->button(QMessageBox::No)->click();
    });
    TQtMessageBoxes boxes;
    boxes.Question(nullptr, QStringLiteral("Неверный адрес"), QStringLiteral("Вы уверены?"),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::Warning);
    EXPECT_EQ(shownButtons, QStringList({QStringLiteral("Да"), QStringLiteral("Нет")}));

    QLineEdit edit(QStringLiteral("текст"));
    edit.selectAll();
    // The caller owns the menu that createStandardContextMenu returns, hence the unique_ptr.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    // An action's text may carry a mnemonic & and, after a tab, its shortcut. Only the words
    // before the tab are kept.
    for (const QAction* action : menu->actions()) items.push_back(action->text().remove(u'&').section(u'\t', 0, 0));
    EXPECT_TRUE(items.contains(QStringLiteral("Копировать"))) << items.join(u'|').toStdString();
}
