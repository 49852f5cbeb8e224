/*
 * Turns a deviation from the reference and a tolerance into what the levelling view draws and
 * says. LevelRim derives the target's scale from the tolerance, and LevelSpot divides a deviation
 * by such a scale to place it on a circle of radius 1. The verdict and the status text both rest
 * on Share, so they cannot disagree about an axis. No state is kept between calls.
 */
#include "level_geometry.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "line_constants.h"  // kArcSecondsPerDegree

double LevelRim(const TLevelTolerance& aTolerance) {
    const double larger = std::max(aTolerance.fX, aTolerance.fY);
    // Half-axes of 0.1 and 0.05 give a rim of 0.1 / 0.5 = 0.2 degrees. The fallback keeps the rim
    // above zero, since LevelSpot divides by it.
    return larger > 0.0 ? larger / kLevelToleranceFraction : kLevelMinRimDegrees;
}

TLevelSpot LevelSpot(const QPointF& aDeviation, double aRim) {
    const QPointF at = aDeviation / aRim;
    const double distance = std::hypot(at.x(), at.y());
    // With a rim of 0.2, a deviation of (0.3, 0.4) scales to (1.5, 2.0) at distance 2.5, and is
    // put at (0.6, 0.8), clamped.
    if (distance <= 1.0) return {at, false};
    return {at / distance, true};
}

namespace {

// The square of one axis's share of the ellipse: infinite off a zero half-axis.
double Share(double aDeviation, double aHalfAxis) {
    if (aHalfAxis > 0.0) return (aDeviation / aHalfAxis) * (aDeviation / aHalfAxis);
    // Zero deviation is told apart because 0 / 0 would be NaN, and a level axis would then count
    // as out.
    return aDeviation == 0.0 ? 0.0 : INFINITY;
}

}  // namespace

bool WithinTolerance(const QPointF& aDeviation, const TLevelTolerance& aTolerance) {
    // The shares add up: 0.08 on both axes against 0.1 gives 0.64 + 0.64 = 1.28, which is out
    // although neither axis alone is.
    return Share(aDeviation.x(), aTolerance.fX) + Share(aDeviation.y(), aTolerance.fY) <= 1.0;
}

QString LevelAngleText(double aDegrees, bool aInSeconds, bool aSigned, const QLocale& aLocale) {
    // No grouping: "1872,0", as the reading fields show it.
    QLocale locale = aLocale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    const double value = aInSeconds ? aDegrees * kArcSecondsPerDegree : aDegrees;
    QString text = locale.toString(value, 'f', aInSeconds ? 1 : 4);
    // A value that rounds to zero is shown without a sign of its own.
    if (text.startsWith(locale.negativeSign()) && locale.toDouble(text) == 0.0)
        text.remove(0, locale.negativeSign().size());
    // The sign is judged on the rounded text, so -0.00001 degrees, stripped of its minus above,
    // gets a plus here.
    if (aSigned && !text.startsWith(locale.negativeSign())) text.prepend(QLatin1Char('+'));
    return text + (aInSeconds ? QCoreApplication::translate("TFormLevel", " угл. с") : QStringLiteral("°"));
}

QString LevelStatusText(const QPointF& aDeviation, const TLevelTolerance& aTolerance, bool aInSeconds,
                        const QLocale& aLocale) {
    if (WithinTolerance(aDeviation, aTolerance)) return QCoreApplication::translate("TFormLevel", "В допуске");
    const bool outX = Share(aDeviation.x(), aTolerance.fX) > 1.0;
    const bool outY = Share(aDeviation.y(), aTolerance.fY) > 1.0;
    QStringList axes;
    // If neither axis is out by itself, both conditions hold through their second half, so the
    // list is never empty.
    if (outX || !outY) axes << QStringLiteral("X ") + LevelAngleText(aDeviation.x(), aInSeconds, true, aLocale);
    if (outY || !outX) axes << QStringLiteral("Y ") + LevelAngleText(aDeviation.y(), aInSeconds, true, aLocale);
    return QCoreApplication::translate("TFormLevel", "Вне допуска: ") + axes.join(QStringLiteral(", "));
}
