/*
 * Implements velmara-cli's subcommands on a Commands object, which Register fills with CLI11
 * subcommand pointers and option fields. NeedsPrinter separates the offline commands (ports,
 * config, convert), which RunOffline handles, from those that need a printer. For the latter,
 * Precheck reads files and profiles first and ConfirmFleet settles fleet questions. RunOn then
 * opens the port, identifies the printer unless a raw file is being sent, dispatches to the one
 * parsed command and closes the port. Results go to standard output, as text or as JSON when
 * out_.json is set.
 */
#include "cli/src/Commands.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/src/ConfigValues.h"
#include "cli/src/Target.h"
#include "foundation/Registry.h"
#include "link/PortLists.h"
#include "nvimage/CommonNv.h"
#include "nvimage/FileTransfer.h"
#include "platform/Digest.h"
#include "platform/SerialNames.h"

namespace cli {

namespace {

// An empty file gives empty text and true; the result is false only when the file does not open or
// the stream reports an error.
bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream all;
  all << file.rdbuf();
  text = all.str();
  return !file.bad();
}

}  // namespace

void Commands::Register(CLI::App& app) {
  ports_ = app.add_subcommand("ports", "List the ports the main window would list: serial, Bluetooth, USB");
  identify_ = app.add_subcommand("identify", "Show the printer's model, firmware, firmware class and maker");

  RegisterSettings(app);

  config_ = app.add_subcommand("config", "Show or set the values of the settings store that the program reads");
  config_->require_subcommand(1);
  configList_ = config_->add_subcommand("list", "Every value with its type, what it takes and what it means");
  configList_->add_flag("--include-secrets", includeSecrets_, "Show secret values (the factory PIN)");
  configGet_ = config_->add_subcommand("get", "Print one value (nothing, exit 1, when it is not stored)");
  configGet_->add_option("name", configName_, "The value's name (ShowStatistics, DitheringOption, ...)")->required();
  configSet_ = config_->add_subcommand("set", "Check and store one value");
  configSet_->add_option("name", configName_, "The value's name")->required();
  configSet_->add_option("value", configValue_, "The new value")->required();
  configSet_->add_flag("--check", check_, "Report whether the value would change; store nothing");

  RegisterNv(app);

  send_ = app.add_subcommand("send", "Send a file to the printer as it is (File Transfer)");
  send_->add_option("file", sendFile_, "The file")->required()->check(CLI::ExistingFile);
}

// These three subcommands run without a connection; every other one needs a printer.
bool Commands::NeedsPrinter() const {
  return !(ports_->parsed() || config_->parsed() || convert_->parsed());
}

int Commands::RunOffline() {
  if (ports_->parsed()) return Ports();
  if (config_->parsed()) return Config();
  if (convert_->parsed()) return Convert();
  return Fail(ExitUsage, "no command");
}

int Commands::Precheck() {
  if (nvEnsure_->parsed() || nvAbsent_->parsed()) {
    // A key code the printer may hold: two signs; a new picture's takes no space either.
    if (key_.size() != 2 || (nvEnsure_->parsed() && !CCommonNv::IsNewKeyCode(XStringA(key_)))) {
      return Fail(ExitUsage, "--key takes two signs (letters, digits)");
    }
  }
  if (nvEnsure_->parsed()) {
    std::string bytes;
    if (!ReadWholeFile(ensurePicture_, bytes)) return Fail(ExitFailed, "cannot read \"" + ensurePicture_ + "\"");
    // The picture's SHA-256 is taken before connecting, and an empty digest is treated as a
    // failure.
    ensureSha256_ = platform::Sha256Hex(bytes.data(), bytes.size());
    if (ensureSha256_.empty()) return Fail(ExitFailed, "cannot take the digest of \"" + ensurePicture_ + "\"");
    // ensure needs no profile, so it returns before the profile step.
    return ExitOk;
  }
  // Only settings write and settings apply read a profile; a parse error gives ExitUsage and names
  // the file.
  if (!settingsWrite_->parsed() && !settingsApply_->parsed()) return ExitOk;
  std::string text;
  if (!ReadWholeFile(profileFile_, text)) return Fail(ExitFailed, "cannot read \"" + profileFile_ + "\"");
  std::string error;
  if (!ParseProfile(text, profile_, error)) return Fail(ExitUsage, profileFile_ + ": " + error);
  profileParsed_ = true;
  return ExitOk;
}

