#pragma once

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
