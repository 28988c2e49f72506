#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/TRVDeviceList.h"
#include "catalogue/TRVJson.h"
#include "discovery/FindUsbList.h"
#include "link/Models.h"

namespace {

// A catalogue with the given text in one section and empty objects elsewhere.
CatalogueTexts Texts(std::initializer_list<std::pair<CatalogueSection, const char*>> sections) {
  CatalogueTexts texts;
  for (XStringA& t : texts) t = "{}";
  for (const auto& [section, text] : sections) texts[section] = text;
  return texts;
}

TEST(Catalogue, ProductIdByName) {
  const CTRVDeviceList& builtIn = *CTRVDeviceList::GetInstance();
  const CTRVDeviceList ordered(Texts({
      {SectionPos, R"({"Twin": {"pid": "4444"}, "Twin2": {"pid": "5555"}})"},
      {SectionLabel, R"({"Twin": {"pid": "1111"}})"},
      {SectionLabelMobile, R"({"Twin": {"pid": "2222"}, "Twin2": {"pid": "6666"}})"},
      {SectionDispo, R"({"Twin2": {"pid": "3333"}})"},
  }));
  struct Case {
    const CTRVDeviceList& list;
    const char* name;
    const char* pid;
  } cases[] = {
      {builtIn, "mx-alder plus", "0a1b"},  // an alias
      {builtIn, "MX-ALDER", "0a1b"},
      {builtIn, "MX-Alder Pl", ""},
      {builtIn, "MX-Alder|MX-Alder Plus", ""},  // the member name itself is no name
      {builtIn, "mx-elm", "0a5b"},
      {builtIn, "MX-Mecha M58", ""},  // pid 0000 is kept as ""
      {builtIn, "MX-Oak", ""},
      {builtIn, "", ""},
      // Sections are read label, mobile label, displays, gateways, kiosk,
      // mechanisms, mobile receipt, receipt: the first read wins.
      {ordered, "twin", "1111"},
      {ordered, "TWIN2", "6666"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.list.GetProductIdByName(c.name), c.pid) << c.name;
}

TEST(Catalogue, EntryFieldsAndDefaults) {
  const CTRVDeviceList list(Texts({{SectionLabel, R"({
    "  Plain  ": {"vendor": "V", "vid": "1a2b", "pid": "0000", "dpi": "203", "inch": 2.5, "width_max": 384,
                  "unicode": 2, "auto_cutter": 0, "rfid_writing_power_def": 1, "rfid_num_of_label_max": 9},
    "Rfid": {"rfid": 1, "rfid_writing_power_def": 20, "rfid_trans_pos_min": -100, "rfid_num_of_label_max": 4,
             "length_max": 1200, "speed_min": 1, "speed_max": 5, "auto_cutter": 1, "detail_type": 11},
    "RfidNoKeys": {"rfid": 7},
    "NotAnObject": 5
  })"}}));
  ASSERT_EQ(list.Entries().size(), 3u);  // the member that is no object is dropped
  const CTRVDeviceInfo& plain = list.Entries()[0];
  EXPECT_EQ(plain.name, "Plain");
  EXPECT_EQ(plain.vendor, "V");
  EXPECT_EQ(plain.vid, "1a2b");
  EXPECT_EQ(plain.pid, "");
  EXPECT_EQ(plain.dpi, 0);  // a string is no integer
  EXPECT_EQ(plain.inch, 0);
  EXPECT_EQ(plain.widthMax, 384);
  EXPECT_TRUE(plain.unicode);
  EXPECT_FALSE(plain.autoCutter);
  EXPECT_EQ(plain.lengthMax, -1);
  EXPECT_EQ(plain.speedMin, -1);
  EXPECT_EQ(plain.speedMax, -1);
  // Without "rfid" the rfid keys are not read.
  const std::vector<int> defaults = {15, 0, 30, 0, -300, 8000, 3, 0, 10, 2, 0, 5};
  auto rfidValues = [](const CTRVDeviceInfo& i) {
    return std::vector<int>{i.rfidWritingPowerDef, i.rfidWritingPowerMin, i.rfidWritingPowerMax, i.rfidTransPosDef,
                            i.rfidTransPosMin,     i.rfidTransPosMax,     i.rfidRetryDef,        i.rfidRetryMin,
                            i.rfidRetryMax,        i.rfidLabelDef,        i.rfidLabelMin,        i.rfidLabelMax};
  };
  EXPECT_EQ(rfidValues(plain), defaults);
  const CTRVDeviceInfo& rfid = list.Entries()[1];
  EXPECT_TRUE(rfid.rfid);
  EXPECT_EQ(rfidValues(rfid), (std::vector<int>{20, 0, 30, 0, -100, 8000, 3, 0, 10, 2, 0, 4}));
  EXPECT_EQ(rfid.lengthMax, 1200);
  EXPECT_EQ(rfid.speedMax, 5);
  EXPECT_TRUE(rfid.autoCutter);
  EXPECT_EQ(rfid.detailType, 11);
  EXPECT_EQ(rfidValues(list.Entries()[2]), defaults);
  EXPECT_EQ(list.DeviceTypeNames().at(3), "Mobile Receipt Printer");
}

TEST(Catalogue, SectionThatDoesNotParseIsLeftOut) {
  const CTRVDeviceList list(
      Texts({{SectionLabel, R"({"Broken": {"pid": "1111"})"}, {SectionMobile, R"({"Good": {"pid": "2222"}})"}}));
  ASSERT_EQ(list.Entries().size(), 1u);
  EXPECT_EQ(list.GetProductIdByName("good"), "2222");
  EXPECT_EQ(list.GetProductIdByName("broken"), "");
}

// The program's catalogue holds the nine models under the maker's vendor id,
// and its USB ids are the ones the enumeration's filter lets through.
TEST(Catalogue, BuiltInRowsMatchTheModelsAndTheFilter) {
  const CTRVDeviceList& list = *CTRVDeviceList::GetInstance();
  for (int m = ModelAlder; m <= ModelIvy; ++m) {
    const char* model = ModelInfoOf(m).searchText;
    SCOPED_TRACE(model);
    EXPECT_EQ(list.GetProductIdByName(model).GetLength(), 4);
  }
  CFindUsbList& filter = *CFindUsbList::GetInstance();
  filter.AddFilterTable();
  for (const CTRVDeviceInfo& entry : list.Entries()) {
    SCOPED_TRACE(entry.name.c_str());
    if (entry.vendor == "TROVANE") {
      EXPECT_EQ(entry.vid, kMakerUsbVendorId);
    }
    if (entry.pid.IsEmpty()) continue;
    XStringA path;
    path.Format("\\\\?\\usb#vid_%@&pid_%@#x#", entry.vid, entry.pid);
    EXPECT_TRUE(filter.CheckFilter(path));
  }
  for (const UsbIdPair& pair : kUsbFilterTable) {
    if (XStringA(pair.productId) == "0000") continue;
    bool found = false;
    for (const CTRVDeviceInfo& entry : list.Entries())
      found |= entry.vid == pair.vendorId && entry.pid == pair.productId;
    EXPECT_TRUE(found) << pair.vendorId << ":" << pair.productId;
  }
}

TEST(TRVJson, PreparesAndLooksUpAsTheCatalogueNeeds) {
  CTRVJson json;
  // A raw line feed and tab inside a string are escaped; a backslash that
  // starts no known escape stays a literal backslash (\u0041 keeps its six
  // characters); an escaped quote does not end the string.
  ASSERT_TRUE(json.Parse("{\"a\": \"x\ny\tz\", \"u\": \"\\u0041\", \"q\": \"say \\\"hi\\\"\", \"s\": \"a\\\\b\"}"));
  EXPECT_EQ(json.GetString("a"), "x\ny\tz");
  EXPECT_EQ(json.GetString("u"), "\\u0041");
  EXPECT_EQ(json.GetString("q"), "say \"hi\"");
  EXPECT_EQ(json.GetString("s"), "a\\b");
  EXPECT_EQ(CTRVJson::PrepareText("{\"k\": \"1\n2\"}\n"), "{\"k\": \"1\\n2\"}\n");  // outside strings: unchanged
  EXPECT_FALSE(json.Parse("{\"a\": 1"));
  EXPECT_FALSE(json.HasMember("a"));

  // Own members first, then depth-first in member order, each name before
  // the value below it.
  ASSERT_TRUE(json.Parse(R"({"x": {"b": {"k": 1}, "k": 2}, "y": {"k": 3}, "k2": 4})"));
  int v = -1;
  EXPECT_TRUE(json.GetInt("k", v));
  EXPECT_EQ(v, 1);
  ASSERT_TRUE(json.Parse(R"({"x": {"k": 1}, "k": 2})"));
  EXPECT_TRUE(json.GetInt("k", v));
  EXPECT_EQ(v, 2);
  EXPECT_FALSE(json.GetInt("K", v));  // names compare exactly
  EXPECT_EQ(json.GetObjectText("x"), "{\"k\":1}");
  EXPECT_EQ(json.GetObjectText("k"), "");
  EXPECT_EQ(json.GetMemberNames("").size(), 2u);
  EXPECT_EQ(json.GetMemberNames("x"), (std::vector<XStringA>{"k"}));

  // Values as text.
  ASSERT_TRUE(json.Parse(R"({"n": null, "f": false, "t": true, "arr": [1, "x", [], null], "u": 4294967295,
                            "i": -5, "d": 1.5, "big": 5000000000, "o": {"a": [1]}})"));
  struct Case {
    const char* key;
    const char* text;
  } cases[] = {{"n", "null"},        {"f", "false"}, {"t", "true"},     {"arr", "1|x|null|"},
               {"u", "4294967295"},  {"i", "-5"},    {"d", "1.500000"}, {"big", "5000000000.000000"},
               {"o", "{\"a\":[1]}"}, {"missing", ""}};
  for (const Case& c : cases) EXPECT_EQ(json.GetString(c.key), c.text) << c.key;
  EXPECT_FALSE(json.GetInt("d", v));
  EXPECT_FALSE(json.GetInt("u", v));  // beyond int
}

}  // namespace