int Commands::RunOn(const ConnectionSettings& settings) {
  CCommonUtil util;
  if (send_->parsed()) {
    // As the File Transfer window: the file goes to whatever is attached,
    // unidentified (a printer waiting for new firmware answers no query).
    util.m_pendingSettings = settings;
    util.ApplySettings();
    // Send opens the device itself and closes it after the transfer, whatever the result.
    if (!util.Dev().Open()) return Fail(ExitConnection, "the port does not open");
    const int code = Send(util);
    util.Dev().Close();
    return code;
  }
  // OpenAndIdentify has already printed its message on failure, and its code is returned
  // unchanged.
  const int opened = OpenAndIdentify(util, settings);
  int code = opened;
  // If none of the listed commands was parsed, the result is ExitOk after identification alone.
  if (opened == ExitOk) {
    if (identify_->parsed()) {
      code = Identify(util, settings);
    } else if (settingsRead_->parsed()) {
      code = SettingsRead(util);
    } else if (settingsWrite_->parsed()) {
      code = SettingsWrite(util);
    } else if (settingsApply_->parsed()) {
      code = SettingsApply(util);
    } else if (settingsFactory_->parsed()) {
      code = SettingsFactory(util);
    } else if (nv_->parsed()) {
      code = Nv(util, settings);
    }
  }
  // The port is closed whether the command succeeded or not, including after an identification
  // that failed once the port was open.
  if (util.Dev().IsOpen()) util.Dev().Close();
  return code;
}

int Commands::Ports() {
  std::vector<platform::ComPort> all = platform::EnumerateComPorts();
  // Maps a listed name such as "COM3" to the device of the enumerated port with that number, or to
  // an empty string.
  auto deviceOf = [&](const XStringA& name) {
    for (const platform::ComPort& p : all) {
      if (name.Str() == "COM" + std::to_string(p.number)) return p.device;
    }
    return std::string();
  };
  std::vector<XStringA> usbNames;
  std::vector<std::string> usbPaths;
  ListUsbPrinters(usbNames, usbPaths, nullptr);
  const std::vector<XStringA> serial = ListSerialPorts();
  const std::vector<XStringA> bluetooth = ListBluetoothPorts();
  bool first = true;
  // In JSON mode items are printed as they come: the first opens the array with "[" and each later
  // one is preceded by a comma.
  auto line = [&](const char* kind, const std::string& name, const std::string& device) {
    if (out_.json) {
      std::printf("%s{\"interface\":%s,\"name\":%s,\"device\":%s}", first ? "[" : ",", JsonQuote(kind).c_str(),
                  JsonQuote(name).c_str(), JsonQuote(device).c_str());
    } else {
      std::printf("%-9s  %-6s  %s\n", kind, name.c_str(), device.c_str());
    }
    first = false;
  };
  for (const XStringA& n : serial) line("serial", n.Str(), deviceOf(n));
  for (const XStringA& n : bluetooth) line("bluetooth", n.Str(), deviceOf(n));
  for (std::size_t i = 0; i < usbNames.size(); ++i) line("usb", usbNames[i].Str(), usbPaths[i]);
  // An empty list prints "[]"; otherwise this closes the array.
  if (out_.json) std::printf("%s\n", first ? "[]" : "]");
  return ExitOk;
}

int Commands::Identify(CCommonUtil& util, const ConnectionSettings& settings) {
  const std::string model = util.m_modelName.Str();
  const std::string firmware = util.m_firmwareVersion.Str();
  const char* interface = InterfaceName(settings.interfaceCode);
  const std::string port = PortName(settings);
  if (out_.json) {
    std::printf(
        "{\"model\":%s,\"firmware\":%s,\"firmwareClass\":%d,\"maker\":%s,\"maxImageWidth\":%d,\"interface\":%s,"
        "\"port\":%s}\n",
        JsonQuote(model).c_str(), JsonQuote(firmware).c_str(), util.m_firmwareClass,
        JsonQuote(CCommonUtil::kMakerName).c_str(), util.MaxImageWidth(), JsonQuote(interface).c_str(),
        JsonQuote(port).c_str());
  } else {
    std::printf("model: %s\nfirmware: %s\nfirmware class: %d\nmaker: %s\nimage width: %d dots\ninterface: %s %s\n",
                model.c_str(), firmware.c_str(), util.m_firmwareClass, CCommonUtil::kMakerName, util.MaxImageWidth(),
                interface, port.c_str());
  }
  return ExitOk;
}

