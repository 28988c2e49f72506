#include "ModelTable.h"

#include <array>

namespace printersim {

namespace {

struct ModelRow {
  const char* name;
  const char* switch7;
  const char* bluetoothName;
};

// The factory values each model is shipped with.
constexpr std::array<ModelRow, 9> kModels = {{
    {"MX-Alder", "01100000", "MX-Alder"},
    {"MX-Birch", "01110000", "MX-Birch"},
    {"MX-Cedar", "01100000", "MX-Cedar"},
    {"MX-Dogwood", "01110000", "MX-Dogwood"},
    {"MX-Elm", "01110000", "MX-Elm"},
    {"MX-Fir", "01110000", "MX-Fir"},
    {"MX-Ginkgo", "01110000", "MX-GinkgoII"},
    {"MX-Hazel", "00000000", "MX-Hazel"},
    {"MX-Ivy", "00000000", "MX-Ivy"},
}};

// A recent firmware (date 03-10-17) for every model except the Cedar,
// which only ever shipped the older line.
constexpr const char* kRecentFirmware = "V1.05 031017";
constexpr const char* kCedarFirmware = "V1.00 120315";

}  // namespace

ModelDefaults DefaultsForModel(const std::string& model) {
  ModelDefaults d;
  d.firmware = kRecentFirmware;
  d.switch7 = "00000000";
  d.bluetoothName = model.substr(0, 30);
  for (const ModelRow& row : kModels) {
    if (model == row.name) {
      d.switch7 = row.switch7;
      d.bluetoothName = row.bluetoothName;
      d.known = true;
      if (model == "MX-Cedar") d.firmware = kCedarFirmware;
      break;
    }
  }
  return d;
}

}  // namespace printersim
