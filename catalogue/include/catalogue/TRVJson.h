#pragma once
#include <memory>
#include <vector>

#include "foundation/XString.h"

// A thin reader over one JSON document (RapidJSON), as the device catalogue
// reads it. Member look-ups compare names exactly; a name the object itself
// lacks is searched depth-first, in member order, through the members whose
// values are objects. One thread per object.
class CTRVJson {
 public:
  CTRVJson();
  ~CTRVJson();
  CTRVJson(const CTRVJson&) = delete;
  CTRVJson& operator=(const CTRVJson&) = delete;

  // Parses text after escaping the control characters that stand raw inside
  // string values (line feed, carriage return, tab, form feed, backspace) and
  // doubling lone backslashes there, so that such a backslash stays a
  // literal character. True when the result is a valid JSON document.
  bool Parse(const XStringA& text);
  // The text as Parse hands it to the JSON library.
  static XStringA PrepareText(const XStringA& text);

  // Member names of the root object (name empty) or of the object value of
  // the member found by that name, in document order.
  std::vector<XStringA> GetMemberNames(const XStringA& name) const;
  bool HasMember(const XStringA& key) const;
  // True and value set when the member's value is an integer; otherwise false
  // and value untouched.
  bool GetInt(const XStringA& key, int& value) const;
  // The member's value as text (ConvertString); "" when absent.
  XStringA GetString(const XStringA& key) const;
  // The member's value as compact JSON when it is an object, else "".
  XStringA GetObjectText(const XStringA& key) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
