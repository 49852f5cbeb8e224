/*
 * Links nodes through pointers kept in the nodes themselves, so adding or removing one needs
 * neither a search nor an allocation. A node's fOwner records which list holds it, and both Add
 * and the node's destructor rely on it to find the list to leave.
 */
#include "items.h"

TAbstractItem::~TAbstractItem() {
    if (fOwner != nullptr) fOwner->Delete(this, false);
}

TAbstractItems::~TAbstractItems() {
    // A virtual call from a destructor reaches this class's own Clear; a
    // subclass that needs its Delete here clears in its own destructor.
    Clear();
}

void TAbstractItems::Add(TAbstractItem* aItem) {
    if (aItem == nullptr) return;
    if (aItem->fOwner != nullptr) aItem->fOwner->Delete(aItem, false);
    aItem->fOwner = this;
    ++fCount;
    if (fFirst == nullptr) {
        fFirst = aItem;
        fLast = aItem;
        aItem->fPrev = nullptr;
        aItem->fNext = nullptr;
    } else {
        aItem->fPrev = fLast;
        fLast->fNext = aItem;
        fLast = aItem;
        aItem->fNext = nullptr;
    }
}

void TAbstractItems::Delete(TAbstractItem* aItem, bool aNeedFree) {
    if (aItem == nullptr || aItem->fOwner != this) return;
    // Cleared before the delete at the end, so that the node's destructor finds no owner and does
    // not enter Delete a second time.
    aItem->fOwner = nullptr;
    --fCount;
    if (fCount == 0) {
        fFirst = nullptr;
        fLast = nullptr;
    } else if (aItem == fFirst) {
        fFirst = aItem->fNext;
        fFirst->fPrev = nullptr;
    } else if (aItem == fLast) {
        fLast = aItem->fPrev;
        fLast->fNext = nullptr;
    } else {
        aItem->fPrev->fNext = aItem->fNext;
        aItem->fNext->fPrev = aItem->fPrev;
    }
    aItem->fPrev = nullptr;
    aItem->fNext = nullptr;
    if (aNeedFree) delete aItem;
}

void TAbstractItems::Clear() {
    while (fCount > 0) Delete(fFirst, true);
}