bool Commands::Confirmed(const std::string& question) {
  std::fprintf(stderr, "%s [y/N] ", question.c_str());
  std::fflush(stderr);
  std::string answer;
  // Only y, Y and yes confirm; "Yes", an empty line or the end of input count as no.
  return std::getline(std::cin, answer) && (answer == "y" || answer == "Y" || answer == "yes");
}

bool Commands::ConfirmFleet(int printers, std::vector<std::string>& extra) {
  // With -o in a fleet every child would write the same file, so the fleet is refused before it
  // starts.
  if (settingsRead_->parsed() && !outputFile_.empty()) {
    // Every printer would write the one file; their profiles come on the result lines.
    Fail(ExitUsage, "-o names one file: in a fleet each printer's profile is on its result line");
    return false;
  }
  // Other commands, and a factory reset with --yes, need no question.
  if (!settingsFactory_->parsed() || yes_) return true;
  // The printers' own runs share this standard input: the question is asked here, once.
  if (!Confirmed("Restore the factory settings of " + std::to_string(printers) + " printers?")) {
    Fail(ExitUsage, "not confirmed; nothing sent (--yes does not ask)");
    return false;
  }
  // Passing --yes lets each child skip its own question, which it could not ask over the shared
  // standard input.
  extra.push_back("--yes");
  return true;
}

int Commands::Config() {
  if (configList_->parsed()) {
    for (const ConfigValue& v : ConfigValues()) {
      std::string value;
      const bool stored = ReadConfigValue(v, value);
      // A secret is hidden unless --include-secrets was given; a missing value prints as "(not
      // stored)" in text and as null in JSON.
      if (stored && v.secret && !includeSecrets_) value = "(set, hidden)";
      if (!stored) value = "(not stored)";
      if (out_.json) {
        std::printf("{\"name\":%s,\"key\":%s,\"type\":%s,\"value\":%s,\"takes\":%s,\"meaning\":%s}\n",
                    JsonQuote(v.name).c_str(), JsonQuote(v.key).c_str(), v.text ? "\"REG_SZ\"" : "\"REG_DWORD\"",
                    stored ? JsonQuote(value).c_str() : "null", JsonQuote(v.allowed).c_str(),
                    JsonQuote(v.meaning).c_str());
      } else {
        std::printf("%-18s %-9s %-14s %s\n%18s takes %s\n", v.name, v.text ? "REG_SZ" : "REG_DWORD", value.c_str(),
                    v.meaning, "", v.allowed);
      }
    }
    return ExitOk;
  }
  const ConfigValue* v = FindConfigValue(configName_);
  if (v == nullptr)
    return Fail(ExitUsage, "\"" + configName_ + "\" is no value velmara reads (config list shows them)");
  if (configGet_->parsed()) {
    std::string value;
    // A get of a missing value exits 1 and prints nothing.
    if (!ReadConfigValue(*v, value)) return ExitFailed;
    std::printf("%s\n", value.c_str());
    return ExitOk;
  }
  std::string error;
  // check_ is passed on, and the text answer uses it to say "would change" rather than "changed".
  if (!WriteConfigValue(*v, configValue_, check_, changed_, error)) return Fail(ExitUsage, error);
  if (out_.json) {
    std::printf("{\"name\":%s,\"changed\":%s}\n", JsonQuote(v->name).c_str(), changed_ ? "true" : "false");
  } else {
    std::printf("%s\n", !changed_ ? "unchanged" : (check_ ? "would change" : "changed"));
  }
  return ExitOk;
}

int Commands::Send(CCommonUtil& util) {
  CFileTransfer transfer;
  if (!transfer.Open(sendFile_)) return Fail(ExitFailed, "cannot read \"" + sendFile_ + "\"");
  CFileTransfer::ProgressFunction progress;
  if (out_.progress) progress = [](int percent) { ShowProgress("Sending", percent, true); };
  // changed_ is set before sending, so a send that fails part-way still counts as a change.
  changed_ = true;
  const CFileTransfer::PieceResult r = transfer.SendAll(util.Dev(), nullptr, progress);
  // A failed read of the file gives ExitFailed and a short write gives ExitConnection; any other
  // result ends as ExitOk.
  if (r == CFileTransfer::PieceResult::ReadFailed) return Fail(ExitFailed, "\"" + sendFile_ + "\" changed while sent");
  if (r == CFileTransfer::PieceResult::WriteShort) return Fail(ExitConnection, "the printer took no more data");
  // An empty file gets its full bar here.
  if (out_.progress && transfer.Length() == 0) ShowProgress("Sending", 100, true);
  return ExitOk;
}

}  // namespace cli
