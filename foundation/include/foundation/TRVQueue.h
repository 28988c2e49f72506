#pragma once
#include <cstddef>
#include <cstdint>

class XStringA;

// Growable byte queue: position 0 is the front. Every buffer is zeroed before
// it is released, and bytes between length and capacity stay zero. Growth adds
// exactly the missing amount. Not locked.
class CTRVQueue {
 public:
  CTRVQueue();
  CTRVQueue(const CTRVQueue& other);
  CTRVQueue& operator=(const CTRVQueue& other);
  virtual ~CTRVQueue();

  int Append(const void* bytes, int n);
  int Append(const XStringA& text);
  int Push(std::uint8_t byte);
  int Prepend(const void* bytes, int n);
  int Take(void* destination, int n);
  // n = 0 or n > length: all bytes. Zeroes the freed tail.
  int TakeUpTo(int n, void* destination);
  // n = 0: all bytes. The queue is unchanged.
  int Peek(void* destination, int n) const;
  void Clear();
  void Reset();
  void Reserve(int n);

  int GetLength() const { return static_cast<int>(length_); }
  int GetCapacity() const { return capacity_; }
  const std::uint8_t* GetData() const { return data_; }
  std::uint8_t operator[](int i) const { return data_[i]; }

 private:
  void Grow(int k);
  void Release();

  std::uint8_t* data_ = nullptr;
  unsigned length_ = 0;
  int capacity_ = 0;
};

// The same queue under the name the command builders use.
class CTRVData : public CTRVQueue {};
