/*
 * Ties a push button to a QAction in both directions. A click triggers the action, and the
 * action's changed signal runs SyncWithAction, which copies its caption, icon, hint, enabled state
 * and visibility onto the button. With the picture beside the caption and no offset, painting is
 * left to QPushButton; otherwise paintEvent draws the bevel, picture, caption and focus frame
 * itself.
 */
#include "action_button.h"

#include <QAction>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
// Room that the button's own frame takes on each side.
constexpr int kFramePx = 2;

// The action's own hint, or none: an action without one reports its caption
// as its tool tip, and a command without a hint shows none.
QString OwnHint(const QAction& aAction) {
    // QAction makes up its default tool tip from its texts, so a throwaway action with the same
    // texts yields that default to compare with. A hint set to the very same words therefore
    // counts as none.
    QAction captionOnly;
    captionOnly.setText(aAction.text());
    captionOnly.setIconText(aAction.iconText());
    const QString hint = aAction.toolTip();
    return hint == captionOnly.toolTip() ? QString() : hint;
}
}  // namespace

TActionButton::TActionButton(QWidget* aParent) : QPushButton(aParent) {
    connect(this, &QPushButton::clicked, this, [this] {
        if (fAction) fAction->trigger();  // does nothing while the action is disabled
    });
}

void TActionButton::setAction(QAction* aAction) {
    // Without this the old action's later changes would still run the sync. The click connection
    // stays, since it reads fAction at each click.
    if (fAction) disconnect(fAction, nullptr, this, nullptr);
    fAction = aAction;
    if (fAction) connect(fAction, &QAction::changed, this, &TActionButton::SyncWithAction);
    SyncWithAction();
}

void TActionButton::setIconAbove(bool aValue) {
    fIconAbove = aValue;
    update();
}

void TActionButton::setIconOffset(int aValue) {
    fIconOffset = aValue;
    update();
}

void TActionButton::SyncWithAction() {
    // With no action the button keeps the caption and state it last had.
    if (!fAction) return;
    setText(fAction->text());
    setIcon(fAction->icon());
    setToolTip(OwnHint(*fAction));
    setEnabled(fAction->isEnabled());
    setVisible(fAction->isVisible());
}

void TActionButton::paintEvent(QPaintEvent* aEvent) {
    if (!fIconAbove && fIconOffset == 0) {
        QPushButton::paintEvent(aEvent);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Only the bevel: a full button would also draw icon and caption in their usual places.
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    const QRect inner = rect().adjusted(kFramePx, kFramePx, -kFramePx, -kFramePx);
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QPixmap picture = icon().pixmap(iconSize(), devicePixelRatio(), mode);
    const QSize pictureSize = picture.deviceIndependentSize().toSize();
    if (fIconAbove) {
        // The + 1 makes up for QRect's centre rounding down: in a button 80 wide the centre is 39,
        // so a picture 32 wide starts at 39 - 16 + 1 = 24 and leaves 24 on either side.
        const QPoint at(inner.center().x() - pictureSize.width() / 2 + 1, inner.top() + fIconOffset);
        painter.drawPixmap(at, picture);
        QRect caption = inner;
        caption.setTop(at.y() + pictureSize.height() + 1);
        painter.drawItemText(caption, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, palette(), isEnabled(),
                             text(), QPalette::ButtonText);
    } else {
        const QPoint at(inner.left() + fIconOffset, inner.center().y() - pictureSize.height() / 2 + 1);
        painter.drawPixmap(at, picture);
        QRect caption = inner;
        caption.setLeft(at.x() + pictureSize.width());
        painter.drawItemText(caption, Qt::AlignCenter, palette(), isEnabled(), text(), QPalette::ButtonText);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
