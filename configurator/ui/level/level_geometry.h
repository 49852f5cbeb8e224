// The levelling view's arithmetic, apart from its painting: where a reading
// goes on the target, whether it lies within the tolerance, and what the
// view's texts say of it. Angles are in degrees; a point's x is the X angle
// and its y the Y angle (up on the target).
#pragma once

#include <QLocale>
#include <QPointF>
#include <QString>

// The tolerance's larger half-axis sits at this fraction of the target's
// radius, whatever the tolerance: the target's scale follows it.
inline constexpr double kLevelToleranceFraction = 0.5;
// What the rim stands for when the tolerance is zero on both axes.
inline constexpr double kLevelMinRimDegrees = 0.001;
// The readings the trail shows, the newest one included.
inline constexpr int kLevelTrailLength = 20;

// The tolerance around the reference: the ellipse (dx/fX)² + (dy/fY)² <= 1,
// half-axes in degrees (0 or more). With the same value on both axes it is
// a circle: the total tilt is what counts.
struct TLevelTolerance {
    double fX = 0.0;
    double fY = 0.0;
};

// What the target's radius stands for, in degrees.
double LevelRim(const TLevelTolerance& aTolerance);

// A reading's place on the target whose radius is 1 (x to the right, y up).
// One past the rim is put on the rim in the reading's direction, clamped.
struct TLevelSpot {
    QPointF fAt;
    bool fClamped = false;
};
TLevelSpot LevelSpot(const QPointF& aDeviation, double aRim);

// Whether aDeviation (from the reference) lies within the tolerance, its
// edge included (as the alarm does: an axis alarms beyond its limit). A
// half-axis of zero lets no deviation along it.
bool WithinTolerance(const QPointF& aDeviation, const TLevelTolerance& aTolerance);

// An angle as the view shows it, in the units the main window shows: degrees
// to the ten-thousandth with "°", seconds of arc to the tenth with " угл. с";
// with aSigned a "+" before what is not negative.
QString LevelAngleText(double aDegrees, bool aInSeconds, bool aSigned, const QLocale& aLocale = QLocale());

// "В допуске", or "Вне допуска: " and the deviation of each axis that is
// beyond its own half-axis ("X +0,5200°"); out on the diagonal alone, both
// axes are named.
QString LevelStatusText(const QPointF& aDeviation, const TLevelTolerance& aTolerance, bool aInSeconds,
                        const QLocale& aLocale = QLocale());
