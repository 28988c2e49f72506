/*
 * Builds the device catalogue and answers model-name lookups. Build parses each section's JSON
 * text in kReadingOrder. Every root member becomes one CTRVDeviceInfo through Fill, named by the
 * member and filled from its object, and is appended to entries_ in document order.
 * GetProductIdByName scans entries_ linearly, so reading order decides between duplicate names.
 * The type-name table is fixed and is set after the sections are read.
 */
#include "catalogue/TRVDeviceList.h"

#include "CatalogueTexts.h"
#include "catalogue/TRVJson.h"
#include "foundation/TraceLog.h"
#include "foundation/XStringAList.h"

namespace {

// Sections in reading order: an earlier section wins when two entries share
// a name.
constexpr CatalogueSection kReadingOrder[] = {SectionLabel, SectionLabelMobile, SectionDispo,  SectionHubio,
                                              SectionKiosk, SectionMecha,       SectionMobile, SectionPos};

// The read operation of each section, named in its debug line.
const char* const kSectionReader[kCatalogueSectionCount] = {
    "CTRVDeviceList::AddLabelJson",  "CTRVDeviceList::AddLabelMobileJson", "CTRVDeviceList::AddPosJson",
    "CTRVDeviceList::AddMobileJson", "CTRVDeviceList::AddKioskJson",       "CTRVDeviceList::AddMechaJson",
    "CTRVDeviceList::AddHubioJson",  "CTRVDeviceList::AddDispoJson"};

// Indexed by the tens digit of detailType: detail_type 21 gives index 2, "POSPrinter".
const char* const kDeviceTypeNames[] = {"Unknown Device", "Label Printer",    "POSPrinter",    "Mobile Receipt Printer",
                                        "Hubio",          "Customer Display", "Kiosk Printer", "Mobile Label Printer"};

// True only for a present integer that is not zero; a value of any other JSON type, a boolean
// included, reads as false.
bool Flag(const CTRVJson& json, const char* key) {
  int value = 0;
  return json.GetInt(key, value) && value != 0;
}

// Reads key into value only when the entry has it.
void ReadIfPresent(const CTRVJson& json, const char* key, int& value) {
  if (json.HasMember(key)) json.GetInt(key, value);
}

}  // namespace

bool CTRVDeviceInfo::Fill(const XStringA& memberName, const XStringA& objectText) {
  CTRVJson json;
  // Parsing comes before the reset, so an entry that fails leaves this object as it was.
  if (!json.Parse(objectText)) return false;
  *this = CTRVDeviceInfo();
  name = memberName;
  name.Trim();
  vendor = json.GetString("vendor");
  vid = json.GetString("vid");
  pid = json.GetString("pid");
  // pid is taken as text, so a JSON number comes back as its decimal digits; only the exact text
  // "0000" is cleared.
  if (pid == "0000") pid.Empty();
  // Look-ups also search nested objects, so a key absent at the entry's top level can be read from
  // an object inside it. A value that is not an integer leaves the default.
  json.GetInt("detail_type", detailType);
  json.GetInt("dpi", dpi);
  json.GetInt("inch", inch);
  json.GetInt("width_max", widthMax);
  json.GetInt("length_max", lengthMax);
  json.GetInt("speed_min", speedMin);
  json.GetInt("speed_max", speedMax);
  unicode = Flag(json, "unicode");
  autoCutter = Flag(json, "auto_cutter");
  rfid = Flag(json, "rfid");
  // The RFID limits are read only for an RFID entry; all other entries keep the defaults.
  if (rfid) {
    ReadIfPresent(json, "rfid_writing_power_def", rfidWritingPowerDef);
    ReadIfPresent(json, "rfid_writing_power_min", rfidWritingPowerMin);
    ReadIfPresent(json, "rfid_writing_power_max", rfidWritingPowerMax);
    ReadIfPresent(json, "rfid_trans_pos_def", rfidTransPosDef);
    ReadIfPresent(json, "rfid_trans_pos_min", rfidTransPosMin);
    ReadIfPresent(json, "rfid_trans_pos_max", rfidTransPosMax);
    ReadIfPresent(json, "rfid_num_of_retry_def", rfidRetryDef);
    ReadIfPresent(json, "rfid_num_of_retry_min", rfidRetryMin);
    ReadIfPresent(json, "rfid_num_of_retry_max", rfidRetryMax);
    ReadIfPresent(json, "rfid_num_of_label_def", rfidLabelDef);
    ReadIfPresent(json, "rfid_num_of_label_min", rfidLabelMin);
    ReadIfPresent(json, "rfid_num_of_label_max", rfidLabelMax);
  }
  return true;
}

CatalogueTexts CTRVDeviceList::BuiltInTexts() {
  CatalogueTexts texts;
  for (int s = 0; s < kCatalogueSectionCount; ++s) texts[s] = catalogue::kSectionTexts[s];
  return texts;
}

CTRVDeviceList::CTRVDeviceList() : texts_(BuiltInTexts()) {
  Build();
}

CTRVDeviceList::CTRVDeviceList(const CatalogueTexts& texts) : texts_(texts) {
  Build();
}

void CTRVDeviceList::Build() {
  // This order, not the section index, decides which entry wins a shared name.
  for (CatalogueSection section : kReadingOrder) AddJson(section);
  typeNames_.assign(std::begin(kDeviceTypeNames), std::end(kDeviceTypeNames));
}

void CTRVDeviceList::AddJson(CatalogueSection section) {
  CTRVJson json;
  if (!json.Parse(texts_[section])) {
    // A section that does not parse is left out without a message.
    TRV_VERBOSE(kTraceGeneral, kSectionReader[section], "parse error");
    return;
  }
  // A member whose value is not an object gets empty text, which fails to parse, so Fill drops it.
  for (const XStringA& member : json.GetMemberNames(XStringA())) {
    CTRVDeviceInfo info;
    if (info.Fill(member, json.GetObjectText(member))) entries_.push_back(std::move(info));
  }
}

XStringA CTRVDeviceList::GetProductIdByName(const XStringA& name) const {
  for (const CTRVDeviceInfo& entry : entries_) {
    // A name without "|" is compared whole. With aliases, e.g. "AB-10|AB10", a match of "ab10" on
    // either part returns that entry's pid.
    if (entry.name.Find('|') < 0) {
      if (entry.name.CompareNoCase(name.c_str()) == 0) return entry.pid;
      continue;
    }
    const XStringAList parts = entry.name.Split("|", false);
    for (int i = 0; i < parts.GetCount(); ++i) {
      if (parts.GetAt(i).CompareNoCase(name.c_str()) == 0) return entry.pid;
    }
  }
  return XStringA();
}
