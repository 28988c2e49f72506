#pragma once
#include "catalogue/TRVDeviceList.h"

// The catalogue texts carried by the program, one JSON object per section,
// indexed by CatalogueSection. Generated at build time from the .json files beside src/.
namespace catalogue {
extern const char* const kSectionTexts[kCatalogueSectionCount];
}  // namespace catalogue
