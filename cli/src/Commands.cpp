#include "cli/src/Commands.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/src/ConfigValues.h"
#include "cli/src/Messages.h"
#include "foundation/Registry.h"
#include "link/PortLists.h"
#include "nvimage/FileTransfer.h"
#include "platform/Clock.h"
#include "platform/SerialNames.h"
#include "settings/CommonVmsm.h"
#include "settings/SettingsRules.h"
#include "settings/VmsmRun.h"

namespace cli {

namespace {

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream all;
  all << file.rdbuf();
  text = all.str();
  return !file.bad();
}

// Runs a settings run with a bar when a person watches; true when it succeeded.
bool Execute(CVmsmRun& run, int mode, const Output& out) {
  if (out.progress) {
    run.SetStepCallback([](int labelId, int count, int pauseMs) {
      ShowProgress(EnglishText(labelId), count, true);
      platform::SleepMs(pauseMs);
    });
  }
  const bool ok = run.Execute(mode);
  if (out.progress && run.Progress() < 100) std::fprintf(stderr, "\n");
  return ok;
}

}  // namespace

void Commands::Register(CLI::App& app) {
  ports_ = app.add_subcommand("ports", "List the ports the main window would list: serial, Bluetooth, USB");
  identify_ = app.add_subcommand("identify", "Show the printer's model, firmware, firmware class and maker");

  settings_ = app.add_subcommand("settings", "Read, write or reset the printer's settings");
  settings_->require_subcommand(1);
  settingsRead_ = settings_->add_subcommand("read", "Read every setting as a JSON profile");
  settingsRead_->add_option("-o,--output", outputFile_, "Write the profile to this file instead of standard output");
  settingsRead_->add_flag("--include-secrets", includeSecrets_, "Include the Bluetooth PIN (a secret)");
  settingsWrite_ = settings_->add_subcommand(
      "write",
      "Write a JSON profile, checked against the printer model's rules first; fields left out keep the "
      "printer's values");
  settingsWrite_->add_option("profile", profileFile_, "The profile (as settings read writes it)")->required();
  settingsWrite_->add_flag("--dry-run", dryRun_, "Print the commands in hexadecimal; send nothing");
  settingsWrite_->add_flag("--force", force_, "Write a profile of another model");
  settingsWrite_->add_flag("--include-secrets", includeSecrets_, "Show the PIN in --dry-run output unmasked");
  settingsFactory_ = settings_->add_subcommand("factory", "Restore the printer's factory settings");
  settingsFactory_->add_flag("-y,--yes", yes_, "Do not ask first");

  config_ = app.add_subcommand("config", "Show or set the values of the settings store that the program reads");
  config_->require_subcommand(1);
  configList_ = config_->add_subcommand("list", "Every value with its type, what it takes and what it means");
  configList_->add_flag("--include-secrets", includeSecrets_, "Show secret values (the factory PIN)");
  configGet_ = config_->add_subcommand("get", "Print one value (nothing, exit 1, when it is not stored)");
  configGet_->add_option("name", configName_, "The value's name (ShowStatistics, DitheringOption, ...)")->required();
  configSet_ = config_->add_subcommand("set", "Check and store one value");
  configSet_->add_option("name", configName_, "The value's name")->required();
  configSet_->add_option("value", configValue_, "The new value")->required();

  RegisterNv(app);

  send_ = app.add_subcommand("send", "Send a file to the printer as it is (File Transfer)");
  send_->add_option("file", sendFile_, "The file")->required()->check(CLI::ExistingFile);
}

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
  if (!settingsWrite_->parsed()) return ExitOk;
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
    if (!util.Dev().Open()) return Fail(ExitConnection, "the port does not open");
    const int code = Send(util);
    util.Dev().Close();
    return code;
  }
  const int opened = OpenAndIdentify(util, settings);
  int code = opened;
  if (opened == ExitOk) {
    if (identify_->parsed()) {
      code = Identify(util);
    } else if (settingsRead_->parsed()) {
      code = SettingsRead(util);
    } else if (settingsWrite_->parsed()) {
      code = SettingsWrite(util);
    } else if (settingsFactory_->parsed()) {
      code = SettingsFactory(util);
    } else if (nv_->parsed()) {
      code = Nv(util);
    }
  }
  if (util.Dev().IsOpen()) util.Dev().Close();
  return code;
}

int Commands::Ports() {
  std::vector<platform::ComPort> all = platform::EnumerateComPorts();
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
  if (out_.json) std::printf("%s\n", first ? "[]" : "]");
  return ExitOk;
}

int Commands::Identify(CCommonUtil& util) {
  const std::string model = util.m_modelName.Str();
  const std::string firmware = util.m_firmwareVersion.Str();
  if (out_.json) {
    std::printf("{\"model\":%s,\"firmware\":%s,\"firmwareClass\":%d,\"maker\":%s,\"maxImageWidth\":%d}\n",
                JsonQuote(model).c_str(), JsonQuote(firmware).c_str(), util.m_firmwareClass,
                JsonQuote(CCommonUtil::kMakerName).c_str(), util.MaxImageWidth());
  } else {
    std::printf("model: %s\nfirmware: %s\nfirmware class: %d\nmaker: %s\nimage width: %d dots\n", model.c_str(),
                firmware.c_str(), util.m_firmwareClass, CCommonUtil::kMakerName, util.MaxImageWidth());
  }
  return ExitOk;
}

