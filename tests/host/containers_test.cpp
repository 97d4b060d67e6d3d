/*
 * Exercises the growable array Tab and the raw functions TBInsertAt and TBFree: when storage is
 * allocated, how far it grows and which arguments are refused. Each test builds its own table, so
 * nothing passes between tests. Items go in as a count and a pointer, and an insertion answers the
 * position of its first item, or -1 when refused.
 */
#include "host/containers.h"

#include <gtest/gtest.h>

namespace {

TEST(TabTest, StartsWithoutStorageAndFirstAppendAllocates) {
  Tab<int> tab;
  EXPECT_FALSE(tab.HasStorage());
  EXPECT_EQ(tab.Count(), 0);
  const int v = 7;
  EXPECT_EQ(tab.Append(1, &v), 0);
  EXPECT_TRUE(tab.HasStorage());
  EXPECT_EQ(tab.Count(), 1);
  EXPECT_EQ(tab[0], 7);
}

TEST(TabTest, AppendGrowsToCountPlusExtraOnlyWhenFull) {
  Tab<int> tab;
  const int v[3] = {1, 2, 3};
  tab.Append(1, v);
  EXPECT_EQ(tab.Capacity(), 1);  // no extra room asked for
  // The table is full at 1 of 1, so 2 more items with 5 extra give 1 + 2 + 5 = 8 slots.
  tab.Append(2, v + 1, 5);
  EXPECT_EQ(tab.Capacity(), 3 + 5);
  tab.Append(1, v, 100);  // room left: no growth
  EXPECT_EQ(tab.Capacity(), 8);
  EXPECT_EQ(tab.Count(), 4);
  EXPECT_EQ(tab[0], 1);
  EXPECT_EQ(tab[1], 2);
  EXPECT_EQ(tab[2], 3);
  EXPECT_EQ(tab[3], 1);
}

TEST(TabTest, InsertShiftsLaterItemsAndRejectsPositionsOutsideCount) {
  Tab<int> tab;
  const int v[] = {10, 20, 30};
  tab.Append(2, v);                       // 10 20
  EXPECT_EQ(tab.Insert(1, 1, v + 2), 1);  // 10 30 20
  EXPECT_EQ(tab.Insert(0, 1, v + 1), 0);  // 20 10 30 20
  EXPECT_EQ(tab.Insert(4, 1, v), 4);      // at the end
  // The count is 5 by now, so 6 lies beyond even the place just past the last item.
  EXPECT_EQ(tab.Insert(6, 1, v), -1);
  EXPECT_EQ(tab.Insert(-1, 1, v), -1);
  ASSERT_EQ(tab.Count(), 5);
  const int expected[] = {20, 10, 30, 20, 10};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tab[i], expected[i]) << i;
}

TEST(TabTest, ZeroCountKeepsStorageForTheNextUse) {
  Tab<void*> tab;
  void* items[4] = {nullptr, &tab, nullptr, &tab};
  tab.Append(4, items);
  const int capacity = tab.Capacity();
  tab.ZeroCount();
  EXPECT_EQ(tab.Count(), 0);
  EXPECT_TRUE(tab.HasStorage());
  EXPECT_EQ(tab.Capacity(), capacity);
  tab.Append(1, items + 1);
  EXPECT_EQ(tab.Count(), 1);
  EXPECT_EQ(tab[0], &tab);
}

TEST(TabTest, SetCountNeverRaisesTheCount) {
  Tab<int> tab;
  const int v[] = {1, 2, 3};
  tab.Append(3, v);
  tab.SetCount(5);
  EXPECT_EQ(tab.Count(), 3);
  tab.SetCount(-1);
  EXPECT_EQ(tab.Count(), 3);
  tab.SetCount(1);
  EXPECT_EQ(tab.Count(), 1);
}

TEST(TabTest, CopyHasItsOwnStorage) {
  Tab<int> a;
  const int v[] = {4, 5};
  a.Append(2, v);
  Tab<int> b(a);
  b[0] = 9;
  EXPECT_EQ(a[0], 4);
  EXPECT_EQ(b.Count(), 2);
  a = a;  // self-assignment keeps the items
  EXPECT_EQ(a.Count(), 2);
}

TEST(TBInsertAtTest, RefusesBadArgumentsAndLeavesTableUnchanged) {
  TabHeader* header = nullptr;
  const int v = 1;
  // A negative count, a position past the empty table's end, a zero item size and a null table
  // pointer. The header must stay null, so none of them may allocate.
  EXPECT_EQ(TBInsertAt(&header, 0, -1, &v, sizeof v, 0), -1);
  EXPECT_EQ(TBInsertAt(&header, 1, 1, &v, sizeof v, 0), -1);
  EXPECT_EQ(TBInsertAt(&header, 0, 1, &v, 0, 0), -1);
  EXPECT_EQ(TBInsertAt(nullptr, 0, 1, &v, sizeof v, 0), -1);
  EXPECT_EQ(header, nullptr);
  // A count that would overflow an int.
  EXPECT_EQ(TBInsertAt(&header, 0, 1, &v, sizeof v, 0), 0);
  // 1 + 0x7FFFFFFF does not fit an int. The call offers a single int as data, so the refusal must
  // come before items are copied.
  EXPECT_EQ(TBInsertAt(&header, 1, 0x7FFFFFFF, &v, sizeof v, 0), -1);
  EXPECT_EQ(header->count, 1);
  TBFree(header);
  TBFree(nullptr);
}

}  // namespace
