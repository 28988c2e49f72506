#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/FormatArg.h"
#include "foundation/XString.h"
#include "platform/SecureWipe.h"

namespace {

// Runs one printf conversion (conv_text holds "%", flags, width, precision and
// length modifiers, and the conversion letter) on a value of type T.
template <class T>
void Printf(std::string& out, const std::string& conv_text, T value) {
  char small[128];
  int n = std::snprintf(small, sizeof small, conv_text.c_str(), value);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof small) {
    out.append(small, static_cast<std::size_t>(n));
    platform::SecureZero(small, sizeof small);
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), conv_text.c_str(), value);
  out.append(big.data(), static_cast<std::size_t>(n));
  platform::SecureZero(big.data(), big.size());
}

// The flags/width/precision of the collected conversion, with every length
// modifier dropped, so that the value can be passed with a known type.
std::string Stem(const std::string& conv_text) {
  std::string s;
  for (char c : conv_text)
    if (!std::strchr("hlLqjzt", c)) s += c;
  return s;
}

std::int64_t AsSigned(const FormatArg& a) {
  switch (a.kind) {
    case FormatArg::Kind::Signed:
      return a.i;
    case FormatArg::Kind::Unsigned:
      return static_cast<std::int64_t>(a.u);
    case FormatArg::Kind::Double:
      return static_cast<std::int64_t>(a.d);
    default:
      return 0;
  }
}

bool IsNumber(const FormatArg& a) {
  return a.kind == FormatArg::Kind::Signed || a.kind == FormatArg::Kind::Unsigned || a.kind == FormatArg::Kind::Double;
}

void AppendText(std::string& out, const FormatArg& a, const std::string& conv_text, bool plain) {
  const char* text = nullptr;
  switch (a.kind) {
    case FormatArg::Kind::Text:
      text = a.s;
      break;
    case FormatArg::Kind::StringA:
      text = a.a->c_str();
      break;
    case FormatArg::Kind::StringW:
      text = a.w->Narrow().c_str();
      break;
    default:
      break;
  }
  if (text == nullptr) return;  // a null text inserts nothing
  if (plain)
    out += text;
  else
    Printf(out, Stem(conv_text), text);
}

}  // namespace

std::string FormatText(const char* format, const FormatArg* args, std::size_t count) {
  std::string out;
  if (format == nullptr) return out;
  std::size_t next = 0;
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    if (p[1] == '%') {
      out += '%';
      p += 2;
      continue;
    }
    // Collect flags, width, precision and modifiers up to the conversion letter.
    std::string conv_text = "%";
    ++p;
    while (*p != '\0' && !std::strchr("cCsSdiuoxXfFgGeEp@", *p)) conv_text += *p++;
    if (*p == '\0') break;
    char conv = *p++;
    conv_text += conv;
    if (next >= count) continue;  // missing argument: insert nothing
    const FormatArg& a = args[next++];
    switch (conv) {
      case '@':
        AppendText(out, a, conv_text, true);
        break;
      case 's':
      case 'S':
        if (IsNumber(a))
          out += std::to_string(AsSigned(a));
        else
          AppendText(out, a, conv_text, false);
        break;
      case 'c':
      case 'C':
        if (IsNumber(a))
          Printf(out, Stem(conv_text.substr(0, conv_text.size() - 1)) + "c", static_cast<int>(AsSigned(a)));
        break;
      case 'd':
      case 'i':
        if (IsNumber(a))
          Printf(out, Stem(conv_text.substr(0, conv_text.size() - 1)) + "lld", static_cast<long long>(AsSigned(a)));
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        if (!IsNumber(a)) break;
        // Without a length modifier a value is printed at 32 bits, as printf
        // would for an int argument: -1 with "%x" gives ffffffff.
        unsigned long long v = static_cast<unsigned long long>(AsSigned(a));
        if (a.kind == FormatArg::Kind::Unsigned) v = a.u;
        bool wide = conv_text.find('l') != std::string::npos || conv_text.find('j') != std::string::npos ||
                    conv_text.find('z') != std::string::npos || conv_text.find('q') != std::string::npos;
        if (!wide) v &= 0xFFFFFFFFull;
        Printf(out, Stem(conv_text.substr(0, conv_text.size() - 1)) + "ll" + conv, v);
        break;
      }
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'e':
      case 'E': {
        if (!IsNumber(a)) break;
        double v = a.kind == FormatArg::Kind::Double ? a.d : static_cast<double>(AsSigned(a));
        Printf(out, Stem(conv_text), v);
        break;
      }
      case 'p':
        if (a.kind == FormatArg::Kind::Pointer) Printf(out, "%p", a.p);
        break;
    }
  }
  return out;
}
