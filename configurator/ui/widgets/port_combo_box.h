// The port box: each item's text is the bare port name (what the settings
// keep and the log shows); the drop-down list also shows, greyed under the
// name, what identifies the port, and is filled anew each time it opens, so
// that an adapter plugged in meanwhile is there.
#pragma once

#include <QComboBox>
#include <QStyledItemDelegate>

// The item role that holds a port's details line ("FT232R USB UART · FTDI ·
// A10K3Z9B"); empty for a port without any.
inline constexpr int kPortDetailsRole = Qt::UserRole + 1;

class TPortComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TPortComboBox(QWidget* aParent = nullptr);

    void showPopup() override;

signals:
    // Right before the list opens: the time to fill it anew.
    void PopupAboutToShow();
};

// Draws a port item in two lines: the name as usual, and under it its
// details in the palette's placeholder colour.
class TPortItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* aPainter, const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const override;
    QSize sizeHint(const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const override;
};
