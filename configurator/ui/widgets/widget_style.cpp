/*
 * Sets the colours of line edits through their palettes, and limits their input with a validator.
 */
#include "widget_style.h"

#include <QLineEdit>
#include <QPalette>
#include <QRegularExpressionValidator>

void SetTextColour(QLineEdit* aEdit, const QColor& aColor) {
    QPalette palette = aEdit->palette();
    // The Disabled group is left alone, which keeps a disabled edit grey.
    palette.setColor(QPalette::Active, QPalette::Text, aColor);
    palette.setColor(QPalette::Inactive, QPalette::Text, aColor);
    aEdit->setPalette(palette);
}

void ShowAsReadingField(QLineEdit* aEdit, const QColor& aColor) {
    SetTextColour(aEdit, aColor);
    // Fetched after SetTextColour, so that the text colour just set is kept.
    QPalette palette = aEdit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    aEdit->setPalette(palette);
}

void AcceptDigitsOnly(QLineEdit* aEdit, const QString& aPattern) {
    aEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(aPattern), aEdit));
}
