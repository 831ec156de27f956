#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/errors.h"

namespace unzip {

// A list of objects that either owns them (kOwns: each slot is a unique_ptr)
// or only points at objects owned elsewhere (a view of another list).
// Capacity grows in the fixed steps 4, 8, 16, 32, 48, ...; callers keep
// indices within 0..Count()-1 (0..Count() for Insert).
template <typename T, bool kOwns = true>
class ObjectList {
 public:
  using Slot = std::conditional_t<kOwns, std::unique_ptr<T>, T*>;

  ObjectList() = default;
  ObjectList(const ObjectList&) = delete;
  ObjectList& operator=(const ObjectList&) = delete;
  virtual ~ObjectList() = default;

  int Count() const { return static_cast<int>(items_.size()); }
  int Capacity() const { return capacity_; }
  bool OwnsObjects() const { return kOwns; }

  T& Items(int index) const {
    assert(index >= 0 && index < Count());
    return *items_[static_cast<std::size_t>(index)];
  }
  T& First() const { return Items(0); }
  T& Last() const { return Items(Count() - 1); }

  // Appends; returns the new item's index.
  virtual int Add(Slot&& item) {
    if (Count() == capacity_) Grow();
    items_.push_back(std::move(item));
    return Count() - 1;
  }
  virtual void Insert(int index, Slot&& item) {
    assert(index >= 0 && index <= Count());
    if (Count() == capacity_) Grow();
    items_.insert(items_.begin() + index, std::move(item));
  }
  // Replaces the item at index; an owned item that was there is destroyed.
  virtual void Put(int index, Slot&& item) {
    assert(index >= 0 && index < Count());
    items_[static_cast<std::size_t>(index)] = std::move(item);
  }
  // Linear search by identity; -1 when absent.
  virtual int IndexOf(const T* item) const {
    for (int i = 0; i < Count(); ++i) {
      if (&Items(i) == item) return i;
    }
    return -1;
  }
  // Destroys owned items and releases the item array.
  void Clear() {
    items_ = std::vector<Slot>();
    capacity_ = 0;
  }
  void SetCapacity(int capacity) {
    if (capacity < Count()) return;
    // Exactly the new size: a fresh array, the existing items moved over.
    std::vector<Slot> grown;
    grown.reserve(static_cast<std::size_t>(capacity));
    for (auto& item : items_) grown.push_back(std::move(item));
    items_ = std::move(grown);
    capacity_ = capacity;
  }

 protected:
  virtual void Grow() {
    int delta = 4;
    if (capacity_ > 8) {
      delta = 16;
    } else if (capacity_ > 4) {
      delta = 8;
    }
    SetCapacity(capacity_ + delta);
  }

 private:
  std::vector<Slot> items_;
  int capacity_ = 0;
};

enum class Duplicates : uint8_t { kIgnore = 0, kAccept = 1, kError = 2 };

// A list kept in the order of Compare. The duplicates mode, fixed at
// construction, says what adding an item equal to one in the list does.
template <typename T, bool kOwns = true>
class SortedObjectList : public ObjectList<T, kOwns> {
 public:
  using Base = ObjectList<T, kOwns>;
  using typename Base::Slot;

  explicit SortedObjectList(Duplicates duplicates) : duplicates_(duplicates) {}

  Duplicates duplicates() const { return duplicates_; }

  // Negative when a sorts before b, 0 when equal, positive otherwise; a is an
  // item already in the list, b the key being placed.
  virtual int Compare(const T& a, const T& b) const = 0;

  // Binary search. With kAccept the index is the first position whose item
  // does not sort before the key; otherwise it is the position of an equal
  // item the search met, or the insertion point.
  bool Find(const T& key, int& index) const {
    int lo = 0;
    int hi = this->Count() - 1;
    bool found = false;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      const int c = Compare(this->Items(mid), key);
      if (c < 0) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
        if (c == 0) {
          found = true;
          if (duplicates_ != Duplicates::kAccept) lo = mid;
        }
      }
    }
    index = lo;
    return found;
  }

  // Places the item by Find. With kIgnore an equal item leaves `item` with
  // the caller; with kError it raises and also leaves `item` with the caller.
  // Returns 0, not the position.
  int Add(Slot&& item) override {
    Insert(0, std::move(item));
    return 0;
  }
  // The index is ignored: a sorted list decides the position itself.
  void Insert(int /*index*/, Slot&& item) override {
    int index = 0;
    if (Find(*item, index)) {
      switch (duplicates_) {
        case Duplicates::kIgnore:
          return;
        case Duplicates::kError:
          throw platform::EListError("Duplicate Object index");
        case Duplicates::kAccept:
          break;
      }
    }
    Base::Insert(index, std::move(item));
  }
  void Put(int /*index*/, Slot&& /*item*/) override {
    throw platform::EListError("Cannot <Put> an Object in a sorted list!");
  }
  int IndexOf(const T* item) const override {
    int index = 0;
    return Find(*item, index) ? index : -1;
  }

 private:
  Duplicates duplicates_;
};

}  // namespace unzip
