#include <gtest/gtest.h>

#include <vector>

#include "items.h"

namespace {

std::vector<int> gDestroyed;

class TTestItem : public TTypedItem<TTestItem> {
public:
    explicit TTestItem(int aId) : Id(aId) {}
    ~TTestItem() override { gDestroyed.push_back(Id); }
    int Id;
};

class TTestItems : public TTypedItems<TTestItem> {};

// Walks the list both ways and checks every invariant; returns the ids in order.
std::vector<int> Walk(const TTestItems& aList) {
    std::vector<int> ids;
    const TTestItem* prev = nullptr;
    for (TTestItem* item = aList.GetFirst(); item != nullptr; item = item->GetNext()) {
        EXPECT_EQ(&aList, item->Owner());
        EXPECT_EQ(prev, item->GetPrev());
        ids.push_back(item->Id);
        prev = item;
    }
    EXPECT_EQ(prev, aList.GetLast());
    EXPECT_EQ(static_cast<int>(ids.size()), aList.Count());
    EXPECT_EQ(aList.Count() == 0, aList.First() == nullptr && aList.Last() == nullptr);
    return ids;
}

class ItemsTest : public ::testing::Test {
protected:
    void SetUp() override { gDestroyed.clear(); }
};

}  // namespace

TEST_F(ItemsTest, AddAppendsInOrder) {
    TTestItems list;
    auto* a = new TTestItem(1);
    list.Add(a);
    EXPECT_EQ(a, list.GetFirst());
    EXPECT_EQ(a, list.GetLast());
    EXPECT_EQ(nullptr, a->GetPrev());
    EXPECT_EQ(nullptr, a->GetNext());
    list.Add(new TTestItem(2));
    list.Add(new TTestItem(3));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Walk(list));
}

TEST_F(ItemsTest, DeleteFromEachPosition) {
    struct Case {
        int remove;
        std::vector<int> left;
    };
    for (const Case& c : {Case{1, {2, 3}}, Case{2, {1, 3}}, Case{3, {1, 2}}}) {
        gDestroyed.clear();
        TTestItems list;
        TTestItem* items[3];
        for (int i = 0; i < 3; ++i) list.Add(items[i] = new TTestItem(i + 1));
        TTestItem* removed = items[c.remove - 1];
        list.Delete(removed, false);
        EXPECT_EQ(c.left, Walk(list)) << "removing " << c.remove;
        EXPECT_EQ(nullptr, removed->Owner());
        EXPECT_EQ(nullptr, removed->GetPrev());
        EXPECT_EQ(nullptr, removed->GetNext());
        EXPECT_TRUE(gDestroyed.empty());
        delete removed;
        EXPECT_EQ(c.left, Walk(list));  // a node in no list leaves the list alone
    }
}

TEST_F(ItemsTest, DeleteOfAForeignNodeChangesNothing) {
    TTestItems list, other;
    list.Add(new TTestItem(1));
    auto* foreign = new TTestItem(2);
    other.Add(foreign);
    list.Delete(foreign, true);
    EXPECT_TRUE(gDestroyed.empty());
    EXPECT_EQ((std::vector<int>{1}), Walk(list));
    EXPECT_EQ((std::vector<int>{2}), Walk(other));
}

TEST_F(ItemsTest, AddMovesANodeBetweenLists) {
    TTestItems a, b;
    auto* middle = new TTestItem(2);
    a.Add(new TTestItem(1));
    a.Add(middle);
    a.Add(new TTestItem(3));
    b.Add(new TTestItem(4));
    b.Add(middle);
    EXPECT_EQ((std::vector<int>{1, 3}), Walk(a));
    EXPECT_EQ((std::vector<int>{4, 2}), Walk(b));
    b.Add(b.GetFirst());  // again into the same list: moves to the end
    EXPECT_EQ((std::vector<int>{2, 4}), Walk(b));
}

TEST_F(ItemsTest, DestroyingANodeUnlinksIt) {
    TTestItems list;
    auto* middle = new TTestItem(2);
    list.Add(new TTestItem(1));
    list.Add(middle);
    list.Add(new TTestItem(3));
    delete middle;
    EXPECT_EQ((std::vector<int>{1, 3}), Walk(list));
}

TEST_F(ItemsTest, ClearDestroysFirstToLast) {
    TTestItems list;
    list.Clear();
    EXPECT_TRUE(gDestroyed.empty());
    for (int i = 1; i <= 3; ++i) list.Add(new TTestItem(i));
    list.Clear();
    EXPECT_EQ((std::vector<int>{1, 2, 3}), gDestroyed);
    EXPECT_TRUE(Walk(list).empty());
    {
        TTestItems scoped;
        scoped.Add(new TTestItem(7));
    }
    EXPECT_EQ(7, gDestroyed.back());
}
