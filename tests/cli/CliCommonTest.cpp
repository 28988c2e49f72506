/*
 * Checks the shared helpers of the command-line tool directly, with no printer or child process:
 * the bounded decimal parser, the progress bar written to standard error, and the stored-picture
 * record with its text form, value name and store key. Each case lists its input next to the exact
 * result expected.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "cli/src/CliCommon.h"
#include "cli/src/NvRecord.h"

namespace {

// Digits only, no more than the limit (leading zeros count), within the range.
TEST(CliCommon, ParseDecimalTakesBoundedDigitsInRange) {
  // Used as the upper bound where the range should not matter, so only the digit limit and the
  // text's form decide the outcome.
  constexpr long long kAny = std::numeric_limits<long long>::max();
  // ok is the expected return; value is what the output argument must hold afterwards, with -1
  // meaning it was left untouched.
  struct Case {
    const char* text;
    std::size_t maxDigits;
    long long lo;
    long long hi;
    bool ok;
    long long value;
  };
  // The leading-zero cases show that zeros count toward maxDigits: "000000080" has 9 digits and
  // passes with a limit of 9. "0000000080" has 10 and fails at 9 but passes at 10. The last case
  // is refused even though its 19 digits are within the limit of 30 and its value of 1 is in
  // range.
  const Case cases[] = {
      {"255", 9, 0, 255, true, 255},
      {"256", 9, 0, 255, false, -1},
      {"0", 9, 1, 254, false, -1},
      {"", 9, 0, kAny, false, -1},
      {"12a", 9, 0, kAny, false, -1},
      {"-1", 9, 0, kAny, false, -1},
      {" 1", 9, 0, kAny, false, -1},
      {"000000080", 9, 1, 65535, true, 80},
      {"0000000080", 9, 1, 65535, false, -1},
      {"0000000080", 10, 0, kAny, true, 80},
      {"9999999999", 10, 0, kAny, true, 9999999999LL},
      {"12345678901", 10, 0, kAny, false, -1},
      {"0000000000000000001", 30, 0, kAny, false, -1},
  };
  for (const Case& c : cases) {
    // Starting at -1 lets the second expectation show that a refused parse does not write the
    // output.
    long long value = -1;
    EXPECT_EQ(cli::ParseDecimal(c.text, c.maxDigits, c.lo, c.hi, value), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

// The bar redraws its line; a full one ends it only when asked.
TEST(CliCommon, ProgressBarRedrawsItsLine) {
  // Captured so that the exact bytes, carriage returns included, can be compared.
  testing::internal::CaptureStderr();
  // With 25 cells, 45% fills 11 of them, since 45 * 25 / 100 = 11.25. The label is padded to a
  // fixed width, and a true last argument below 100% adds no newline.
  cli::ShowProgress("Sending", 45, true);
  // 130 is drawn as a full bar at 100%, and with false no newline follows even though the bar is
  // full.
  cli::ShowProgress("NV", 130, false);
  cli::ShowProgress("Sending", 100, true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\rSending                  [###########              ]  45%"
            "\rNV                       [#########################] 100%"
            "\rSending                  [#########################] 100%\n");
}

}  // namespace

namespace {

// The stored record of a picture: read back as written; any other text is no record.
TEST(CliNvRecord, TextRoundTripsAndOtherTextsAreRefused) {
  // Fields in order: a 64-character digest, the dither method, the brightness and the width.
  const cli::NvRecord record{std::string(64, 'a'), "stucki", 40, 576};
  EXPECT_EQ(record.Text(), "sha256=" + std::string(64, 'a') + ";method=stucki;brightness=40;width=576");
  cli::NvRecord read;
  ASSERT_TRUE(cli::ParseNvRecord(record.Text(), read));
  EXPECT_EQ(read, record);
  // Refused in turn: empty text, a digest that is too short, brightness 101 (one over 100), a
  // missing width field, and an extra field after width.
  for (const std::string& bad :
       std::vector<std::string>{"", "sha256=abc;method=none;brightness=0;width=576",
                                "sha256=" + std::string(64, 'a') + ";method=none;brightness=101;width=576",
                                "sha256=" + std::string(64, 'a') + ";method=none;brightness=0",
                                "sha256=" + std::string(64, 'a') + ";method=none;brightness=0;width=576;extra=1"}) {
    EXPECT_FALSE(cli::ParseNvRecord(bad, read)) << bad;
  }
  // Key codes differ by case; the store's names do not.
  EXPECT_EQ(cli::NvRecordName("ab"), "6162");
  EXPECT_EQ(cli::NvRecordName("AB"), "4142");
  // The key joins the interface name, the port with each backslash turned into a slash, and the
  // model, separated by spaces.
  ConnectionSettings usb;
  usb.interfaceCode = InterfaceUsb;
  usb.port = "\\\\?\\usb#vid_3a5c&pid_0a5b#sn1";
  EXPECT_EQ(cli::NvRecordKey(usb, "MX-Ivy"),
            "Software\\Trovane\\Velmara\\NvStored\\usb //?/usb#vid_3a5c&pid_0a5b#sn1 MX-Ivy");
}

}  // namespace
