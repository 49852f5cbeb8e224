#include "edge_anchor.h"

#include <QEvent>
#include <QWidget>

namespace {

// One axis. Anchored at the far edge, the control keeps its distance to it:
// anchored at the near edge as well it stretches, otherwise it moves.
void AnchorAxis(int& aStart, int& aLength, bool aNear, bool aFar, int aNearDistance, int aFarDistance,
                int aParentLength) {
    if (!aFar) return;
    const int end = aParentLength - aFarDistance;
    if (aNear) {
        aStart = aNearDistance;
        aLength = end - aStart;
    } else {
        aStart = end - aLength;
    }
}

}  // namespace

void TEdgeAnchor::Attach(QWidget* aChild, Qt::Edges aEdges) {
    const QObjectList children = aChild->children();  // a copy: deleting changes the list
    for (QObject* child : children)
        if (dynamic_cast<TEdgeAnchor*>(child) != nullptr) delete child;
    new TEdgeAnchor(aChild, aEdges);  // owned by the child
}

TEdgeAnchor::TEdgeAnchor(QWidget* aChild, Qt::Edges aEdges) : QObject(aChild), fChild(aChild), fEdges(aEdges) {
    const QRect own = aChild->geometry();
    const QSize parent = aChild->parentWidget()->size();
    fDistances =
        QMargins(own.x(), own.y(), parent.width() - own.x() - own.width(), parent.height() - own.y() - own.height());
    aChild->parentWidget()->installEventFilter(this);
}

bool TEdgeAnchor::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aEvent->type() == QEvent::Resize && aWatched == fChild->parentWidget()) Apply();
    return false;
}

void TEdgeAnchor::Apply() {
    const QSize parent = fChild->parentWidget()->size();
    const QRect r = fChild->geometry();
    int x = r.x(), width = r.width(), y = r.y(), height = r.height();
    AnchorAxis(x, width, fEdges.testFlag(Qt::LeftEdge), fEdges.testFlag(Qt::RightEdge), fDistances.left(),
               fDistances.right(), parent.width());
    AnchorAxis(y, height, fEdges.testFlag(Qt::TopEdge), fEdges.testFlag(Qt::BottomEdge), fDistances.top(),
               fDistances.bottom(), parent.height());
    fChild->setGeometry(x, y, width, height);
}
