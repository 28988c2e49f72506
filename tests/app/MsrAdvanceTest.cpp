// The card reader's sentinel dialog: codes typed as characters or as
// hexadecimal pairs, converted and checked when OK is pressed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>

#include "AppTestEnv.h"
#include "app/settings/Dlg_MsrAdvance.h"
#include "resources/ResourceSource.h"
#include "tests/support/ScriptedPrompt.h"

namespace {

// Both arrays are indexed by track, 0 to 2, matching m_trackStart and m_trackEnd.
constexpr int kStarts[3] = {CDlg_MsrAdvance::IdcTrack1Start, CDlg_MsrAdvance::IdcTrack2Start,
                            CDlg_MsrAdvance::IdcTrack3Start};
constexpr int kEnds[3] = {CDlg_MsrAdvance::IdcTrack1End, CDlg_MsrAdvance::IdcTrack2End, CDlg_MsrAdvance::IdcTrack3End};
// Exact texts of the three refusals the OK check can raise.
constexpr const char* kLength = "Invalid value!\r\nSentinel length is over 10 ( length range : 1~10 )";
constexpr const char* kRange = "Invalid value!\r\nSentinel is invalid value (0x20~0x7F)";
constexpr const char* kHex = "Invalid value!\r\nInvalid HEXA Format!!";

class MsrAdvance : public testing::Test {
 protected:
  void SetUp() override { CResourceSource::UseProgram(); }

  // Opens the dialog with the dynamic option and the given codes.
  void Open(CDlg_MsrAdvance& dlg, int option = 2) {
    // Option 2 is the dynamic sentinel, the only option with enabled edits. Option 1 shows the
    // codes with the edits disabled, and 0 means none.
    dlg.m_sentinel = option;
    for (int t = 0; t < 3; ++t) {
      dlg.m_trackStart[t] = ("START" + std::to_string(t + 1)).c_str();
      dlg.m_trackEnd[t] = ("END" + std::to_string(t + 1)).c_str();
    }
    // ASSERT in a void helper returns only from Open. The calling test keeps running after a
    // failed Create.
    ASSERT_TRUE(dlg.Create());
  }
  static void Click(CDlg_MsrAdvance& dlg, int id) { dlg.Item<QAbstractButton>(id)->click(); }

  AppTestEnv env;
  CScriptedPrompt prompt;
};

TEST_F(MsrAdvance, CodesAreConvertedAndChecked) {
  const struct {
    bool hex;
    const char* starts[3];
    const char* ends[3];
    const char* message;  // nullptr: the dialog ends with OK
    const char* start1;   // track 1 start code handed back
    const char* end1;     // track 1 end code handed back
  } cases[] = {
      {true, {"53 54 41 52 54 31", "41", "42"}, {"", "", ""}, nullptr, "START1", ""},
      {true, {"535441525431", "41", "42"}, {"7F", "20", ""}, nullptr, "START1", "\x7F"},
      {false, {"ABCDEFGHIJK", "S2", "S3"}, {"", "", ""}, kLength, nullptr, nullptr},
      {false, {"ABCDEFGHIJ", "S2", "S3"}, {"", "", ""}, nullptr, "ABCDEFGHIJ", ""},
      {true, {"41", "42", "43"}, {"0D 0A", "", ""}, kRange, nullptr, nullptr},
      {true, {"41", "ZZ", "43"}, {"", "", ""}, kHex, nullptr, nullptr},
      {true, {"41", "3 1", "43"}, {"", "", ""}, kHex, nullptr, nullptr},
      {true, {"41 4", "42", "43"}, {"", "", ""}, kLength, nullptr, nullptr},
      {true, {"41", "42", "43"}, {"41 4", "", ""}, nullptr, "A", ""},
      {false, {"", "S2", "S3"}, {"E1", "", ""}, kLength, nullptr, nullptr},
      {false, {"S1", "S2", "S3"}, {"", "", ""}, nullptr, "S1", ""},
      {false, {"S1", "S\x01", "S3"}, {"", "", ""}, kRange, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.starts[0]) + "|" + c.starts[1] + "|" + c.ends[0]);
    prompt.shown.clear();
    CDlg_MsrAdvance dlg;
    Open(dlg);
    // Hex input is switched on before the texts are set, because toggling it empties every edit.
    if (c.hex) Click(dlg, CDlg_MsrAdvance::IdcHexInput);
    for (int t = 0; t < 3; ++t) {
      dlg.SetDlgItemText(kStarts[t], c.starts[t]);
      dlg.SetDlgItemText(kEnds[t], c.ends[t]);
    }
    Click(dlg, IdOk);
    if (c.message == nullptr) {
      // The streamed text is built only when the check fails, that is when shown has an entry.
      EXPECT_TRUE(prompt.shown.empty()) << prompt.shown[0].text.toStdString();
      EXPECT_EQ(dlg.DialogResult(), IdOk);
      EXPECT_EQ(dlg.m_trackStart[0], c.start1);
      EXPECT_EQ(dlg.m_trackEnd[0], c.end1);
    } else {
      ASSERT_EQ(prompt.shown.size(), 1u);
      EXPECT_EQ(prompt.shown[0].text, c.message);
      EXPECT_EQ(prompt.shown[0].caption, "Virtual Memory Switch Manager");
      EXPECT_EQ(prompt.shown[0].style, unsigned(MbOk));
      // A refusal keeps the dialog open, so the user can correct the entry.
      EXPECT_FALSE(dlg.IsEnded());
      // What the user typed is still there.
      EXPECT_EQ(dlg.GetDlgItemText(kStarts[1]), c.starts[1]);
    }
  }
}

