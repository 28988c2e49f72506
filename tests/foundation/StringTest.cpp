/*
 * Tests the narrow string class and its helpers. Format and AppendFormat take printf conversions
 * plus %@ for string objects. Split, Find, Left, Mid and Right are tested on separator runs and
 * out-of-range positions, and ToIntChecked on int overflow. The remaining tests cover the string
 * list's search and copies, the wide string's narrow form, and the tokenizer.
 */
#include <gtest/gtest.h>

#include <climits>

#include "foundation/TRVTokenizer.h"
#include "foundation/XString.h"
#include "foundation/XStringAList.h"

namespace {

TEST(XStringFormat, InsertsStringObjectsAndPrintfConversions) {
  XStringA op("CPortCom::ReadPort");
  XStringA s;
  // %@ takes a string object where %s would take a char pointer.
  s.Format("%@(%d) : ", op, 310);
  EXPECT_STREQ("CPortCom::ReadPort(310) : ", s.c_str());

  struct Case {
    const char* expect;
    XStringA got;
  };
  XStringA empty, a, b, c, d, e;
  // A null pointer for %s inserts nothing, giving "[]".
  a.Format("[%s]", static_cast<const char*>(nullptr));
  b.Format("[%@]", empty);
  // Traced: 10 as %02X is "0A", 2.5 as %5.2f is " 2.50", "ab" left-justified in 3 is "ab ", and -1
  // as %x is "ffffffff".
  c.Format("%02X %5.2f %-3s| %u %x", 10, 2.5, "ab", 4000000000u, -1);
  d.Format("%d %d", 7);           // a missing argument inserts nothing
  e.Format("%s %d", 12, "text");  // wrong kinds never read wild memory
  EXPECT_STREQ("[]", a.c_str());
  EXPECT_STREQ("[]", b.c_str());
  EXPECT_STREQ("0A  2.50 ab | 4000000000 ffffffff", c.c_str());
  EXPECT_STREQ("7 ", d.c_str());
  // The int given to %s still prints as "12", and the text given to %d is dropped.
  EXPECT_STREQ("12 ", e.c_str());

  XStringA f("x=");
  f.AppendFormat("%@-%c", XStringA("y"), 'z');
  EXPECT_STREQ("x=y-z", f.c_str());
}

TEST(XStringSplit, SeparatorsAndSkipEmpty) {
  struct Case {
    const char* text;
    const char* seps;
    bool skip;
    std::vector<const char*> pieces;
  };
  // Each character of seps is its own separator. With skip false, "1..2" keeps an empty middle
  // piece, and an empty text yields no pieces at all.
  const Case cases[] = {
      {"1.2.3.4", ".", true, {"1", "2", "3", "4"}},
      {"1..2", ".", true, {"1", "2"}},
      {"1..2", ".", false, {"1", "", "2"}},
      {"COM1::9600", ":", true, {"COM1", "9600"}},
      {":a:", ":", false, {"", "a", ""}},
      {"a b,c", " ,", true, {"a", "b", "c"}},
      {"", ".", true, {}},
  };
  for (const Case& c : cases) {
    XStringAList list = XStringA(c.text).Split(c.seps, c.skip);
    ASSERT_EQ(static_cast<int>(c.pieces.size()), list.GetCount()) << c.text;
    for (int i = 0; i < list.GetCount(); ++i)
      EXPECT_STREQ(c.pieces[static_cast<std::size_t>(i)], list.GetAt(i).c_str());
  }
}

TEST(XStringQueries, HexTextFindLeftMidAndCase) {
  struct Hex {
    const char* text;
    bool hex;
  };
  // Letters alone pass ("ab cd ef") while "ABC" does not, so consisting of hex digits is not
  // enough.
  for (Hex h : {Hex{"", false}, Hex{"   ", false}, Hex{"ABC", false}, Hex{"0419", true}, Hex{"0A 1B", true},
                Hex{"0G", false}, Hex{"ab cd ef", true}})
    EXPECT_EQ(h.hex, XStringA(h.text).IsHexText()) << '"' << h.text << '"';

  XStringA s("ab");
  // Counts past either end clamp: Left(3) of two characters gives both, and a negative count gives
  // nothing.
  EXPECT_STREQ("ab", s.Left(3).c_str());
  EXPECT_STREQ("", s.Left(-1).c_str());
  EXPECT_STREQ("b", s.Mid(1, 9).c_str());
  EXPECT_STREQ("", s.Mid(5).c_str());
  EXPECT_STREQ("ab", s.Right(7).c_str());
  XStringA t("NET192.168.0.1NET");
  EXPECT_EQ(0, t.Find("NET"));
  // Starting at 1 skips the leading match; from 15 only two characters remain, too few for "NET".
  EXPECT_EQ(14, t.Find("NET", 1));
  EXPECT_EQ(-1, t.Find("NET", 15));
  // Replace returns how many matches it removed.
  EXPECT_EQ(2, t.Replace("NET", ""));
  EXPECT_STREQ("192.168.0.1", t.c_str());
  EXPECT_TRUE(t.StartsWith(""));
  // Reads an optional sign and leading digits, stopping at the first other character; with no
  // digits the result is 0.
  EXPECT_EQ(-42, XStringA("-42x").ToInt());
  EXPECT_EQ(0, XStringA("x1").ToInt());
  XStringA m("aZ-é");
  // Only ASCII letters change; the é stays as it is.
  m.MakeUpper();
  EXPECT_STREQ("AZ-é", m.c_str());
}

// Numbers read as ToInt reads them, but a number that does not fit in an
// int is refused instead of wrapped (atoi turns 2^32 + 9100 into 9100).
TEST(XStringQueries, ToIntCheckedRefusesOverflow) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  // 4294976396 is 2^32 + 9100, which a wrapping conversion would turn into 9100. Text with no
  // number is accepted as 0.
  const Case cases[] = {{"9100", true, 9100},
                        {" -42x", true, -42},
                        {"+7", true, 7},
                        {"x1", true, 0},
                        {"", true, 0},
                        {"2147483647", true, 2147483647},
                        {"-2147483648", true, INT_MIN},
                        {"2147483648", false, 0},
                        {"4294976396", false, 0},
                        {"-2147483649", false, 0},
                        {"99999999999999999999", false, 0}};
  for (const Case& c : cases) {
    // The sentinel shows that a refused conversion leaves the output untouched.
    int value = 12345;
    EXPECT_EQ(XStringA(c.text).ToIntChecked(value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 12345) << c.text;
  }
}

TEST(XStringAListTest, FindRemoveAndCopies) {
  XStringAList list;
  EXPECT_EQ(-1, list.Find("COM1"));
  list.Add("COM1");
  list.Add("COM2");
  // A true second argument makes the match ignore case.
  EXPECT_EQ(0, list.Find("com1", true));
  EXPECT_EQ(-1, list.Find("com1", false));
  XStringAList copy(list);
  EXPECT_TRUE(list.Remove("COM1"));
  EXPECT_FALSE(list.Remove("COM9"));
  EXPECT_EQ(1, list.GetCount());
  EXPECT_EQ(2, copy.GetCount());
  // The copy stayed independent at two entries, so "COM2" from the list lands at index 2 and index
  // 3 throws.
  copy.AddAll(list);
  EXPECT_STREQ("COM2", copy.GetAt(2).c_str());
  EXPECT_THROW(copy.GetAt(3), std::out_of_range);
}

TEST(XStringW, ConvertsToNarrowShadow) {
  XStringW w(XStringA("abc"));
  EXPECT_EQ(3, w.GetLength());
  EXPECT_STREQ("abc", w.Narrow().c_str());
  XStringA s;
  // %@ takes a wide string too and inserts its narrow form.
  s.Format("<%@>", w);
  EXPECT_STREQ("<abc>", s.c_str());
}

TEST(Tokenizer, RunsOfSeparatorsAreOneBreak) {
  // Leading, doubled and trailing dots produce no empty tokens.
  CTRVTokenizer tok("..6.3..9600.", ".");
  XStringA piece;
  std::vector<std::string> got;
  while (tok.NextToken(piece)) got.push_back(piece.Str());
  EXPECT_EQ((std::vector<std::string>{"6", "3", "9600"}), got);
}

}  // namespace
