#pragma once
#include <string_view>

// The supported printer models, in the order the model check tries them,
// followed by the two values that name no model.
enum ModelId : int {
  ModelAlder = 0,
  ModelBirch,
  ModelCedar,
  ModelDogwood,
  ModelElm,
  ModelFir,
  ModelGinkgo,
  ModelHazel,
  ModelIvy,
  ModelNone,
  ModelInitial,
};

inline constexpr int kModelCount = 9;  // the supported models: ModelAlder .. ModelIvy

// Firmware classes: which functions a printer's firmware has.
enum FirmwareClass : int {
  FirmwareUnknown = 0,  // no firmware query has succeeded yet
  FirmwareClassOld = 101001,
  FirmwareClassNew = 160902,
};

// Model-dependent values used by the settings and image tools.
struct ModelInfo {
  ModelId id;
  const char* searchText;  // must occur in the model reply; nullptr for ModelNone/ModelInitial
  int maxImageWidth;       // dots
  int maxTearOffPosition;
  int maxPrintSpeed;  // mm/s
  bool hasSerialInterface;
};

// The row of a model; any value outside the enumeration gives the ModelNone row.
const ModelInfo& ModelInfoOf(int model);

// Firmware class of a firmware text ("_" followed by the printer's reply):
// its date, month day year at the end, read as year month day, against
// 160902. MX-Cedar's firmware is always of the old class.
int ClassifyFirmwareText(std::string_view text, int model);