int Commands::SettingsRead(CCommonUtil& util) {
  CCommonVmsm record;
  record.m_util = &util;
  CVmsmRun run(record);
  if (!Execute(run, VmsmRunRead, out_)) return Fail(ExitFailed, EnglishText(run.MessageId()));
  const std::string text = ProfileText(record, util, includeSecrets_);
  if (outputFile_.empty()) {
    std::fputs(text.c_str(), stdout);
    return ExitOk;
  }
  std::ofstream file(outputFile_, std::ios::binary | std::ios::trunc);
  if (includeSecrets_ && file) {
    // A profile with the PIN is a secret: readable by its owner only, before the PIN goes in.
    std::error_code ignored;
    std::filesystem::permissions(outputFile_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ignored);
  }
  file << text;
  file.close();
  if (!file) return Fail(ExitFailed, "cannot write \"" + outputFile_ + "\"");
  return ExitOk;
}

int Commands::SettingsWrite(CCommonUtil& util) {
  if (!profileParsed_) {
    if (const int checked = Precheck(); checked != ExitOk) return checked;
  }
  if (profile_.model != util.m_modelName.Str() && !force_) {
    return Fail(ExitRefused, "the profile is for " + profile_.model + ", the printer is " + util.m_modelName.Str() +
                                 " (--force writes it all the same)");
  }
  // The printer's own values first: a field the profile leaves out keeps them.
  CCommonVmsm current;
  current.m_util = &util;
  CVmsmRun read(current);
  if (!Execute(read, VmsmRunRead, out_)) return Fail(ExitFailed, EnglishText(read.MessageId()));
  TakeAsPagesShow(current, util);
  CCommonVmsm wanted = current;
  std::vector<SettingsRuleBreak> breaks;
  ApplyProfile(profile_, util, wanted, breaks);
  const std::vector<SettingsRuleBreak> ruled = CheckSettingsRules(wanted, current, util);
  breaks.insert(breaks.end(), ruled.begin(), ruled.end());
  if (!breaks.empty()) {
    for (const SettingsRuleBreak& b : breaks) {
      Fail(ExitRefused, profileFile_ + ": " + b.field + ": " + b.reason + " (" + util.m_modelName.Str() + ")");
    }
    return ExitRefused;
  }
  if (dryRun_) {
    std::vector<std::vector<std::uint8_t>> commands = CVmsmRun::WriteRunCommands(wanted, util.m_firmwareClass);
    if (!includeSecrets_ && wanted.m_btUnchanged == 0) {
      // The Bluetooth command is the last one; its PIN shows as "**".
      SecretRange pin;
      static_cast<void>(wanted.BluetoothCommand(&pin));  // only the PIN's place is wanted
      std::vector<std::uint8_t>& bt = commands.back();
      for (int i = 0; i < pin.length && pin.offset + i < static_cast<int>(bt.size()); ++i) bt[pin.offset + i] = '*';
    }
    for (const auto& c : commands) std::printf("%s\n", Hex(c).c_str());
    return ExitOk;
  }
  wanted.m_util = &util;
  CVmsmRun write(wanted);
  if (!Execute(write, VmsmRunWrite, out_)) return Fail(ExitFailed, EnglishText(write.MessageId()));
  return ExitOk;
}

int Commands::SettingsFactory(CCommonUtil& util) {
  if (!yes_ && !Confirmed("Restore the factory settings of this " + util.m_modelName.Str() + "?")) {
    return Fail(ExitUsage, "not confirmed; nothing sent (--yes does not ask)");
  }
  CCommonVmsm record;
  record.m_util = &util;
  CVmsmRun run(record);
  if (!Execute(run, VmsmRunFactory, out_)) return Fail(ExitFailed, EnglishText(run.MessageId()));
  return ExitOk;
}

bool Commands::Confirmed(const std::string& question) {
  std::fprintf(stderr, "%s [y/N] ", question.c_str());
  std::fflush(stderr);
  std::string answer;
  return std::getline(std::cin, answer) && (answer == "y" || answer == "Y" || answer == "yes");
}

bool Commands::ConfirmFleet(int printers, std::vector<std::string>& extra) {
  if (settingsRead_->parsed() && !outputFile_.empty()) {
    // Every printer would write the one file; their profiles come on the result lines.
    Fail(ExitUsage, "-o names one file: in a fleet each printer's profile is on its result line");
    return false;
  }
  if (!settingsFactory_->parsed() || yes_) return true;
  // The printers' own runs share this standard input: the question is asked here, once.
  if (!Confirmed("Restore the factory settings of " + std::to_string(printers) + " printers?")) {
    Fail(ExitUsage, "not confirmed; nothing sent (--yes does not ask)");
    return false;
  }
  extra.push_back("--yes");
  return true;
}

int Commands::Config() {
  if (configList_->parsed()) {
    for (const ConfigValue& v : ConfigValues()) {
      std::string value;
      const bool stored = ReadConfigValue(v, value);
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
    if (!ReadConfigValue(*v, value)) return ExitFailed;
    std::printf("%s\n", value.c_str());
    return ExitOk;
  }
  std::string error;
  if (!WriteConfigValue(*v, configValue_, error)) return Fail(ExitUsage, error);
  return ExitOk;
}

int Commands::Send(CCommonUtil& util) {
  CFileTransfer transfer;
  if (!transfer.Open(sendFile_)) return Fail(ExitFailed, "cannot read \"" + sendFile_ + "\"");
  CFileTransfer::ProgressFunction progress;
  if (out_.progress) progress = [](int percent) { ShowProgress("Sending", percent, true); };
  const CFileTransfer::PieceResult r = transfer.SendAll(util.Dev(), nullptr, progress);
  if (r == CFileTransfer::PieceResult::ReadFailed) return Fail(ExitFailed, "\"" + sendFile_ + "\" changed while sent");
  if (r == CFileTransfer::PieceResult::WriteShort) return Fail(ExitConnection, "the printer took no more data");
  if (out_.progress && transfer.Length() == 0) ShowProgress("Sending", 100, true);
  return ExitOk;
}

}  // namespace cli
