#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace printersim {

// One image of the NV graphics memory: a single plane, rows of
// ceil(width / 8) bytes, leftmost dot in the most significant bit.
struct NvImage {
  std::uint8_t kc1 = 0;
  std::uint8_t kc2 = 0;
  int width = 0;   // dots, as given in the define command
  int height = 0;  // rows
  std::vector<std::uint8_t> raster;
};

struct TrackState {
  std::string startCode;
  std::string endCode;
  std::string settingText;  // the track setting text (reader-specific format)
  int settingFlag = 0;
  int enabled = 1;
};

struct Statistics {
  std::uint64_t motor = 1234;       // meters
  std::uint64_t head = 1180;        // meters
  std::uint64_t cover = 57;         // openings
  std::uint64_t powerButton = 321;  // presses
  std::uint64_t feedButton = 4567;  // presses
  std::uint64_t cardReads = 89;     // magnetic card reads
};

// Everything the printer keeps across power cycles.
struct PrinterState {
  std::map<int, std::string> switches;  // switch number -> 8 characters "0"/"1"
  std::array<std::string, 5> serial;    // index 1..4: baud, parity, condition 3, data bits
  int tearOff = 300;
  std::array<TrackState, 3> tracks;
  std::string btName;
  std::string btPin = "5183";
  int btSecurity = 1;        // digit sent and reported, 0 or 1
  int btConnection = 2;      // printer's digit 1..3
  std::string btMode = "0";  // reported to the mode query
  std::uint8_t readerMode = '9';
  Statistics stats;
  std::vector<NvImage> images;  // in definition order
  bool settingMode = false;

  // The factory state of a model (switch 7 characters and Bluetooth name).
  static PrinterState Factory(const std::string& switch7, const std::string& btName);

  std::string Switch(int n) const;

  std::string ToJson() const;
  // Replaces this state with the file's; false (and nothing changed) when
  // the text is not a valid state document.
  bool FromJson(const std::string& text);
};

}  // namespace printersim