TEST_F(MsrAdvance, OptionsEnableTheEditsAndTogglingEmptiesThem) {
  CDlg_MsrAdvance dlg;
  Open(dlg, 1);
  // With option 1 the static button is checked, the edits are disabled but keep the codes, and the
  // window has no minimize or maximize buttons.
  EXPECT_TRUE(dlg.Item<QAbstractButton>(CDlg_MsrAdvance::IdcSentinelStatic)->isChecked());
  EXPECT_FALSE(dlg.windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint));
  for (int t = 0; t < 3; ++t) {
    EXPECT_FALSE(dlg.GetDlgItem(kStarts[t])->isEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(kEnds[t])->isEnabled());
  }
  EXPECT_EQ(dlg.GetDlgItemText(kStarts[0]), "START1");
  EXPECT_EQ(dlg.GetDlgItemText(CDlg_MsrAdvance::IdcHexInput), "ASCII (ex: \"START(1)\")");

  Click(dlg, CDlg_MsrAdvance::IdcSentinelDynamic);
  EXPECT_EQ(dlg.m_sentinel, 2);
  for (int id : kStarts) EXPECT_TRUE(dlg.GetDlgItem(id)->isEnabled());

  // Switching to hex changes the label and empties all six edits. Switching back empties them
  // again, as the "31" typed in between shows.
  Click(dlg, CDlg_MsrAdvance::IdcHexInput);
  EXPECT_EQ(dlg.GetDlgItemText(CDlg_MsrAdvance::IdcHexInput), "HEXA (ex: \"31 32 33 34\")");
  EXPECT_TRUE(dlg.Item<QAbstractButton>(CDlg_MsrAdvance::IdcHexInput)->isChecked());
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(dlg.GetDlgItemText(kStarts[t]), "");
    EXPECT_EQ(dlg.GetDlgItemText(kEnds[t]), "");
  }
  dlg.SetDlgItemText(kStarts[0], "31");
  Click(dlg, CDlg_MsrAdvance::IdcHexInput);
  EXPECT_EQ(dlg.GetDlgItemText(kStarts[0]), "");
  EXPECT_FALSE(dlg.Item<QAbstractButton>(CDlg_MsrAdvance::IdcHexInput)->isChecked());

  // Choosing none sets the option to 0 and disables the edits again.
  Click(dlg, CDlg_MsrAdvance::IdcSentinelNone);
  EXPECT_EQ(dlg.m_sentinel, 0);
  EXPECT_FALSE(dlg.GetDlgItem(kStarts[0])->isEnabled());
  Click(dlg, IdCancel);
  EXPECT_EQ(dlg.DialogResult(), IdCancel);
}

}  // namespace
