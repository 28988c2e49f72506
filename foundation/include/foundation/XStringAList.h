#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/XString.h"

// Ordered list of strings that several threads may use. Every operation takes
// the list's mutex (bounded wait, see BoundedLock); a sequence of operations
// is not atomic, so callers that walk a list read the count again each step.
class XStringAList {
 public:
  XStringAList();
  XStringAList(const XStringAList& other);
  XStringAList& operator=(const XStringAList& other);
  XStringAList(XStringAList&& other) noexcept;
  virtual ~XStringAList();

  void Add(const XStringA& s);
  void AddAll(const XStringAList& other);
  int GetCount() const;
  // Copy of the element at index; throws std::out_of_range outside the list.
  XStringA GetAt(int index) const;
  // Index of the first element equal to text (optionally ignoring case), -1 when none.
  int Find(const char* text, bool ignoreCase = false) const;
  // Deletes the first element exactly equal to text; true when one was removed.
  bool Remove(const char* text);
  void RemoveAll();

 private:
  mutable std::timed_mutex lock_;
  std::vector<std::unique_ptr<XStringA>> items_;  // guarded by lock_
};
