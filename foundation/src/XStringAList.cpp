/*
 * Implements a list of owned string copies guarded by its own lock, taken by every read and write,
 * while copying from another list takes that list's lock for one item at a time.
 */
#include "foundation/XStringAList.h"

#include <stdexcept>

#include "foundation/BoundedLock.h"

XStringAList::XStringAList() = default;

XStringAList::XStringAList(const XStringAList& other) {
  AddAll(other);
}

XStringAList& XStringAList::operator=(const XStringAList& other) {
  if (this == &other) return *this;
  RemoveAll();
  AddAll(other);
  return *this;
}

XStringAList::XStringAList(XStringAList&& other) noexcept {
  BoundedLock g(other.lock_);
  items_ = std::move(other.items_);
}

XStringAList::~XStringAList() = default;

void XStringAList::Add(const XStringA& s) {
  // The copy is made before locking, so the allocation does not happen under the lock.
  auto copy = std::make_unique<XStringA>(s);
  BoundedLock g(lock_);
  items_.push_back(std::move(copy));
}

void XStringAList::AddAll(const XStringAList& other) {
  // The other list's lock is taken for each access, never together with ours.
  for (int i = 0; i < other.GetCount(); ++i) {
    XStringA s;
    {
      BoundedLock g(other.lock_);
      // The other list may shrink between GetCount and here; copying then stops at its current
      // end.
      if (static_cast<std::size_t>(i) >= other.items_.size()) break;
      s = *other.items_[static_cast<std::size_t>(i)];
    }
    Add(s);
  }
}

int XStringAList::GetCount() const {
  BoundedLock g(lock_);
  return static_cast<int>(items_.size());
}

XStringA XStringAList::GetAt(int index) const {
  BoundedLock g(lock_);
  // An index outside 0 to count - 1 throws std::out_of_range rather than returning an empty
  // string.
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) throw std::out_of_range("XStringAList::GetAt");
  return *items_[static_cast<std::size_t>(index)];
}

int XStringAList::Find(const char* text, bool ignoreCase) const {
  BoundedLock g(lock_);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const XStringA& s = *items_[i];
    if (ignoreCase ? s.CompareNoCase(text) == 0 : s == text) return static_cast<int>(i);
  }
  return -1;
}

// Only the first exact match is removed.
bool XStringAList::Remove(const char* text) {
  BoundedLock g(lock_);
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (**it == text) {
      items_.erase(it);
      return true;
    }
  }
  return false;
}

void XStringAList::RemoveAll() {
  BoundedLock g(lock_);
  items_.clear();
}
