#include "settings/MobileConfig.h"

int CMobileConfig::RequestTrack1Setting() {
  return AppendBytes({0x1F, 0x1F, 0x06, 0x05});
}
int CMobileConfig::RequestTrack2Setting() {
  return 0;
}
int CMobileConfig::RequestTrack3Setting() {
  return 0;
}

// The mobile printers take a track 1 setting of exactly 15 characters in
// their own form; any other length goes out in the general form.
int CMobileConfig::SetTrack1Setting(const XStringA& text, bool flag) {
  if (text.GetLength() != 15) return CTrvPosConfig::SetTrack1Setting(text, flag);
  AppendBytes({0x1F, 0x1F, 0x05, 0x05});
  m_data.Append(text);
  return 4;
}

int CMobileConfig::SetTrack2Setting(const XStringA&, bool) {
  return 0;
}
int CMobileConfig::SetTrack3Setting(const XStringA&, bool) {
  return 0;
}
int CMobileConfig::EnableTrack1(bool) {
  return 0;
}
int CMobileConfig::EnableTrack2(bool) {
  return 0;
}
int CMobileConfig::EnableTrack3(bool) {
  return 0;
}

int CMobileConfig::RequestMemorySwitch(std::uint8_t number) {
  return AppendBytes({0x1D, 0x28, 0x45, 0x02, 0x00, 0x04, number});
}

int CMobileConfig::RequestTrackCodes(int track) {
  return AppendBytes({0x08, 0x4D, 0x53, 0x02, 0x00, 0x34, static_cast<std::uint8_t>('0' + track)});
}

bool CMobileConfig::ParseTrackCodes(int track, const std::uint8_t* reply, int replyCount, std::uint8_t* startArea,
                                    int& startCount, std::uint8_t* endArea, int& endCount, int areaSize) {
  startCount = 0;
  endCount = 0;
  if (reply == nullptr || replyCount < 5) return false;
  if (reply[0] != 0x37 || reply[1] != 0x81 || reply[2] != '0' + track) return false;

  // Codes longer than the areas are refused rather than cut, so that a
  // write run never sends back a sentinel the printer did not hold.
  const int room = areaSize - 1;
  int i = 3;
  for (; i < replyCount && reply[i] != 0x1F; ++i) {
    if (startCount >= room) return false;
    startArea[startCount++] = reply[i];
  }
  // Without the separator there is no end code at all, not an empty one.
  if (i >= replyCount) return false;
  ++i;
  for (; i < replyCount && reply[i] != 0x00; ++i) {
    if (endCount >= room) return false;
    endArea[endCount++] = reply[i];
  }
  return startCount > 0;
}
