/*
 * Wraps a RapidJSON document for the catalogue reader. Parse first rewrites the text with
 * PrepareText, so that raw control characters and other backslashes inside strings become valid
 * escapes, and then records whether RapidJSON accepted it. Every getter returns empty or false
 * until a parse has succeeded. Getters locate a key with FindMember, which prefers the root's own
 * member and then searches nested objects depth-first. Values are rendered with ConvertString or
 * CompactText.
 */
#include "catalogue/TRVJson.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/TraceLog.h"

// parsed gates every getter, and a later Parse that fails clears it again.
struct CTRVJson::Impl {
  rapidjson::Document document;
  bool parsed = false;
};

namespace {

using Value = rapidjson::Value;

// Members of obj in order, each name compared before its value is searched.
const Value* FindNested(const Value& obj, const char* key) {
  // A member's name is checked before its value is entered, so a match on a member itself comes
  // before anything inside its value.
  for (auto m = obj.MemberBegin(); m != obj.MemberEnd(); ++m) {
    if (std::strcmp(m->name.GetString(), key) == 0) return &m->value;
    if (m->value.IsObject()) {
      if (const Value* found = FindNested(m->value, key)) return found;
    }
  }
  return nullptr;
}

// The object's own member first; then depth-first through object members.
const Value* FindMember(const Value& root, const XStringA& key) {
  // A root that is not an object finds nothing. For {"a":{"b":{"k":1}},"c":{"k":2}} key k yields
  // 1, but {"a":{"k":1},"k":2} yields 2, because the root's own member is taken first.
  if (!root.IsObject()) return nullptr;
  const auto own = root.FindMember(key.c_str());
  if (own != root.MemberEnd()) return &own->value;
  for (auto m = root.MemberBegin(); m != root.MemberEnd(); ++m) {
    if (!m->value.IsObject()) continue;
    if (const Value* found = FindNested(m->value, key.c_str())) return found;
  }
  return nullptr;
}

XStringA CompactText(const Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  return XStringA(buffer.GetString(), static_cast<int>(buffer.GetSize()));
}

// A value as text: null, false and true by name, objects as compact JSON,
// arrays as their elements' texts each followed by "|", numbers in decimal.
XStringA ConvertString(const Value& value) {
  char number[64] = {};
  switch (value.GetType()) {
    case rapidjson::kNullType:
      return "null";
    case rapidjson::kFalseType:
      return "false";
    case rapidjson::kTrueType:
      return "true";
    case rapidjson::kObjectType:
      return CompactText(value);
    case rapidjson::kArrayType: {
      XStringA joined;
      for (const Value& element : value.GetArray()) {
        const XStringA text = ConvertString(element);
        // Empty element texts are skipped, so [1,"",2] gives "1|2|" and [] gives "".
        if (text.IsEmpty()) continue;
        joined += text;
        joined += "|";
      }
      return joined;
    }
    case rapidjson::kStringType:
      return XStringA(value.GetString(), static_cast<int>(value.GetStringLength()));
    case rapidjson::kNumberType:
      // Non-negative values that fit unsigned print with %u and negative values that fit int print
      // with %d. Everything else goes through %f with six decimals, fractions and wider integers
      // included, so 1.5 gives "1.500000".
      if (value.IsUint()) {
        std::snprintf(number, sizeof number, "%u", value.GetUint());
      } else if (value.IsInt()) {
        std::snprintf(number, sizeof number, "%d", value.GetInt());
      } else {
        std::snprintf(number, sizeof number, "%f", value.GetDouble());
      }
      return number;
  }
  TRV_VERBOSE(kTraceGeneral, "CTRVJson::ConvertString", "unknown type");
  return XStringA();
}

bool IsRawControl(char c) {
  return c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\b';
}

char EscapeLetter(char c) {
  switch (c) {
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    case '\f':
      return 'f';
    default:
      // Only '\b' reaches this case, since callers pass only characters that IsRawControl accepts.
      return 'b';
  }
}

}  // namespace

CTRVJson::CTRVJson() : impl_(std::make_unique<Impl>()) {}
CTRVJson::~CTRVJson() = default;

XStringA CTRVJson::PrepareText(const XStringA& text) {
  const std::string_view in = text.View();
  std::string out;
  out.reserve(in.size() + in.size() / 8 + 1);
  if (in.empty()) return XStringA();
  // Inside a string value while the number of quotes seen is odd.
  int quotes = in[0] == '"' ? 1 : 0;
  out += in[0];
  for (std::size_t i = 1; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '"') {
      ++quotes;
      out += c;
      continue;
    }
    if (quotes % 2 == 0) {
      out += c;
      continue;
    }
    // A raw control character inside a string becomes its two-character escape, so a line feed
    // becomes \n, unless a backslash stands just before it.
    if (IsRawControl(c) && in[i - 1] != '\\') {
      out += '\\';
      out += EscapeLetter(c);
      continue;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    // At the end of the text next is '\0', which falls to the literal-backslash case.
    const char next = i + 1 < in.size() ? in[i + 1] : '\0';
    if (next == '"' || next == '\\') {
      // An escaped quote or backslash: both characters go out together and
      // the quote does not end the string.
      out += '\\';
      out += next;
      ++i;
    } else if (next == 'b' || next == 'f' || next == 'n' || next == 'r' || next == 't') {
      out += '\\';
    } else {
      // Any other backslash (\u, \/) stays a literal backslash.
      out += "\\\\";
    }
  }
  XStringA prepared(std::string_view(out.data(), out.size()));
  std::fill(out.begin(), out.end(), '\0');
  return prepared;
}

bool CTRVJson::Parse(const XStringA& text) {
  const XStringA prepared = PrepareText(text);
  // The new document replaces any earlier one. Text that is empty after preparation fails to
  // parse.
  impl_->document.Parse(prepared.c_str());
  impl_->parsed = !impl_->document.HasParseError();
  return impl_->parsed;
}

std::vector<XStringA> CTRVJson::GetMemberNames(const XStringA& name) const {
  std::vector<XStringA> names;
  if (!impl_->parsed) return names;
  const Value* object = name.IsEmpty() ? &impl_->document : FindMember(impl_->document, name);
  if (object == nullptr || !object->IsObject()) return names;
  for (auto m = object->MemberBegin(); m != object->MemberEnd(); ++m) {
    names.emplace_back(m->name.GetString(), static_cast<int>(m->name.GetStringLength()));
  }
  return names;
}

bool CTRVJson::HasMember(const XStringA& key) const {
  return impl_->parsed && FindMember(impl_->document, key) != nullptr;
}

bool CTRVJson::GetInt(const XStringA& key, int& value) const {
  if (!impl_->parsed) return false;
  const Value* found = FindMember(impl_->document, key);
  // IsInt is false for fractions such as 1.0 and for integers outside int range, so value stays
  // untouched.
  if (found == nullptr || !found->IsInt()) return false;
  value = found->GetInt();
  return true;
}

XStringA CTRVJson::GetString(const XStringA& key) const {
  if (!impl_->parsed) return XStringA();
  const Value* found = FindMember(impl_->document, key);
  return found != nullptr ? ConvertString(*found) : XStringA();
}

XStringA CTRVJson::GetObjectText(const XStringA& key) const {
  if (!impl_->parsed) return XStringA();
  const Value* found = FindMember(impl_->document, key);
  // A member that is present but not an object gives "", the same as an absent one.
  return (found != nullptr && found->IsObject()) ? CompactText(*found) : XStringA();
}
