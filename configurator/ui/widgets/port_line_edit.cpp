#include "port_line_edit.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

const QString kDevFolder = QStringLiteral("/dev/");
// What every terminal device's name starts with (ttyS0, ttyUSB0, ttyACM0).
const QString kTtyPrefix = QStringLiteral("tty");
// QLineEdit's own room between its contents' edge and the text.
constexpr int kTextMarginPx = 2;

}  // namespace

QString TPortLineEdit::ShortPortName(const QString& aPath) {
    if (aPath.startsWith(kDevFolder) && aPath.size() > kDevFolder.size()) return aPath.mid(kDevFolder.size());
    const qsizetype slash = aPath.lastIndexOf(u'/');
    if (slash >= 0 && slash + 1 < aPath.size()) return aPath.mid(slash + 1);
    return aPath;
}

QRect TPortLineEdit::TextRect() const {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    return style()
        ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
        .marginsRemoved(textMargins())
        .adjusted(kTextMarginPx, 0, -kTextMarginPx, 0);
}

QString TPortLineEdit::DisplayText() const {
    const int room = TextRect().width();
    QString name = ShortPortName(text());
    // The box has room for about six characters: "USB0" says more than
    // "tt…B0" does.
    if (fontMetrics().horizontalAdvance(name) > room && name.startsWith(kTtyPrefix) && name.size() > kTtyPrefix.size())
        name.remove(0, kTtyPrefix.size());
    return fontMetrics().elidedText(name, Qt::ElideMiddle, room);
}

void TPortLineEdit::paintEvent(QPaintEvent* aEvent) {
    if (hasFocus() || text().isEmpty()) {
        QLineEdit::paintEvent(aEvent);  // editing: the whole path, with the caret
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    style()->drawItemText(&painter, TextRect(), Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), DisplayText(),
                          QPalette::Text);
}
