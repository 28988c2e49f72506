#pragma once
#include "nvimage/PosImage.h"

// The encoder type the NV image service creates, one per picture.
class CPosImageFacade : public CPosImage {
 public:
  CPosImageFacade() = default;
  ~CPosImageFacade() override;
};
