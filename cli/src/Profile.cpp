/*
 * Turns a CCommonVmsm settings object into a JSON profile and applies such a profile back to one.
 * ProfileText writes the header fields, a settings object and, when supported, statistics;
 * list-valued settings are written by name, from fixed tables indexed by the stored value.
 * ParseProfile checks a text against kProfileSchema with RapidJSON's schema validator and keeps
 * the text, the model and whether Bluetooth settings are present. ApplyProfile parses that kept
 * text again and overwrites only the fields it finds. A name that matches no table entry becomes a
 * SettingsRuleBreak instead of a failure. Both directions share the same tables, so a name that is
 * written is found again on reading.
 */
#include "cli/src/Profile.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/schema.h>
#include <rapidjson/stringbuffer.h>

#include <cstring>

#include "link/CommonUtil.h"
#include "settings/CommonVmsm.h"

namespace cli {

namespace {

// The code page list of the settings page, by position (the code page value).
constexpr const char* kCodePages[kCodePageEntries] = {"PC437 - USA, Standard Europe",
                                                      "Katakana",
                                                      "PC850 - Multilingual",
                                                      "PC860 - Portuguese",
                                                      "PC863 - Canadian-French",
                                                      "PC865 - Nordic",
                                                      "WPC1252 - Latin I",
                                                      "PC866 - Cyrillic #2",
                                                      "PC852 - Latin 2",
                                                      "PC858 - Euro",
                                                      "PC862 - Hebrew DOS code",
                                                      "PC864 - Arabic",
                                                      "Thai character code 42",
                                                      "WPC1253 - Greek",
                                                      "WPC1254 - Turkish",
                                                      "WPC1257 - Baltic",
                                                      "Farsi",
                                                      "WPC1251 - Cyrillic",
                                                      "PC737 - Greek",
                                                      "PC775 - Baltic",
                                                      "Thai character code 14",
                                                      "Reserved",
                                                      "WPC1255 - Hebrew new code",
                                                      "Thai character code 11",
                                                      "Thai character code 18",
                                                      "PC855 - Cyrillic",
                                                      "PC857 - Turkish",
                                                      "PC928 - Greek",
                                                      "Thai character code 16",
                                                      "WPC1256 - Arabic",
                                                      "WPC1258 - Vietnamese",
                                                      "KHMER",
                                                      "Reserved",
                                                      "Reserved",
                                                      "Reserved",
                                                      "Reserved",
                                                      "WPC1250 - Latin 2"};

// The reader trigger list, by position (the trigger value).
constexpr const char* kTriggers[kTriggerEntries] = {
    "Track 1/2/3 read mode command",      "Track 1 read mode AUTO trigger",
    "Track 2 read mode AUTO trigger",     "Track 3 read mode AUTO trigger",
    "Track 1/2 read mode AUTO trigger",   "Track 2/3 read mode AUTO trigger",
    "Track 1/2/3 read mode AUTO trigger", "Not used MSR trigger"};

// The position of a name is the stored value, so font 1 is "B". These tables are passed with a
// literal count of 3.
constexpr const char* kFonts[] = {"A", "B", "C"};
constexpr const char* kSentinels[] = {"none", "static", "dynamic"};
constexpr const char* kParities[] = {"none", "odd", "even"};
constexpr const char* kModes[] = {"mode 1", "mode 2", "mode 3"};

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

void Key(Writer& w, const char* key) {
  w.Key(key);
}
void Text(Writer& w, const char* key, const std::string& value) {
  w.Key(key);
  // The length is passed explicitly, so the whole std::string is written, including any embedded
  // NUL.
  w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}
void Number(Writer& w, const char* key, long long value) {
  w.Key(key);
  w.Int64(value);
}
void Flag(Writer& w, const char* key, bool value) {
  w.Key(key);
  w.Bool(value);
}

// A name of a list, or the number when the list has no entry for it.
void Named(Writer& w, const char* key, int value, const char* const* names, int count) {
  // A negative or too-large value is written as a number, for example font 5 gives "font": 5.
  // ApplyProfile's listed reads only strings, so on applying, such a field stays as it was.
  if (value >= 0 && value < count) {
    Text(w, key, names[value]);
  } else {
    Number(w, key, value);
  }
}

// Exact, case-sensitive match; -1 when no entry matches.
int IndexOf(const char* text, const char* const* names, int count) {
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(text, names[i]) == 0) return i;
  }
  return -1;
}

}  // namespace

