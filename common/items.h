// Intrusive doubly linked list whose head owns its nodes.
#pragma once

#include <cstdint>

class TAbstractItems;

class TAbstractItem {
public:
    TAbstractItem() = default;
    // Takes the node out of its list first (through the list's Delete).
    virtual ~TAbstractItem();
    TAbstractItem(const TAbstractItem&) = delete;
    TAbstractItem& operator=(const TAbstractItem&) = delete;

    TAbstractItems* Owner() const { return fOwner; }

protected:
    friend class TAbstractItems;
    TAbstractItems* fOwner = nullptr;
    TAbstractItem* fPrev = nullptr;
    TAbstractItem* fNext = nullptr;
};

// Add, Delete and Clear are virtual, and Clear, Add and a node's destructor
// go through the virtual Delete, so a subclass's Delete takes effect in all.
class TAbstractItems {
public:
    TAbstractItems() = default;
    // Destroys every node.
    virtual ~TAbstractItems();
    TAbstractItems(const TAbstractItems&) = delete;
    TAbstractItems& operator=(const TAbstractItems&) = delete;

    // Appends the node, taking it out of whatever list held it (this one
    // included, so adding a node again moves it to the end).
    virtual void Add(TAbstractItem* aItem);
    // Unlinks a node of this list and destroys it when aNeedFree; a node this
    // list does not hold is left alone.
    virtual void Delete(TAbstractItem* aItem, bool aNeedFree);
    // Destroys every node, first to last.
    virtual void Clear();

    TAbstractItem* First() const { return fFirst; }
    TAbstractItem* Last() const { return fLast; }
    std::int32_t Count() const { return fCount; }

protected:
    static TAbstractItem* NextOf(const TAbstractItem* aItem) { return aItem->fNext; }
    static TAbstractItem* PrevOf(const TAbstractItem* aItem) { return aItem->fPrev; }

private:
    TAbstractItem* fFirst = nullptr;
    TAbstractItem* fLast = nullptr;
    std::int32_t fCount = 0;
};

// Typed walking helpers for the list and node subclasses.
template <class TItem>
class TTypedItem : public TAbstractItem {
public:
    TItem* GetPrev() const { return static_cast<TItem*>(fPrev); }
    TItem* GetNext() const { return static_cast<TItem*>(fNext); }
};

template <class TItem>
class TTypedItems : public TAbstractItems {
public:
    TItem* GetFirst() const { return static_cast<TItem*>(First()); }
    TItem* GetLast() const { return static_cast<TItem*>(Last()); }
};
