#pragma once
// The COM number database: which COM number each serial device has, kept in
// the settings store so that a device keeps its number across plugging,
// reboots and other devices coming and going. Private to the backend; the
// rule is told in docs/serial-names.md.
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform::comdb {

// A device that takes part in the numbering.
struct Device {
  std::string node;  // its node under the device folder
  std::string key;   // who it is (SerialIdentity key, or "node:<name>"); never empty
  bool bluetooth = false;
};

// What the database holds: COM number -> device key.
using Records = std::map<int, std::string>;

struct Assignment {
  std::vector<std::pair<int, std::size_t>> numbered;  // COM number, index into the devices
  Records added;                                      // numbers to record
  std::vector<int> dropped;                           // records a COM link has taken over
};

// Numbers the devices. A device keeps the number recorded for its key
// (several devices with one key take its numbers in turn); any other device
// takes the lowest number that neither a link nor a record uses, in the
// order given. Numbers the links use are never handed out; a record on such
// a number is dropped and its device numbered anew. No number above
// maxNumber is handed out.
Assignment Assign(const std::set<int>& linkNumbers, const std::vector<Device>& devices, const Records& records,
                  int maxNumber);

// The records of the settings store ({} when there are none or the store
// cannot be read), and the changes of an assignment written back. A store
// that cannot be written leaves the numbering as it was computed.
Records Load();
void Save(const Assignment& assignment);

}  // namespace platform::comdb
