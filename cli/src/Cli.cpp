/*
 * Parses the velmara-cli command line with CLI11 and runs the chosen command on no printer, one
 * printer or many. Run collects targets from --port, --bt, --usb, --tcp and a targets file.
 * Offline commands run without a target. Otherwise Run either connects to the one printer, or to
 * the stored settings when none is named, or, for several, starts one copy of the program per
 * printer through RunFleetOf. A fleet child, marked by --fleet-child in g_fleetChild, prints its
 * messages and a changed mark on standard output, which the parent captures and folds into one
 * result line per printer. Shared helpers for messages, progress bars, decimal parsing, JSON
 * quoting and hex dumps sit alongside.
 */
#include "cli/src/Cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "cli/src/CliCommon.h"
#include "cli/src/Commands.h"
#include "cli/src/Completion.h"
#include "cli/src/Fleet.h"
#include "cli/src/Target.h"
#include "foundation/Registry.h"
#include "link/AppFlags.h"
#include "platform/ChildProcess.h"
#include "platform/Terminal.h"

namespace cli {

namespace {

// Set by parsing --fleet-child in Run; Fail reads it to choose its stream.
bool g_fleetChild = false;

// The options that name printers, with whether they take a value; a fleet
// child gets the command line without them and one target of its own.
struct TargetOption {
  const char* name;
  bool optionalValue;
};
// optionalValue marks --usb, which may stand alone to mean the first USB printer.
constexpr TargetOption kTargetOptions[] = {
    {"--port", false}, {"--bt", false}, {"--tcp", false}, {"--targets", false}, {"--usb", true}};

// Copies argv after the program name, dropping the target options and their values. From "--tcp h1
// --tcp=h2 settings read" only "settings read" is kept; after a bare "--usb" the word settings
// stays, because it starts with neither a slash nor a backslash.
std::vector<std::string> ArgsWithoutTargets(int argc, char** argv) {
  std::vector<std::string> kept;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    bool dropped = false;
    for (const TargetOption& o : kTargetOptions) {
      const std::string name = o.name;
      if (a.rfind(name + "=", 0) == 0) {
        dropped = true;
      } else if (a == name) {
        dropped = true;
        // Its value goes too: always, or for an optional one when it looks like one.
        const bool valueFollows = i + 1 < argc && (argv[i + 1][0] == '/' || argv[i + 1][0] == '\\');
        // A required value is always skipped; the value of --usb is skipped only when the next
        // word looks like a path.
        if (!o.optionalValue || valueFollows) ++i;
      }
      if (dropped) break;
    }
    if (!dropped) kept.push_back(a);
  }
  return kept;
}

// Folds a child's output into one line. Each newline becomes "; " unless nothing has been
// collected yet, and trailing separators are cut, so "a\nb\n" becomes "a; b".
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      if (!line.empty()) line += "; ";
    } else {
      line += c;
    }
  }
  while (line.size() >= 2 && line.compare(line.size() - 2, 2, "; ") == 0) line.resize(line.size() - 2);
  return line;
}

// One velmara-cli per printer, each with its own process: the port layer
// keeps one port list per process and serves one thread.
int RunFleetOf(const std::vector<Target>& targets, int jobs, bool json, int argc, char** argv,
               const std::vector<std::string>& extra) {
  const std::string program = platform::ProgramPath();
  std::vector<std::string> rest = ArgsWithoutTargets(argc, argv);
  rest.insert(rest.end(), extra.begin(), extra.end());
  // results is sized before the run, so each child's callback writes only its own slot.
  std::vector<platform::ChildResult> results(targets.size());
  int failed = 0;
  RunFleet(
      static_cast<int>(targets.size()), jobs,
      [&](int i) {
        const Target& t = targets[static_cast<std::size_t>(i)];
        // Each child gets --fleet-child, then its target's text split into words at whitespace,
        // then the remaining arguments and any extra ones such as --yes from ConfirmFleet.
        std::vector<std::string> args = {"--fleet-child"};
        std::istringstream words(t.Text());
        for (std::string w; words >> w;) args.push_back(w);
        args.insert(args.end(), rest.begin(), rest.end());
        results[static_cast<std::size_t>(i)] = platform::RunProgramCaptured(program, args);
      },
      [&](int i) {
        platform::ChildResult& r = results[static_cast<std::size_t>(i)];
        const Target& t = targets[static_cast<std::size_t>(i)];
        // A child that could not start counts as ExitFailed.
        const int code = r.started ? r.exitCode : ExitFailed;
        if (code != ExitOk) ++failed;
        bool changed = false;
        static_cast<void>(TakeChangedMark(r.output, changed));  // a child that ended early changed nothing
        if (json) {
          std::printf("{\"target\":%s,\"exit\":%d,\"ok\":%s,\"changed\":%s,\"output\":%s}\n",
                      JsonQuote(t.Text()).c_str(), code, code == ExitOk ? "true" : "false", changed ? "true" : "false",
                      JsonQuote(r.output).c_str());
        } else {
          std::printf("%s\t%s %s\t%s\n", t.Text().c_str(),
                      code == ExitOk ? "ok" : ("failed " + std::to_string(code)).c_str(),
                      changed ? "changed" : "unchanged",
                      OneLine(r.started ? r.output : std::string("velmara-cli: cannot start itself")).c_str());
        }
        std::fflush(stdout);
      });
  // Any child that ends with a code other than ExitOk makes the fleet's result ExitPartial, even
  // when every child failed.
  return failed == 0 ? ExitOk : ExitPartial;
}

}  // namespace

