#include "cli/src/Completion.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <set>
#include <vector>

namespace cli {

namespace {

// One place on the command line: the subcommands chosen to reach it.
struct Node {
  std::string path;  // "" for the program itself, else "settings read"
  std::set<std::string> commands;
  std::set<std::string> options;
  std::set<std::string> valueOptions;  // options whose next word is their value
};

// text in single quotes for the shell.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string Joined(const std::set<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

bool Hidden(const std::string& group) {
  return group.empty();
}

void AddOptions(const CLI::App& app, Node& node) {
  for (const CLI::Option* option : app.get_options()) {
    if (!option->nonpositional() || Hidden(option->get_group())) continue;
    // A flag and an option whose value may be left out (--usb) take no word
    // of their own.
    const bool takesValue = option->get_items_expected_min() > 0;
    std::vector<std::string> names;
    for (const std::string& s : option->get_snames()) names.push_back("-" + s);
    for (const std::string& l : option->get_lnames()) names.push_back("--" + l);
    for (const std::string& name : names) {
      node.options.insert(name);
      if (takesValue) node.valueOptions.insert(name);
    }
  }
}

// Adds the node of app (reached by path) and those below it. inherited holds
// what app's parents let through to it.
void Walk(const CLI::App& app, const std::string& path, const Node& inherited, std::vector<Node>& nodes) {
  Node node;
  node.path = path;
  if (!path.empty() && app.get_fallthrough()) {
    node.options = inherited.options;
    node.valueOptions = inherited.valueOptions;
  }
  AddOptions(app, node);
  const auto shown = [](const CLI::App* sub) {
    return !sub->get_disabled() && !sub->get_name().empty() && !Hidden(sub->get_group());
  };
  const std::vector<const CLI::App*> subs = app.get_subcommands(shown);
  for (const CLI::App* sub : subs) node.commands.insert(sub->get_name());
  nodes.push_back(node);
  for (const CLI::App* sub : subs)
    Walk(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name(), node, nodes);
}

// A shell function that prints one word list per node.
std::string CaseFunction(const std::string& name, const std::vector<Node>& nodes, std::set<std::string> Node::*words) {
  std::string out = name + "() {\n  case \"$1\" in\n";
  for (const Node& node : nodes) {
    if ((node.*words).empty()) continue;
    out += "    " + Quoted(node.path) + ") echo " + Quoted(Joined(node.*words)) + " ;;\n";
  }
  return out + "  esac\n}\n";
}

}  // namespace

std::string BashCompletion(const CLI::App& app, const std::string& program) {
  std::vector<Node> nodes;
  Walk(app, "", Node{}, nodes);
  std::string prefix = "_";
  for (const char c : program) prefix += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';

  std::string out = "# bash completion for " + program + "; written by " + program +
                    " --bash-completion from its own command line: do not edit.\n";
  out += CaseFunction(prefix + "_commands", nodes, &Node::commands);
  out += CaseFunction(prefix + "_options", nodes, &Node::options);
  out += CaseFunction(prefix + "_value_options", nodes, &Node::valueOptions);
  std::string body = prefix + "() {\n";
  body += R"sh(  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} node="" word i skip=0
  COMPREPLY=()
  # The subcommands chosen so far make the node; an option's value is no
  # subcommand.
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if ((skip)); then
      skip=0
      continue
    fi
    case $word in
      -*) [[ " $(@_value_options "$node") " == *" $word "* ]] && skip=1 ;;
      *) [[ " $(@_commands "$node") " == *" $word "* ]] && node=${node:+$node }$word ;;
    esac
  done
  # A value (also after "--option="): the shell's own file name completion.
  if ((skip)) || [[ $prev == = ]]; then
    return 0
  fi
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(@_options "$node")" -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -W "$(@_commands "$node")" -- "$cur")
  fi
}
)sh";
  // '@' in the function body stands for the prefix of the helper functions.
  std::string::size_type at = 0;
  while ((at = body.find('@', at)) != std::string::npos) {
    body.replace(at, 1, prefix);
    at += prefix.size();
  }
  out += body;
  out += "complete -o default -F " + prefix + " " + program + "\n";
  return out;
}

}  // namespace cli
