// Keeps a child widget at fixed distances from chosen edges of its parent.
#pragma once

#include <QMargins>
#include <QObject>

class QWidget;

// The form is drawn at pixel positions; when the window grows, an anchored
// control keeps its distances to the anchored edges: anchored left and right
// it widens, anchored right only it moves. The distances are taken when the
// anchor is set, so set it while the parent has its design size.
class TEdgeAnchor : public QObject {
public:
    // Attaching again measures the distances anew (a control made room for
    // another after it was first anchored).
    static void Attach(QWidget* aChild, Qt::Edges aEdges);

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    TEdgeAnchor(QWidget* aChild, Qt::Edges aEdges);
    void Apply();

    QWidget* fChild;
    Qt::Edges fEdges;
    QMargins fDistances;  // to the parent's left, top, right and bottom
};
