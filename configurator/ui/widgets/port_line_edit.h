// The port box's edit field.
#pragma once

#include <QLineEdit>

// A device path is far longer than the port box: while the operator is not
// in the box, it shows the port's short name ("ttyUSB0" for /dev/ttyUSB0,
// the file name of a path elsewhere); where that is too long, without its
// "tty" ("USB0"), and elided in the middle when even that is too long. The text itself, which is what gets opened, stays the whole path;
// the operator types and sees it whole as soon as the box has the focus.
class TPortLineEdit : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

    // The part of aPath that names the port: under /dev the path below it,
    // elsewhere the file name.
    static QString ShortPortName(const QString& aPath);
    // What the field shows while it has no focus.
    QString DisplayText() const;

protected:
    void paintEvent(QPaintEvent* aEvent) override;

private:
    QRect TextRect() const;
};