std::string ProfileText(const CCommonVmsm& r, const CCommonUtil& util, bool includeSecrets) {
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  w.SetIndent(' ', 2);
  w.StartObject();
  Text(w, "format", "velmara-settings");
  Number(w, "version", kProfileVersion);
  Text(w, "model", util.m_modelName.Str());
  Text(w, "firmware", util.m_firmwareVersion.Str());
  Key(w, "settings");
  w.StartObject();
  // DensityPercent gives the figure followed by "%". ApplyProfile reads it back with atoi, which
  // stops at the "%", and then DensityCode.
  Text(w, "density", std::to_string(DensityPercent(r.m_density)) + "%");
  // Speed code 1 means 50 mm/s and any other code the model's maximum; with a maximum of 100, code
  // 0 gives "100mm/s".
  Text(w, "speed", std::to_string(r.m_speed == 1 ? 50 : util.MaxPrintSpeed()) + "mm/s");
  // The four "Reserved" entries share a name: they are given by number.
  if (r.m_codePage >= 0 && r.m_codePage < kCodePageEntries && std::strcmp(kCodePages[r.m_codePage], "Reserved") != 0) {
    Text(w, "codePage", kCodePages[r.m_codePage]);
  } else {
    Number(w, "codePage", r.m_codePage);
  }
  Named(w, "font", r.m_font, kFonts, 3);
  // Any nonzero character mode is written as true, and ApplyProfile writes it back as 1.
  Flag(w, "doubleByte", r.m_charMode != 0);
  Text(w, "service", r.m_service != 0 ? "label" : "receipt");
  // The pages show paper-end 0 as "Off" and low-battery 0 as "On".
  Text(w, "paperEndBeep", r.m_beepPaper != 0 ? "on" : "off");
  Text(w, "lowBatteryBeep", r.m_beepLowBat != 0 ? "off" : "on");
  Number(w, "powerOffMinutes", r.m_timeOff);
  Number(w, "powerSavingSeconds", r.m_timeSave);
  // Unless the firmware class is FirmwareClassNew, tear-off is written as 0 whatever the stored
  // value.
  Number(w, "tearOff", util.m_firmwareClass == FirmwareClassNew ? r.m_tearOff : 0);
  Named(w, "msrTrigger", r.m_msr, kTriggers, kTriggerEntries);
  Named(w, "sentinel", r.m_sentinel, kSentinels, 3);
  Key(w, "tracks");
  w.StartArray();
  // Exactly three track objects are always written.
  for (int t = 0; t < 3; ++t) {
    w.StartObject();
    Text(w, "start", r.m_trackStart[t].Str());
    Text(w, "end", r.m_trackEnd[t].Str());
    w.EndObject();
  }
  w.EndArray();
  // The serial object appears only for models with a serial interface.
  if (util.HasSerialInterface()) {
    Key(w, "serial");
    w.StartObject();
    Number(w, "baud", r.m_baud);
    // Any data-bits value other than 7 is written as 8.
    Number(w, "dataBits", r.m_dataBits == 7 ? 7 : 8);
    Named(w, "parity", r.m_parity, kParities, 3);
    // As the page: flow control 1 shows as one stop bit, anything else as two.
    Number(w, "stopBits", r.m_flowControl == 1 ? 1 : 2);
    w.EndObject();
  }
  Key(w, "bluetooth");
  w.StartObject();
  Text(w, "name", r.m_btName.Str());
  // The PIN is written only when secrets are asked for; ApplyProfile keeps the current PIN when
  // the field is absent.
  if (includeSecrets) Text(w, "pin", r.m_btPin.Str());
  Text(w, "security", r.m_btSecurity != 0 ? "enabled" : "disabled");
  Named(w, "connectionMode", r.m_btConnectionMode, kModes, 3);
  Flag(w, "ble", r.m_bleMode != 0);
  w.EndObject();
  Number(w, "radioInterface", r.m_radioMode);
  w.EndObject();
  // Statistics are written only when supported and are never read by ApplyProfile.
  if (r.m_statSupported != 0) {
    Key(w, "statistics");
    w.StartObject();
    Number(w, "motorMeters", r.m_statMotor);
    Number(w, "printHeadMeters", r.m_statHead);
    Number(w, "coverOpenings", r.m_statCover);
    Number(w, "powerButtonPresses", r.m_statPowerButton);
    Number(w, "feedButtonPresses", r.m_statFeedButton);
    Number(w, "cardReads", r.m_statMsr);
    w.EndObject();
  }
  w.EndObject();
  // A newline is appended after the last brace.
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

bool ParseProfile(const std::string& text, Profile& profile, std::string& error) {
  rapidjson::Document schemaDoc;
  // The schema is parsed again on every call.
  schemaDoc.Parse(kProfileSchema);
  rapidjson::SchemaDocument schema(schemaDoc);
  rapidjson::Document doc;
  doc.Parse(text.c_str(), text.size());
  if (doc.HasParseError()) {
    error = "not JSON at byte " + std::to_string(doc.GetErrorOffset()) + ": " +
            rapidjson::GetParseError_En(doc.GetParseError());
    return false;
  }
  rapidjson::SchemaValidator validator(schema);
  if (!doc.Accept(validator)) {
    rapidjson::StringBuffer where;
    // The failing field comes as a URI fragment such as "#/settings/speed"; stripping "#" gives
    // "/settings/speed", and the document root becomes "/".
    validator.GetInvalidDocumentPointer().StringifyUriFragment(where);
    std::string field = where.GetString();
    if (field.rfind("#", 0) == 0) field.erase(0, 1);
    if (field.empty()) field = "/";
    std::string keyword = validator.GetInvalidSchemaKeyword();
    std::string detail = "does not fit the schema (\"" + keyword + "\")";
    // Only these keywords get a readable detail; any other keeps the raw keyword in quotes.
    if (keyword == "enum") detail = "is not one of the values the schema allows";
    if (keyword == "type") detail = "has the wrong type";
    if (keyword == "required") detail = "lacks a required field (format, version and model)";
    if (keyword == "additionalProperties") detail = "has a field the profile does not know";
    if (keyword == "minimum" || keyword == "maximum") detail = "is out of range";
    if (keyword == "maxLength") detail = "is too long";
    error = "field " + field + " " + detail;
    return false;
  }
  // The whole text is kept so ApplyProfile can parse it again, and the Bluetooth presence decides
  // m_btUnchanged there.
  profile.text = text;
  profile.model = doc["model"].GetString();
  profile.hasBluetooth = doc.HasMember("settings") && doc["settings"].HasMember("bluetooth");
  return true;
}

void ApplyProfile(const Profile& profile, const CCommonUtil& util, CCommonVmsm& r,
                  std::vector<SettingsRuleBreak>& breaks) {
  rapidjson::Document doc;
  doc.Parse(profile.text.c_str(), profile.text.size());
  // This is set before the early return, so even a profile without settings marks Bluetooth as
  // unchanged when it lacks that object.
  r.m_btUnchanged = profile.hasBluetooth ? 0 : 1;
  if (!doc.IsObject() || !doc.HasMember("settings")) return;
  const rapidjson::Value& s = doc["settings"];
  // Returns null when the key is absent or not a string, so a field of another type is skipped.
  auto text = [&](const rapidjson::Value& obj, const char* key) -> const char* {
    return obj.HasMember(key) && obj[key].IsString() ? obj[key].GetString() : nullptr;
  };
  auto number = [&](const rapidjson::Value& obj, const char* key, int& field) {
    // The field is overwritten only by an integer value; anything else leaves it.
    if (obj.HasMember(key) && obj[key].IsInt()) field = obj[key].GetInt();
  };
  // An unknown name adds a break under the given name and leaves the field as it was.
  auto listed = [&](const rapidjson::Value& obj, const char* key, const char* const* names, int count, int& field,
                    const std::string& name) {
    if (const char* value = text(obj, key)) {
      const int at = IndexOf(value, names, count);
      if (at < 0) {
        breaks.push_back({name, std::string("\"") + value + "\" names no entry"});
      } else {
        field = at;
      }
    }
  };
  // atoi reads the leading digits, so "80%" gives 80 before DensityCode converts it.
  if (const char* density = text(s, "density")) r.m_density = DensityCode(std::atoi(density));
  // With a maximum of 100, "100mm/s" sets 0, "50mm/s" sets 1 and "75mm/s" adds a break naming both
  // allowed speeds.
  if (const char* speed = text(s, "speed")) {
    const int mmPerS = std::atoi(speed);
    if (mmPerS == util.MaxPrintSpeed()) {
      r.m_speed = 0;
    } else if (mmPerS == 50) {
      r.m_speed = 1;
    } else {
      breaks.push_back(
          {"speed", "this model prints at " + std::to_string(util.MaxPrintSpeed()) + "mm/s or 50mm/s, not " + speed});
    }
  }
  // A number is taken as given, which is how a Reserved code page is restored; a name is looked up
  // in the table.
  if (s.HasMember("codePage") && s["codePage"].IsInt()) {
    r.m_codePage = s["codePage"].GetInt();
  } else if (const char* name = text(s, "codePage")) {
    const int at = IndexOf(name, kCodePages, kCodePageEntries);
    // IndexOf would find the first "Reserved", so that name cannot pick one and is refused.
    if (at < 0 || std::strcmp(name, "Reserved") == 0) {
      breaks.push_back(
          {"codePage", std::string("\"") + name + "\" names no code page (give a reserved one by number)"});
    } else {
      r.m_codePage = at;
    }
  }
  listed(s, "font", kFonts, 3, r.m_font, "font");
  if (s.HasMember("doubleByte")) r.m_charMode = s["doubleByte"].GetBool() ? 1 : 0;
  // Any service text other than "label" gives receipt (0).
  if (const char* service = text(s, "service")) r.m_service = std::strcmp(service, "label") == 0 ? 1 : 0;
  if (const char* beep = text(s, "paperEndBeep")) r.m_beepPaper = std::strcmp(beep, "on") == 0 ? 1 : 0;
  // The value is inverted as in ProfileText: "off" stores 1 and "on" stores 0.
  if (const char* beep = text(s, "lowBatteryBeep")) r.m_beepLowBat = std::strcmp(beep, "off") == 0 ? 1 : 0;
  number(s, "powerOffMinutes", r.m_timeOff);
  number(s, "powerSavingSeconds", r.m_timeSave);
  number(s, "tearOff", r.m_tearOff);
  listed(s, "msrTrigger", kTriggers, kTriggerEntries, r.m_msr, "msrTrigger");
  listed(s, "sentinel", kSentinels, 3, r.m_sentinel, "sentinel");
  if (s.HasMember("tracks")) {
    const rapidjson::Value& tracks = s["tracks"];
    // At most three entries are read; a shorter array leaves the later tracks as they were.
    for (rapidjson::SizeType t = 0; t < tracks.Size() && t < 3; ++t) {
      if (const char* start = text(tracks[t], "start")) r.m_trackStart[t] = XStringA(start);
      if (const char* end = text(tracks[t], "end")) r.m_trackEnd[t] = XStringA(end);
    }
  }
  if (s.HasMember("serial")) {
    const rapidjson::Value& serial = s["serial"];
    number(serial, "baud", r.m_baud);
    number(serial, "dataBits", r.m_dataBits);
    listed(serial, "parity", kParities, 3, r.m_parity, "serial.parity");
    // Stop bits 1 gives flow control 1 and any other value gives 2, the reverse of ProfileText.
    if (serial.HasMember("stopBits")) r.m_flowControl = serial["stopBits"].GetInt() == 1 ? 1 : 2;
  }
  if (s.HasMember("bluetooth")) {
    const rapidjson::Value& bt = s["bluetooth"];
    if (const char* name = text(bt, "name")) r.m_btName = XStringA(name);
    if (const char* pin = text(bt, "pin")) r.m_btPin = XStringA(pin);
    // Any security text other than "enabled" stores 0.
    if (const char* security = text(bt, "security")) r.m_btSecurity = std::strcmp(security, "enabled") == 0 ? 1 : 0;
    listed(bt, "connectionMode", kModes, 3, r.m_btConnectionMode, "bluetooth.connectionMode");
    if (bt.HasMember("ble")) r.m_bleMode = bt["ble"].GetBool() ? 1 : 0;
  }
  // The radio interface sits directly in settings, outside the Bluetooth object.
  number(s, "radioInterface", r.m_radioMode);
}

}  // namespace cli
