#pragma once
#include <array>
#include <vector>

#include "foundation/XSingleton.h"
#include "foundation/XString.h"

// One entry of the device catalogue. Numbers absent from the entry, or not
// integers there, keep the defaults below.
struct CTRVDeviceInfo {
  XStringA name;       // model name, with aliases separated by "|"; blanks at both ends removed
  XStringA vendor;     // vendor name
  XStringA vid;        // USB vendor id, four hexadecimal digits
  XStringA pid;        // USB product id; "0000" is kept as ""
  int detailType = 0;  // tens digit: device type (DeviceTypeNames), units: variant
  int dpi = 0;
  int inch = 0;
  int widthMax = 0;
  bool unicode = false;
  int lengthMax = -1;
  int speedMin = -1;
  int speedMax = -1;
  bool autoCutter = false;
  bool rfid = false;
  // Read only for entries with a non-zero "rfid".
  int rfidWritingPowerDef = 15, rfidWritingPowerMin = 0, rfidWritingPowerMax = 30;
  int rfidTransPosDef = 0, rfidTransPosMin = -300, rfidTransPosMax = 8000;
  int rfidRetryDef = 3, rfidRetryMin = 0, rfidRetryMax = 10;
  int rfidLabelDef = 2, rfidLabelMin = 0, rfidLabelMax = 5;

  // Fills the entry from its member name and object text; false (entry to be
  // dropped) when the text does not parse.
  bool Fill(const XStringA& memberName, const XStringA& objectText);
};

// The catalogue's sections, as its texts are indexed.
enum CatalogueSection : int {
  SectionLabel = 0,    // label printers
  SectionLabelMobile,  // mobile label printers
  SectionPos,          // receipt (POS) printers
  SectionMobile,       // mobile receipt printers
  SectionKiosk,        // kiosk printers
  SectionMecha,        // printer mechanisms
  SectionHubio,        // gateway devices
  SectionDispo,        // customer displays
  kCatalogueSectionCount,
};
using CatalogueTexts = std::array<XStringA, kCatalogueSectionCount>;

// The device catalogue: printer models and related devices with their USB
// ids, read from one JSON text per section on first use. Here it answers one
// question: the USB product id of a model name. Built once and never changed
// afterwards; the instance is made on the thread that opens ports.
class CTRVDeviceList : public XSingleton<CTRVDeviceList> {
 public:
  // The catalogue carried by the program.
  CTRVDeviceList();
  // A catalogue of other texts (one per section, indexed by CatalogueSection).
  explicit CTRVDeviceList(const CatalogueTexts& texts);

  // The pid of the first entry (in reading order) with that name or alias,
  // compared without regard to case; "" when none has it.
  XStringA GetProductIdByName(const XStringA& name) const;

  const std::vector<CTRVDeviceInfo>& Entries() const { return entries_; }
  // Indexed by the tens digit of detail_type.
  const std::vector<XStringA>& DeviceTypeNames() const { return typeNames_; }

  // The program's own catalogue texts.
  static CatalogueTexts BuiltInTexts();

 private:
  void Build();
  void AddJson(CatalogueSection section);

  CatalogueTexts texts_;
  std::vector<CTRVDeviceInfo> entries_;
  std::vector<XStringA> typeNames_;
};
