#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "link/CommonUtil.h"
#include "link/ConnectionSettings.h"

// What the command-line program's commands share: exit codes, the output
// options and the identified printer.
namespace cli {

// Exit codes (documented in docs/velmara-cli.md).
enum ExitCode : int {
  ExitOk = 0,          // every printer did all it was asked
  ExitFailed = 1,      // a printer exchange failed part-way, or a file could not be read or written
  ExitUsage = 2,       // the command line, a profile or a value is not valid
  ExitConnection = 3,  // the port did not open or the printer did not answer
  ExitRefused = 4,     // the printer or its model's rules refused: another model, a value out of range
  ExitPartial = 5,     // a fleet: some printers succeeded, some did not
};

struct Output {
  bool json = false;      // machine-readable output
  bool progress = false;  // a progress bar on standard error (a terminal, not a fleet child)
};

// Prints "velmara-cli: " and the message on standard error, or on standard
// output in a fleet child (whose output makes its result line); returns code.
int Fail(int code, const std::string& message);

// Opens the connection to the printer settings name and identifies it
// (model, firmware, maker). ExitOk, or the exit code of the failure with a
// message printed.
int OpenAndIdentify(CCommonUtil& util, const ConnectionSettings& settings);

// Draws a bar over the current line of standard error: "label [#####     ]  42%",
// the percent taken into 0..100. endAtFull: the line ends once the bar is
// full; else the caller ends it.
void ShowProgress(const std::string& label, int percent, bool endAtFull);

// A decimal number of 1 to maxDigits digits (no sign, no spaces) from lo to
// hi; false, out untouched, for anything else. More than 18 digits are
// refused whatever maxDigits, so that no value overflows.
bool ParseDecimal(const std::string& text, std::size_t maxDigits, long long lo, long long hi, long long& out);

// JSON string literal of text (quotes included).
std::string JsonQuote(const std::string& text);
// Bytes as hexadecimal pairs separated by spaces.
std::string Hex(const std::vector<unsigned char>& bytes);

}  // namespace cli
