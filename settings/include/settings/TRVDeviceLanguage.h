#pragma once
#include "foundation/TRVQueue.h"

// Base of every command builder: owns the command buffer that builder
// operations append to. The caller sends the whole buffer.
class CTRVDeviceLanguage {
 public:
  CTRVDeviceLanguage() = default;
  virtual ~CTRVDeviceLanguage() = default;
  CTRVDeviceLanguage(const CTRVDeviceLanguage&) = delete;
  CTRVDeviceLanguage& operator=(const CTRVDeviceLanguage&) = delete;

  CTRVData& Buffer() { return m_data; }
  const CTRVData& Buffer() const { return m_data; }
  const std::uint8_t* GetBytes() const { return m_data.GetData(); }
  int GetLength() const { return m_data.GetLength(); }

 protected:
  CTRVData m_data;
};
