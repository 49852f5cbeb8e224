// How the window's fields look and what they take, shared by its panels.
#pragma once

#include <QColor>
#include <QString>

class QLineEdit;

inline const QColor kNavy(0x00, 0x00, 0x80);
inline const QColor kBlue(0x00, 0x00, 0xFF);
inline const QColor kMaroon(0x80, 0x00, 0x00);
inline const QColor kGreen(0x00, 0x80, 0x00);

// Text in aColor while the edit is usable; greyed like any other when not.
void SetTextColour(QLineEdit* aEdit, const QColor& aColor);
// A field the operator reads, not types into: the panel's colour behind it.
void ShowAsReadingField(QLineEdit* aEdit, const QColor& aColor);
// The edit takes only what matches aPattern as it is typed.
void AcceptDigitsOnly(QLineEdit* aEdit, const QString& aPattern);
