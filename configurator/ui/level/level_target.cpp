/*
 * Paints the round target from one stored picture. SetPicture replaces that picture and asks for a
 * repaint; paintEvent then works out the geometry from the widget's current size, so a resize
 * needs no stored coordinates to be updated. Points arrive on a circle of radius 1 and pass
 * through ToWidget, while lengths are scaled by Radius. The layers go from back to front: face and
 * guides, tolerance, texts, trail, and the bubble last so that it stays on top.
 */
#include "level_target.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

const QColor kWithinColour(40, 150, 60);
const QColor kOutColour(215, 55, 35);
const QColor kFailedColour(140, 140, 140);
const QColor kFaceColour(252, 252, 248);
const QColor kGuideColour(205, 205, 200);
const QColor kTrailColour(40, 70, 130);

QColor StateColour(TLevelPicture::TState aState) {
    switch (aState) {
    case TLevelPicture::lpsWithin: return kWithinColour;
    case TLevelPicture::lpsOut: return kOutColour;
    // Covers both lpsNone and lpsFailed: without a valid newest reading the target is grey.
    default: return kFailedColour;
    }
}

}  // namespace

TLevelTarget::TLevelTarget(QWidget* aParent) : QWidget(aParent) {
    setObjectName(QStringLiteral("LevelTarget"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TLevelTarget::SetPicture(TLevelPicture aPicture) {
    fPicture = std::move(aPicture);
    // Only schedules a paint, so several pictures set in quick succession may end in one repaint
    // showing the last.
    update();
}

QPointF TLevelTarget::Centre() const { return QRectF(rect()).center(); }

// A 420 pixel square has a margin of max(22, 29.4), leaving a radius of 180.6; at 160 pixels the
// fixed 22 wins and leaves 58. The outer bound keeps the radius positive in a tiny widget.
double TLevelTarget::Radius() const {
    const double side = std::min(width(), height());
    // Room outside the rim for a clamped bubble's arrow and the rim's text.
    return std::max(1.0, side / 2.0 - std::max(22.0, side * 0.07));
}

QPointF TLevelTarget::ToWidget(const QPointF& aAt) const {
    const double r = Radius();
    // The y is negated because widget coordinates grow downward while the picture's grow upward.
    return Centre() + QPointF(aAt.x() * r, -aAt.y() * r);
}

void TLevelTarget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF c = Centre();
    const double r = Radius();
    const QColor colour = StateColour(fPicture.fState);

    // The face, its guide rings at quarters of the radius and its cross.
    painter.setPen(QPen(QColor(120, 120, 115), 2.0));
    painter.setBrush(kFaceColour);
    painter.drawEllipse(c, r, r);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kGuideColour, 1.0, Qt::DashLine));
    // No ring is drawn at one half: a scale from LevelRim puts the larger half-axis of a non-zero
    // tolerance there.
    for (double part : {0.25, 0.75}) painter.drawEllipse(c, r * part, r * part);
    painter.setPen(QPen(kGuideColour, 1.0));
    painter.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
    painter.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));

    // The tolerance, tinted by the newest reading.
    QColor tint = colour;
    // Only the copy becomes translucent; the outline and the bubble use the opaque colour.
    tint.setAlpha(fPicture.fState == TLevelPicture::lpsOut ? 28 : 40);
    painter.setBrush(tint);
    painter.setPen(QPen(colour, 2.0));
    painter.drawEllipse(c, fPicture.fTolerance.x() * r, fPicture.fTolerance.y() * r);

    // The axes' names and what the rim stands for.
    QFont font = this->font();
    painter.setFont(font);
    painter.setPen(QColor(90, 90, 90));
    const QFontMetricsF metrics(font);
    painter.drawText(QPointF(c.x() + r + 6, c.y() + metrics.ascent() / 2 - 1), QStringLiteral("X"));
    painter.drawText(QPointF(c.x() - metrics.horizontalAdvance(QStringLiteral("Y")) / 2, c.y() - r - 6),
                     QStringLiteral("Y"));
    if (!fPicture.fRimText.isEmpty()) {
        // The square root of 0.5 puts this point on the rim at 45 degrees, to the lower right
        // since y grows downward here.
        const QPointF corner = c + QPointF(r, r) * std::sqrt(0.5);
        painter.drawText(corner + QPointF(4, metrics.ascent()), fPicture.fRimText);
    }

    // The trail: a faint path to the bubble, older readings fainter and
    // smaller.
    const std::size_t count = fPicture.fTrail.size();
    if (count > 0) {
        QPolygonF path;
        for (const QPointF& at : fPicture.fTrail) path << ToWidget(at);
        // The trail holds only the readings before the newest, so the bubble's point is added to
        // finish the path.
        if (fPicture.fBubble) path << ToWidget(fPicture.fBubble->fAt);
        QColor line = kTrailColour;
        line.setAlpha(50);
        painter.setPen(QPen(line, 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(path);
    }
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < count; ++i) {
        // Three trail points get ages 0.25, 0.5 and 0.75, and so opacities 0.325, 0.45 and 0.575.
        // Dividing by count + 1 keeps even the last dot short of full strength, leaving the bubble
        // to stand out.
        const double age = double(i + 1) / double(count + 1);  // toward 1 for the newest
        QColor dot = kTrailColour;
        dot.setAlphaF(0.2 + 0.5 * age);
        painter.setBrush(dot);
        const double size = std::max(2.0, r * (0.012 + 0.014 * age));
        painter.drawEllipse(ToWidget(fPicture.fTrail[i]), size, size);
    }

    if (!fPicture.fBubble) {
        // A failed reading with no earlier position also has no bubble, but it gets no caption:
        // readings did come.
        if (fPicture.fState == TLevelPicture::lpsNone) {
            painter.setPen(QColor(110, 110, 110));
            painter.drawText(QRectF(c.x() - r, c.y() + r * 0.3, 2 * r, metrics.height() * 2), Qt::AlignCenter,
                             tr("Нет показаний"));
        }
        return;
    }

    // The bubble; on the rim an arrow outward says the reading lies beyond.
    const QPointF at = ToWidget(fPicture.fBubble->fAt);
    const double size = std::max(8.0, r * 0.075);
    if (fPicture.fBubble->fClamped) {
        const QPointF out = fPicture.fBubble->fAt;  // a unit vector here
        // The direction is flipped into widget coordinates like ToWidget does, and side is
        // perpendicular to it. A spot at (0.6, 0.8) gives dir (0.6, -0.8) and side (0.8, 0.6); the
        // arrow's base then starts 2 pixels beyond the bubble's radius.
        const QPointF dir(out.x(), -out.y());
        const QPointF side(-dir.y(), dir.x());
        const QPointF base = at + dir * (size + 2);
        QPainterPath arrow;
        arrow.moveTo(base + dir * size * 1.1);
        arrow.lineTo(base + side * size * 0.7);
        arrow.lineTo(base - side * size * 0.7);
        arrow.closeSubpath();
        painter.setBrush(colour);
        // The pen is still switched off from the trail's dots, so the arrow is filled without an
        // outline.
        painter.drawPath(arrow);
    }
    // The highlight's centre is shifted up and to the left, which makes the disc look like a lit
    // ball.
    QRadialGradient glow(at - QPointF(size, size) * 0.35, size * 1.3);
    glow.setColorAt(0.0, colour.lighter(170));
    glow.setColorAt(1.0, colour);
    painter.setBrush(glow);
    painter.setPen(QPen(colour.darker(140), 1.5));
    painter.drawEllipse(at, size, size);
}
