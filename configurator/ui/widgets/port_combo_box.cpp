/*
 * Gives a combo box a drop-down list whose items may carry a second line of details. The delegate
 * reads that line from kPortDetailsRole: sizeHint adds one text line to the row and paint fills
 * it, so the two must agree on height and margins. Items without details are measured and drawn as
 * usual.
 */
#include "port_combo_box.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

namespace {

// Room around the details line, as the item's own text has.
constexpr int kDetailsMarginPx = 4;

QString Details(const QModelIndex& aIndex) { return aIndex.data(kPortDetailsRole).toString(); }

}  // namespace

TPortComboBox::TPortComboBox(QWidget* aParent) : QComboBox(aParent) { setItemDelegate(new TPortItemDelegate(this)); }

void TPortComboBox::showPopup() {
    // Directly connected slots finish before emit returns, so the items they put in are there when
    // the list is laid out.
    emit PopupAboutToShow();
    QComboBox::showPopup();
}

void TPortItemDelegate::paint(QPainter* aPainter, const QStyleOptionViewItem& aOption,
                              const QModelIndex& aIndex) const {
    const QString details = Details(aIndex);
    if (details.isEmpty()) {
        QStyledItemDelegate::paint(aPainter, aOption, aIndex);
        return;
    }
    QStyleOptionViewItem option = aOption;
    initStyleOption(&option, aIndex);
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    // The background and the name in the upper line, as any item.
    const int lineHeight = option.fontMetrics.height();
    QStyleOptionViewItem upper = option;
    // Takes back the line that sizeHint added: a 20-pixel item with 16-pixel text gets a row of
    // 36, split into 20 for the name and 16 for the details.
    upper.rect.setHeight(option.rect.height() - lineHeight);
    // Drawn with the full rectangle, so that the highlight spans both lines.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, aPainter, option.widget);
    upper.backgroundBrush = Qt::NoBrush;
    style->drawControl(QStyle::CE_ItemViewItem, &upper, aPainter, option.widget);
    // The details under it, greyed (lighter on the highlight).
    const bool selected = option.state & QStyle::State_Selected;
    QColor colour = option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText);
    if (selected) colour.setAlphaF(0.75f);
    QRect lower = option.rect.adjusted(kDetailsMarginPx, 0, -kDetailsMarginPx, 0);
    // QRect's bottom() is the last row inside, hence the + 1. setTop also changes the height, so
    // the height is set after it.
    lower.setTop(upper.rect.bottom() + 1);
    lower.setHeight(lineHeight);
    aPainter->save();
    aPainter->setPen(colour);
    aPainter->setFont(option.font);
    aPainter->drawText(lower, Qt::AlignLeft | Qt::AlignVCenter,
                       option.fontMetrics.elidedText(details, Qt::ElideRight, lower.width()));
    aPainter->restore();
}

QSize TPortItemDelegate::sizeHint(const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const {
    QSize size = QStyledItemDelegate::sizeHint(aOption, aIndex);
    const QString details = Details(aIndex);
    if (details.isEmpty()) return size;
    const QFontMetrics& metrics = aOption.fontMetrics;
    size.setHeight(size.height() + metrics.height());
    // The margin counts twice because paint insets the line on both sides.
    size.setWidth(std::max(size.width(), metrics.horizontalAdvance(details) + 2 * kDetailsMarginPx));
    return size;
}