int Fail(int code, const std::string& message) {
  // A fleet child's messages belong on its result line, which its standard output makes.
  std::fprintf(g_fleetChild ? stdout : stderr, "velmara-cli: %s\n", message.c_str());
  return code;
}

void ShowProgress(const std::string& label, int percent, bool endAtFull) {
  // The percent is clamped to 0..100 and each # stands for 4 percent, so 42 draws 10 of the 25
  // places. The leading carriage return redraws over the same line.
  const int shown = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
  std::fprintf(stderr, "\r%-24s [%-25s] %3d%%", label.c_str(),
               std::string(static_cast<std::size_t>(shown / 4), '#').c_str(), shown);
  if (endAtFull && shown >= 100) std::fprintf(stderr, "\n");
  std::fflush(stderr);
}

bool ParseDecimal(const std::string& text, std::size_t maxDigits, long long lo, long long hi, long long& out) {
  // Eighteen digits stay below 10^18, which is under the long long maximum, so the loop cannot
  // overflow. With maxDigits 4 and range 1..100, "0042" gives 42; "+42", "" and "4 2" fail.
  if (text.empty() || text.size() > std::min<std::size_t>(maxDigits, 18)) return false;
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < lo || value > hi) return false;
  out = value;
  return true;
}

std::string JsonQuote(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += esc;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string Hex(const std::vector<unsigned char>& bytes) {
  std::string out;
  char pair[4];
  for (const unsigned char b : bytes) {
    // Only pairs after the first get a leading space, so {0x1B, 0x40} gives "1B 40"; pair holds
    // the space, two digits and the terminator.
    std::snprintf(pair, sizeof pair, out.empty() ? "%02X" : " %02X", b);
    out += pair;
  }
  return out;
}

int OpenAndIdentify(CCommonUtil& util, const ConnectionSettings& settings) {
  // The settings go through ApplySettings before the open, and a device that is already open is
  // reused.
  util.m_pendingSettings = settings;
  util.ApplySettings();
  if (!util.Dev().IsOpen() && !util.Dev().Open()) return Fail(ExitConnection, "the port does not open");
  static constexpr struct {
    int kind;
    const char* what;
  } kQueries[] = {{CheckModelName, "model"}, {CheckFirmwareVersion, "firmware version"}, {CheckMakerName, "maker"}};
  // The queries run in this order and stop at the first one that does not end in ResultDone.
  for (const auto& q : kQueries) {
    const ResultCode result = util.CheckPrinter(q.kind);
    if (result == ResultNoReply) return Fail(ExitConnection, std::string("no reply to the ") + q.what + " query");
    // Only a refused model query gets the model message; a refusal of either other query is
    // reported as the maker's.
    if (result == ResultNotAcceptable) {
      return Fail(ExitRefused, q.kind == CheckModelName ? "the printer is no supported model"
                                                        : "the printer is not of the supported maker");
    }
    if (result != ResultDone) return Fail(ExitFailed, std::string("the ") + q.what + " query failed");
  }
  return ExitOk;
}

int Run(int argc, char** argv) {
  CLI::App app{"velmara-cli: set up Trovane mobile receipt printers from a terminal or a script.", "velmara-cli"};
  app.require_subcommand(1);
  // fallthrough lets the target and line options also appear after the subcommand, where the
  // parent app still parses them.
  app.fallthrough();
  app.set_help_all_flag("--help-all", "Every command's help");

  std::vector<std::string> ports;
  std::vector<std::string> bts;
  std::vector<std::string> tcps;
  std::vector<std::string> usbs;
  std::string targetsFile;
  LineOptions line;
  int jobs = 8;
  Output out;
  app.add_option("--port", ports, "A serial printer by its COM name (COM3); repeat for a fleet");
  app.add_option("--bt", bts, "A Bluetooth printer by its COM name (COM5); repeat for a fleet");
  app.add_option("--usb", usbs, "A USB printer: the first one, or the one at this device interface path")
      ->expected(0, 1);
  app.add_option("--tcp", tcps, "A network printer, HOST[:PORT] (port 9100 when left out); repeat for a fleet");
  app.add_option("--targets", targetsFile, "A file of printers, one a line: tcp|port|bt|usb VALUE, or HOST[:PORT]");
  app.add_option("--baud", line.baud, "Serial baud rate (2400 to 115200)")->capture_default_str();
  app.add_option("--parity", line.parity, "Serial parity: none, odd, even")->capture_default_str();
  app.add_option("--data-bits", line.dataBits, "Serial data bits: 7 or 8")->capture_default_str();
  app.add_option("--stop-bits", line.stopBits, "Serial stop bits: 1 or 2")->capture_default_str();
  app.add_option("--flow", line.flow, "Serial flow control: none, dtr")->capture_default_str();
  app.add_option("-j,--jobs", jobs, "Printers worked on at once in a fleet")
      ->capture_default_str()
      ->check(CLI::Range(1, 256));
  app.add_flag("--json", out.json, "Machine-readable output (JSON; one line per printer in a fleet)");
  app.add_flag("--fleet-child", g_fleetChild, "One printer of a fleet (used by velmara-cli itself)")->group("");

  Commands commands(out);
  commands.Register(app);
  // The package's bash completion is this script; printed as soon as the
  // option is read, before a subcommand is required.
  app.add_flag_callback(
         "--bash-completion",
         [&app] {
           std::fputs(BashCompletion(app, "velmara-cli").c_str(), stdout);
           throw CLI::Success();
         },
         "Print the bash completion script")
      ->group("")
      ->trigger_on_parse();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e) == 0 ? ExitOk : ExitUsage;
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e) == 0 ? ExitOk : ExitUsage;
  } catch (const CLI::Success&) {
    return ExitOk;  // the completion script is printed (the help requests above are Successes too)
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return ExitUsage;
  }

  // There is no progress bar in a fleet child, or when standard error is not a terminal.
  out.progress = !g_fleetChild && platform::StandardErrorIsTerminal();
  // The store's switches that the main window reads at its start.
  ReadRegDword(kVelmaraKey, "ShowStatistics", showStatistics);
  // connectLikeSerial becomes 1 when the store holds no value for it.
  if (!ReadRegDword(kVelmaraKey, "connectLikeSerial", connectLikeSerial)) connectLikeSerial = 1;

  const std::size_t usbCount = app.count("--usb");
  std::vector<Target> targets;
  targets.reserve(ports.size() + bts.size() + usbCount + tcps.size());
  for (const std::string& p : ports) targets.push_back({TargetKind::Serial, p});
  for (const std::string& b : bts) targets.push_back({TargetKind::Bluetooth, b});
  // The i-th --usb takes the i-th path given; an --usb beyond the paths given gets an empty value.
  for (std::size_t i = 0; i < usbCount; ++i) targets.push_back({TargetKind::Usb, i < usbs.size() ? usbs[i] : ""});
  for (const std::string& t : tcps) targets.push_back({TargetKind::Tcp, t});
  if (!targetsFile.empty()) {
    std::string error;
    if (!ReadTargetsFile(targetsFile, targets, error)) return Fail(ExitUsage, error);
  }

  // Offline commands run before the targets are used, so they ignore any targets given.
  if (!commands.NeedsPrinter()) return commands.RunOffline();
  // Precheck reads files and profiles in this process before a fleet starts, so a bad file fails
  // once rather than in every child.
  if (const int checked = commands.Precheck(); checked != ExitOk) return checked;
  if (targets.size() > 1) {
    std::vector<std::string> extra;
    if (!commands.ConfirmFleet(static_cast<int>(targets.size()), extra)) return ExitUsage;
    return RunFleetOf(targets, jobs, out.json, argc, argv, extra);
  }

  ConnectionSettings settings;
  std::string error;
  // With no target the stored settings are used; with one, the target and the line options build
  // the settings.
  if (targets.empty() ? !StoredSettings(settings, error) : !SettingsOfTarget(targets.front(), line, settings, error)) {
    return Fail(ExitUsage, error);
  }
  const int code = commands.RunOn(settings);
  // The changed mark is the last thing on standard output, where the fleet parent reads it back
  // with TakeChangedMark.
  if (g_fleetChild) std::fputs(ChangedMark(commands.Changed()).c_str(), stdout);
  return code;
}

}  // namespace cli
