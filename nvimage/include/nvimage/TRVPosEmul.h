#pragma once
#include "settings/TRVDeviceLanguage.h"

// Command builder for the receipt printer's own command set; the NV picture
// encoder builds on it.
class CTRVPosEmul : public CTRVDeviceLanguage {
 public:
  CTRVPosEmul() = default;
};
