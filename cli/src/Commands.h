#pragma once
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "cli/src/CliCommon.h"
#include "cli/src/Profile.h"
#include "cli/src/ProfileDiff.h"

class CCommonNv;
class CCommonVmsm;

namespace cli {

// The subcommands: their options, and running the one the command line chose.
class Commands {
 public:
  explicit Commands(const Output& out) : out_(out) {}

  // Adds every subcommand with its options and help to app.
  void Register(CLI::App& app);
  // True when the chosen command talks to a printer.
  bool NeedsPrinter() const;
  // Runs a command that needs no printer (ports, config, convert).
  int RunOffline();
  // Checks what can be checked before any printer is reached (a profile);
  // ExitOk or the failure's exit code with its message printed.
  int Precheck();
  // Before a fleet: a command that asks first (a factory reset without
  // --yes) asks once for all printers. True to go on; extra receives what
  // each printer's own run adds to its command line. False, with the
  // message printed, when the printers may not go on (not confirmed, or one
  // output file for all).
  bool ConfirmFleet(int printers, std::vector<std::string>& extra);
  // Runs the chosen command on the printer at settings.
  int RunOn(const ConnectionSettings& settings);
  // Whether the command that ran changed (or, with --check, would change)
  // something: the printer's settings or pictures, the settings store, or
  // paper printed. Set before the first command that may change anything is
  // sent, so that it holds also for a run that failed after it.
  bool Changed() const { return changed_; }

 private:
  void RegisterSettings(CLI::App& app);
  int Ports();
  int Identify(CCommonUtil& util, const ConnectionSettings& settings);
  int SettingsRead(CCommonUtil& util);
  int SettingsWrite(CCommonUtil& util);
  int SettingsApply(CCommonUtil& util);
  int SettingsFactory(CCommonUtil& util);
  // The model check, the printer's settings read into asRead, and the
  // profile merged over them into wanted as a write would send it, checked
  // against the model's rules. ExitOk, or the exit code with its messages
  // printed; nothing is written.
  int ReadAndMerge(CCommonUtil& util, CCommonVmsm& asRead, CCommonVmsm& wanted);
  // Prints apply's result: the differing fields (with --diff, or in JSON)
  // and whether anything changed.
  void PrintApplied(const std::vector<FieldChange>& diff, bool verified) const;
  // Asks question on standard error; true for a yes on standard input.
  static bool Confirmed(const std::string& question);
  int Config();
  int Send(CCommonUtil& util);
  void RegisterNv(CLI::App& app);
  int Nv(CCommonUtil& util, const ConnectionSettings& settings);
  int NvEnsure(CCommonNv& nv, CCommonUtil& util, const ConnectionSettings& settings);
  int NvAbsent(CCommonNv& nv, CCommonUtil& util, const ConnectionSettings& settings);
  // Prints the result of ensure or absent.
  void PrintKeyResult() const;
  int Convert();
  // The dithering method --dither names (-1 none); false when it names none.
  bool DitherMethod(int& method) const;

  const Output& out_;
  CLI::App* ports_ = nullptr;
  CLI::App* identify_ = nullptr;
  CLI::App* settings_ = nullptr;
  CLI::App* settingsRead_ = nullptr;
  CLI::App* settingsWrite_ = nullptr;
  CLI::App* settingsApply_ = nullptr;
  CLI::App* settingsFactory_ = nullptr;
  CLI::App* config_ = nullptr;
  CLI::App* configList_ = nullptr;
  CLI::App* configGet_ = nullptr;
  CLI::App* configSet_ = nullptr;
  CLI::App* send_ = nullptr;
  CLI::App* nv_ = nullptr;
  CLI::App* convert_ = nullptr;

  std::string outputFile_;
  std::string profileFile_;
  bool includeSecrets_ = false;
  bool dryRun_ = false;
  bool force_ = false;
  bool check_ = false;  // read and report; send no write (apply, nv ensure and absent, config set)
  bool diff_ = false;
  bool replace_ = false;
  bool changed_ = false;
  bool yes_ = false;
  std::string configName_;
  std::string configValue_;
  std::string sendFile_;
  std::string picture_;
  Profile profile_;
  bool profileParsed_ = false;

  // nv and convert
  CLI::App* nvList_ = nullptr;
  CLI::App* nvAdd_ = nullptr;
  CLI::App* nvDownload_ = nullptr;
  CLI::App* nvPrint_ = nullptr;
  CLI::App* nvPrintAll_ = nullptr;
  CLI::App* nvDelete_ = nullptr;
  CLI::App* nvDeleteAll_ = nullptr;
  CLI::App* nvEnsure_ = nullptr;
  CLI::App* nvAbsent_ = nullptr;
  std::vector<std::string> pictures_;
  std::string ensurePicture_;
  std::string ensureSha256_;  // the picture file's digest, taken once before any printer is reached
  std::string key_;
  std::string dither_;
  int brightness_ = 0;
  int width_ = 0;
};

}  // namespace cli
