// The settings commands: the Virtual Memory Switch Manager's work from a
// terminal, and apply, which changes only what differs and says so.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli/src/Commands.h"
#include "cli/src/Messages.h"
#include "platform/Clock.h"
#include "settings/CommonVmsm.h"
#include "settings/SettingsRules.h"
#include "settings/VmsmRun.h"

namespace cli {

namespace {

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

// Reads the printer's settings into record; true when the read run succeeded.
bool ReadSettings(CCommonUtil& util, CCommonVmsm& record, const Output& out, std::string& message) {
  record.m_util = &util;
  CVmsmRun run(record);
  if (Execute(run, VmsmRunRead, out)) return true;
  message = EnglishText(run.MessageId());
  return false;
}

// The fields a person reads in a message: "/settings/density (100%, sent 140%)".
std::string Named(const std::vector<FieldChange>& left) {
  std::string text;
  for (const FieldChange& c : left) {
    if (!text.empty()) text += ", ";
    text += c.field + " (holds " + Shown(c.before) + ", sent " + Shown(c.after) + ")";
  }
  return text;
}

}  // namespace

void Commands::RegisterSettings(CLI::App& app) {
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
  settingsApply_ = settings_->add_subcommand(
      "apply",
      "Write a JSON profile only where the printer differs, then read it back and check it; says whether "
      "anything changed");
  settingsApply_->add_option("profile", profileFile_, "The profile (as settings read writes it)")->required();
  settingsApply_->add_flag("--check", check_, "Read and report what would change; send no write");
  settingsApply_->add_flag("--diff", diff_, "Print each differing field as \"field: before -> after\"");
  settingsApply_->add_flag("--include-secrets", includeSecrets_, "Show the PIN in the differences unmasked");
  settingsApply_->add_flag("--force", force_, "Apply a profile of another model");
  settingsFactory_ = settings_->add_subcommand("factory", "Restore the printer's factory settings");
  settingsFactory_->add_flag("-y,--yes", yes_, "Do not ask first");
}

int Commands::SettingsRead(CCommonUtil& util) {
  CCommonVmsm record;
  std::string message;
  if (!ReadSettings(util, record, out_, message)) return Fail(ExitFailed, message);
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

int Commands::ReadAndMerge(CCommonUtil& util, CCommonVmsm& asRead, CCommonVmsm& wanted) {
  if (!profileParsed_) {
    if (const int checked = Precheck(); checked != ExitOk) return checked;
  }
  if (profile_.model != util.m_modelName.Str() && !force_) {
    return Fail(ExitRefused, "the profile is for " + profile_.model + ", the printer is " + util.m_modelName.Str() +
                                 " (--force writes it all the same)");
  }
  // The printer's own values first: a field the profile leaves out keeps them.
  std::string message;
  if (!ReadSettings(util, asRead, out_, message)) return Fail(ExitFailed, message);
  CCommonVmsm current = asRead;
  TakeAsPagesShow(current, util);
  wanted = current;
  std::vector<SettingsRuleBreak> breaks;
  ApplyProfile(profile_, util, wanted, breaks);
  const std::vector<SettingsRuleBreak> ruled = CheckSettingsRules(wanted, current, util);
  breaks.insert(breaks.end(), ruled.begin(), ruled.end());
  for (const SettingsRuleBreak& b : breaks) {
    Fail(ExitRefused, profileFile_ + ": " + b.field + ": " + b.reason + " (" + util.m_modelName.Str() + ")");
  }
  wanted.m_util = &util;
  return breaks.empty() ? ExitOk : ExitRefused;
}

int Commands::SettingsWrite(CCommonUtil& util) {
  CCommonVmsm current;
  CCommonVmsm wanted;
  if (const int merged = ReadAndMerge(util, current, wanted); merged != ExitOk) return merged;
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
  changed_ = true;
  CVmsmRun write(wanted);
  if (!Execute(write, VmsmRunWrite, out_)) return Fail(ExitFailed, EnglishText(write.MessageId()));
  return ExitOk;
}

// Idempotent: the printer is read, the profile merged as a write would, and
// only a record that differs in a field of the profile is written. The
// comparison is made on the profile's own terms (its fields and names), so
// that what it reports is what a person reads in the profile; the PIN is
// compared too, and masked when shown.
int Commands::SettingsApply(CCommonUtil& util) {
  CCommonVmsm asRead;
  CCommonVmsm wanted;
  if (const int merged = ReadAndMerge(util, asRead, wanted); merged != ExitOk) return merged;
  const std::string wantedText = ProfileText(wanted, util, true);
  const std::vector<FieldChange> diff = DiffProfiles(ProfileText(asRead, util, true), wantedText);
  if (diff.empty() || check_) {
    changed_ = !diff.empty();
    PrintApplied(diff, diff.empty());
    return ExitOk;
  }
  changed_ = true;
  CVmsmRun write(wanted);
  if (!Execute(write, VmsmRunWrite, out_)) return Fail(ExitFailed, EnglishText(write.MessageId()));
  // The printer is read anew: one that took the write but holds something else has failed.
  CCommonVmsm after;
  std::string message;
  if (!ReadSettings(util, after, out_, message)) {
    return Fail(ExitFailed, "written, but reading the settings back failed: " + message);
  }
  std::vector<FieldChange> left = DiffProfiles(ProfileText(after, util, true), wantedText);
  if (!left.empty()) {
    PrintApplied(diff, false);
    if (!includeSecrets_) {
      for (FieldChange& c : left) c = Masked(c);
    }
    return Fail(ExitFailed, "the printer took the write but holds other values: " + Named(left));
  }
  PrintApplied(diff, true);
  return ExitOk;
}

void Commands::PrintApplied(const std::vector<FieldChange>& diff, bool verified) const {
  std::vector<FieldChange> shown = diff;
  if (!includeSecrets_) {
    for (FieldChange& c : shown) c = Masked(c);
  }
  if (out_.json) {
    std::string list;
    for (const FieldChange& c : shown) {
      list += (list.empty() ? "" : ",") + std::string("{\"field\":") + JsonQuote(c.field) + ",\"before\":" + c.before +
              ",\"after\":" + c.after + "}";
    }
    std::printf("{\"changed\":%s,\"diff\":[%s],\"verified\":%s}\n", changed_ ? "true" : "false", list.c_str(),
                verified ? "true" : "false");
    return;
  }
  if (diff_) {
    for (const FieldChange& c : shown) {
      std::printf("%s: %s -> %s\n", c.field.c_str(), Shown(c.before).c_str(), Shown(c.after).c_str());
    }
  }
  std::printf("%s\n", !changed_ ? "unchanged" : (check_ ? "would change" : "changed"));
}

int Commands::SettingsFactory(CCommonUtil& util) {
  if (!yes_ && !Confirmed("Restore the factory settings of this " + util.m_modelName.Str() + "?")) {
    return Fail(ExitUsage, "not confirmed; nothing sent (--yes does not ask)");
  }
  CCommonVmsm record;
  record.m_util = &util;
  CVmsmRun run(record);
  changed_ = true;
  if (!Execute(run, VmsmRunFactory, out_)) return Fail(ExitFailed, EnglishText(run.MessageId()));
  return ExitOk;
}

}  // namespace cli
