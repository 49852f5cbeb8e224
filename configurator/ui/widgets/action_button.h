// A push button that shows an action: caption, picture, hint and enabled
// state follow the action, and a click triggers it.
#pragma once

#include <QPushButton>

class QAction;

class TActionButton : public QPushButton {
    Q_OBJECT
    // The picture above a word-wrapped caption (the tall search buttons)
    // instead of beside it.
    Q_PROPERTY(bool iconAbove READ iconAbove WRITE setIconAbove)
    // Shifts the picture from its place: down for iconAbove, right otherwise.
    Q_PROPERTY(int iconOffset READ iconOffset WRITE setIconOffset)

public:
    explicit TActionButton(QWidget* aParent = nullptr);

    void setAction(QAction* aAction);
    QAction* action() const { return fAction; }

    bool iconAbove() const { return fIconAbove; }
    void setIconAbove(bool aValue);
    int iconOffset() const { return fIconOffset; }
    void setIconOffset(int aValue);

protected:
    void paintEvent(QPaintEvent* aEvent) override;

private:
    void SyncWithAction();

    QAction* fAction = nullptr;
    bool fIconAbove = false;
    int fIconOffset = 0;
};
