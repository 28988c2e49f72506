#pragma once
#include <cstdint>

#include "settings/TrvPosConfig.h"

// The settings command set of the mobile printers: track settings go through
// the mobile form, tracks 2 and 3 have no commands of their own, and the
// memory switch and track code requests are added.
class CMobileConfig : public CTrvPosConfig {
 public:
  int RequestTrack1Setting() override;
  int RequestTrack2Setting() override;
  int RequestTrack3Setting() override;
  int SetTrack1Setting(const XStringA& text, bool flag) override;
  int SetTrack2Setting(const XStringA& text, bool flag) override;
  int SetTrack3Setting(const XStringA& text, bool flag) override;
  int EnableTrack1(bool flag) override;
  int EnableTrack2(bool flag) override;
  int EnableTrack3(bool flag) override;

  int RequestMemorySwitch(std::uint8_t number);
  int RequestTrackCodes(int track);

  // Splits a track code reply 37 81 "0"+t <start> 1F <end> 00 into the two
  // areas. Each area has room for areaSize bytes; a code that does not fit
  // in areaSize - 1 bytes (one byte stays for the terminator) refuses the
  // reply. True when the start code and the 1F separator were found: an
  // empty end code is one the card reader dialog lets the user write, so the
  // reply that gives it back must read as well.
  [[nodiscard]] static bool ParseTrackCodes(int track, const std::uint8_t* reply, int replyCount,
                                            std::uint8_t* startArea, int& startCount, std::uint8_t* endArea,
                                            int& endCount, int areaSize);
};
