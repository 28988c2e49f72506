#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/src/Completion.h"
#include "platform/ChildProcess.h"
#include "tests/support/TestEnv.h"

namespace {

// What bash offers after the words (the last one is the word being typed)
// with script loaded: the completion function's answers, one a line, sorted;
// "" when it leaves the word to the shell's file name completion.
std::string Offered(const std::string& script, const std::string& program, const std::vector<std::string>& words) {
  TestEnv env("completion");
  const std::string file = (env.Dir() / "completion.bash").string();
  std::ofstream(file) << script;
  std::string array;
  for (const std::string& w : words) array += " '" + w + "'";
  std::string function = "_";
  for (const char c : program) function += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  const std::string command = "source '" + file + "' && COMP_WORDS=(" + program + array +
                              ") && COMP_CWORD=" + std::to_string(words.size()) + " && " + function +
                              " && printf '%s\\n' \"${COMPREPLY[@]}\" | sort | paste -sd ' '";
  const platform::ChildResult r = platform::RunProgramCaptured("/bin/bash", {"--norc", "-c", command}, true);
  EXPECT_TRUE(r.started && r.exitCode == 0) << r.output;
  std::string out = r.output;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The script follows the tree it was made from: subcommands at each level,
// own and passed-up options, values left to file names, hidden entries left
// out.
TEST(BashCompletion, FollowsTheCommandTree) {
  CLI::App app{"test", "tool"};
  app.fallthrough();
  std::string value;
  bool flag = false;
  app.add_option("--port,-p", value, "a port");
  app.add_option("--usb", value, "optional value")->expected(0, 1);
  app.add_flag("--json", flag, "a flag");
  app.add_flag("--hidden", flag, "a hidden flag")->group("");
  app.add_subcommand("secret", "a hidden command")->group("");
  CLI::App* settings = app.add_subcommand("settings", "settings");
  CLI::App* read = settings->add_subcommand("read", "read");
  read->add_option("-o,--output", value, "file");
  CLI::App* write = settings->add_subcommand("write", "write");
  write->add_option("profile", value, "file");
  app.add_subcommand("send", "send");
  const std::string script = cli::BashCompletion(app, "my-tool");

  struct Case {
    std::vector<std::string> words;
    const char* offered;
  } cases[] = {
      {{""}, "send settings"},
      {{"se"}, "send settings"},
      {{"--"}, "--help --json --port --usb"},
      {{"-"}, "--help --json --port --usb -h -p"},
      {{"settings", ""}, "read write"},
      {{"--port", ""}, ""},                           // the port's value: files
      {{"--port", "settings", ""}, "send settings"},  // settings was the port's value
      {{"--port", "COM3", "settings", "r"}, "read"},
      {{"--usb", "settings", ""}, "read write"},  // --usb may stand alone
      {{"--json", "settings", "read", "--"}, "--help --json --output --port --usb"},
      {{"settings", "read", "-o", ""}, ""},
      {{"settings", "read", "-o", "x.json", ""}, ""},
      {{"settings", "write", ""}, ""},
      {{"secret", ""}, "send settings"},  // a hidden command is no command here
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& w : c.words) words += "[" + w + "]";
    EXPECT_EQ(Offered(script, "my-tool", c.words), c.offered) << words;
  }
  EXPECT_EQ(script.find("hidden"), std::string::npos);
  EXPECT_NE(script.find("complete -o default -F _my_tool my-tool\n"), std::string::npos);
}

// velmara-cli prints its script; the commands and options it offers are the
// program's own.
TEST(BashCompletion, OfVelmaraCli) {
  const platform::ChildResult r = platform::RunProgramCaptured(VELMARA_CLI, {"--bash-completion"});
  ASSERT_TRUE(r.started);
  ASSERT_EQ(r.exitCode, 0);
  const std::string& script = r.output;
  EXPECT_EQ(Offered(script, "velmara-cli", {"s"}), "send settings");
  EXPECT_EQ(Offered(script, "velmara-cli", {"--tcp", "10.0.0.5", "settings", ""}), "apply factory read write");
  EXPECT_EQ(Offered(script, "velmara-cli", {"nv", "download", "--d"}), "--data-bits --dither");
  EXPECT_EQ(Offered(script, "velmara-cli", {"nv", "download", "--dither", ""}), "");
  // Hidden options are not offered.
  EXPECT_EQ(Offered(script, "velmara-cli", {"--b"}), "--baud --bt");
  EXPECT_EQ(Offered(script, "velmara-cli", {"--f"}), "--flow");
  // The script the build wrote for the package is the one the program prints.
  std::ifstream built(VELMARA_CLI_COMPLETION);
  std::ostringstream text;
  text << built.rdbuf();
  EXPECT_EQ(text.str(), script);
}

}  // namespace
