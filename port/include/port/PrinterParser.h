#pragma once
#include "port/TRVParser.h"

// The parser of a plain printer (connect modes 0 and 2): every block goes
// whole to each enabled device (only device 0 in practice).
class CPrinterParser : public CTRVParser {
 public:
  explicit CPrinterParser(int portId) : CTRVParser(portId, false) {}
  void Append(const std::uint8_t* bytes, int length) override;
};
