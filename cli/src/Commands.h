#pragma once
#include <CLI/CLI.hpp>
#include <string>

#include "cli/src/CliCommon.h"
#include "cli/src/Profile.h"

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
  // Runs the chosen command on the printer at settings.
  int RunOn(const ConnectionSettings& settings);

 private:
  int Ports();
  int Identify(CCommonUtil& util);
  int SettingsRead(CCommonUtil& util);
  int SettingsWrite(CCommonUtil& util);
  int SettingsFactory(CCommonUtil& util);
  int Config();
  int Send(CCommonUtil& util);
  int Nv(CCommonUtil& util);
  int Convert();

  const Output& out_;
  CLI::App* ports_ = nullptr;
  CLI::App* identify_ = nullptr;
  CLI::App* settings_ = nullptr;
  CLI::App* settingsRead_ = nullptr;
  CLI::App* settingsWrite_ = nullptr;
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
  bool yes_ = false;
  std::string configName_;
  std::string configValue_;
  std::string sendFile_;
  Profile profile_;
  bool profileParsed_ = false;

  // nv and convert
  std::string nvAction_;
  std::string picture_;
  std::string key_;
  std::string dither_;
  int brightness_ = 50;
  int width_ = 0;
};

}  // namespace cli
