#pragma once
#include <string>

#include "link/ConnectionSettings.h"

// What this computer stored in a printer's NV memory: a printer cannot give
// a picture back, so `nv ensure` keeps, per printer and key code, one text
// value in the settings store saying which picture it stored there and how
// it was converted. Reads and writes the settings store only; any thread.
namespace cli {

// One stored picture: its file content's digest and its conversion.
struct NvRecord {
  std::string sha256;  // 64 lower-case hexadecimal characters
  std::string method;  // the dithering method's name (floyd-steinberg ... bayer), "none", or its number
  int brightness = 0;  // 0 to 100
  int width = 0;       // the printer's picture width in dots

  // "sha256=...;method=...;brightness=N;width=N", the stored text.
  std::string Text() const;
  bool operator==(const NvRecord&) const = default;
};

// The record in a stored text; false for a text of another form.
bool ParseNvRecord(const std::string& text, NvRecord& record);

// The store key of a printer's records: a sub-key of the program's key
// naming the printer by its connection and model reply
// ("tcp 127.0.0.1:9100 MX-Elm", "serial COM3 MX-Fir"); a backslash of a USB
// device path becomes a slash, since the store separates keys with it.
std::string NvRecordKey(const ConnectionSettings& settings, const std::string& model);

// The value name of a key code: its two bytes in hexadecimal ("3130" for
// "10"), because stored names ignore case and key codes do not.
std::string NvRecordName(const std::string& keyCode);

// The record of keyCode under key; false when none (or an unreadable one) is stored.
bool ReadNvRecord(const std::string& key, const std::string& keyCode, NvRecord& record);
// Stores the record (one store write); false when the store cannot be written.
bool WriteNvRecord(const std::string& key, const std::string& keyCode, const NvRecord& record);
// Removes the record of keyCode, or every record of the printer for an
// empty keyCode; true when none is left.
bool DeleteNvRecord(const std::string& key, const std::string& keyCode);

}  // namespace cli
