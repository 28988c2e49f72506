#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/XString.h"

// The program's configuration key and the helpers that read and write it,
// always under HKEY_LOCAL_MACHINE (the machine-wide settings store).
inline constexpr const char* kVelmaraKey = "Software\\Trovane\\Velmara";

// True only for an existing 4-byte number; target is 0 in every other case.
bool ReadRegDword(const char* subKey, const char* name, std::uint32_t& target);
bool ReadRegDword(const char* subKey, const char* name, int& target);
bool WriteRegDword(const char* subKey, const char* name, std::uint32_t value);
// True when a text value was read into target. A text of size 0 sets target
// empty and gives false; a missing value or another type leaves target alone.
bool ReadRegString(const char* subKey, const char* name, XStringA& target);
bool WriteRegString(const char* subKey, const char* name, const XStringA& text);

// Values under one key that are written together: every change or none of
// them, in one transaction of the store, so that a reader never finds half
// of the group (a count without its entries, an interface without its
// port). Collect the changes in order, then Write. The texts held are wiped
// when the group goes. Not locked: one thread builds and writes a group.
class RegValueGroup {
 public:
  explicit RegValueGroup(const char* subKey);
  ~RegValueGroup();
  RegValueGroup(const RegValueGroup&) = delete;
  RegValueGroup& operator=(const RegValueGroup&) = delete;

  void SetDword(const char* name, std::uint32_t value);
  void SetString(const char* name, const XStringA& text);
  // Deletes the value; one that is missing is no failure.
  void Delete(const char* name);

  // Writes the group. False, with the store as it was, when the store cannot
  // be written (read-only, full) or another process holds it past the wait
  // (a few seconds, for which this call blocks).
  [[nodiscard]] bool Write() const;

 private:
  struct Change;
  std::string key_;
  std::vector<Change> changes_;
};
