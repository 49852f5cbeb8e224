// The levelling view's round target: the reading as a bubble against the
// tolerance, with a trail of the readings before it.
#pragma once

#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "level_geometry.h"

// What the target shows, every point on the target whose radius is 1
// (x to the right, y up).
struct TLevelPicture {
    enum TState {
        lpsNone,    // no reading yet
        lpsWithin,  // the newest reading within the tolerance
        lpsOut,     // beyond it
        lpsFailed,  // the newest reading failed: the bubble stays where the last one put it
    };
    TState fState = lpsNone;
    // The tolerance's half-axes as fractions of the radius.
    QPointF fTolerance;
    std::optional<TLevelSpot> fBubble;
    // The readings before the newest one, oldest first.
    std::vector<QPointF> fTrail;
    // What the rim stands for ("±0,2000°").
    QString fRimText;
};

// Paints only when given a new picture or a new size: no timer of its own.
// The target stays round, as large as the widget allows.
class TLevelTarget : public QWidget {
    Q_OBJECT

public:
    explicit TLevelTarget(QWidget* aParent = nullptr);

    void SetPicture(TLevelPicture aPicture);
    const TLevelPicture& Picture() const { return fPicture; }

    // The centre and the radius of the target at the widget's size, and
    // where a point of the picture lands in the widget.
    QPointF Centre() const;
    double Radius() const;
    QPointF ToWidget(const QPointF& aAt) const;

    QSize sizeHint() const override { return {420, 420}; }
    QSize minimumSizeHint() const override { return {160, 160}; }

protected:
    void paintEvent(QPaintEvent* aEvent) override;

private:
    TLevelPicture fPicture;
};
