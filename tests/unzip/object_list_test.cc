/*
 * Checks the owning list's growth and index lookups, a non-owning view over another list's items,
 * and how the sorted list handles equal keys in each Duplicates mode. The tag field tells apart
 * items that compare equal.
 */
#include "unzip/object_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace unzip {
namespace {

struct Item {
  int key;
  std::string tag;
};

class SortedItems : public SortedObjectList<Item> {
 public:
  using SortedObjectList::SortedObjectList;
  int Compare(const Item& a, const Item& b) const override {
    // Orders by key alone, so items with the same key and different tags count as duplicates.
    return a.key - b.key;
  }
};

std::unique_ptr<Item> Make(int key, const std::string& tag = "") {
  return std::make_unique<Item>(Item{key, tag});
}

std::vector<std::string> Tags(const SortedItems& list) {
  std::vector<std::string> tags;
  for (int i = 0; i < list.Count(); ++i) tags.push_back(list.Items(i).tag);
  return tags;
}

TEST(ObjectListTest, GrowsInFixedSteps) {
  ObjectList<Item> list;
  std::vector<int> capacities = {list.Capacity()};
  for (int i = 0; i < 64; ++i) {
    list.Add(Make(i));
    if (list.Capacity() != capacities.back()) {
      capacities.push_back(list.Capacity());
    }
  }
  // Capacity doubles from 4 up to 32 and then rises 16 at a time.
  EXPECT_EQ(capacities, (std::vector<int>{0, 4, 8, 16, 32, 48, 64}));
  EXPECT_EQ(list.Count(), 64);
  EXPECT_EQ(list.Last().key, 63);
  EXPECT_EQ(list.IndexOf(&list.Items(10)), 10);
}

TEST(ObjectListTest, ViewListDoesNotOwnItsItems) {
  auto owner = std::make_unique<ObjectList<Item>>();
  owner->Add(Make(1));
  {
    ObjectList<Item, false> view;
    view.Add(&owner->Items(0));
    EXPECT_FALSE(view.OwnsObjects());
  }
  EXPECT_EQ(owner->Items(0).key, 1);  // still alive (ASan would object)
}

TEST(SortedObjectListTest, AcceptPlacesANewEqualItemBeforeTheEarlierOnes) {
  SortedItems list(Duplicates::kAccept);
  list.Add(Make(5, "a"));
  list.Add(Make(1, "b"));
  list.Add(Make(5, "c"));
  list.Add(Make(9, "d"));
  list.Add(Make(5, "e"));
  // Trace: 5a gives [a]; 1b gives [b a]; 5c lands before a, giving [b c a]; 9d goes last; 5e lands
  // before c, giving b e c a d.
  EXPECT_EQ(Tags(list), (std::vector<std::string>{"b", "e", "c", "a", "d"}));
  int index = -1;
  EXPECT_TRUE(list.Find(Item{5, ""}, index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find(Item{6, ""}, index));
  // A failed Find leaves index at the insertion point: key 6 would go before d, at 4.
  EXPECT_EQ(index, 4);
}

TEST(SortedObjectListTest, ErrorModeRaisesAndLeavesListAndItemAlone) {
  SortedItems list(Duplicates::kError);
  list.Add(Make(1, "a"));
  list.Add(Make(2, "b"));
  auto duplicate = Make(2, "x");
  try {
    list.Add(std::move(duplicate));
    FAIL() << "no exception";
  } catch (const platform::EListError& e) {
    EXPECT_EQ(std::string(e.what()), "Duplicate Object index");
  }
  EXPECT_EQ(Tags(list), (std::vector<std::string>{"a", "b"}));
  // The rejected unique_ptr is not moved from, so the caller still owns the item.
  ASSERT_NE(duplicate, nullptr);
  EXPECT_EQ(duplicate->tag, "x");
}

TEST(SortedObjectListTest, IgnoreModeKeepsTheFirstAndHandsTheItemBack) {
  SortedItems list(Duplicates::kIgnore);
  list.Add(Make(3, "a"));
  auto again = Make(3, "b");
  // Add returns the index of the equal item already kept, and again stays with the caller.
  EXPECT_EQ(list.Add(std::move(again)), 0);
  EXPECT_EQ(Tags(list), (std::vector<std::string>{"a"}));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->tag, "b");
  EXPECT_EQ(list.IndexOf(&list.Items(0)), 0);
}

TEST(SortedObjectListTest, PutIsRefused) {
  SortedItems list(Duplicates::kAccept);
  list.Add(Make(1));
  try {
    list.Put(0, Make(2));
    FAIL() << "no exception";
  } catch (const platform::EListError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot <Put> an Object in a sorted list!");
  }
}

}  // namespace
}  // namespace unzip
