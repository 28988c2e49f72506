#pragma once
#include <string>

namespace printersim {

// What the simulator derives from the model name it answers with: the
// firmware text it reports by default, the switch 7 characters and the
// Bluetooth name of the model's factory state.
struct ModelDefaults {
  std::string firmware;
  std::string switch7;
  std::string bluetoothName;
  bool known = false;
};

// Defaults for one of the nine model names; a foreign text gets neutral ones.
ModelDefaults DefaultsForModel(const std::string& model);

}  // namespace printersim
