#pragma once
#include <QString>

#include "foundation/XString.h"

// The program's narrow texts (file paths, names) are UTF-8 on this system;
// these convert them for the windows and back.
inline QString ToQString(const XStringA& text) {
  return QString::fromUtf8(text.c_str(), text.GetLength());
}
inline XStringA ToXString(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return XStringA(bytes.constData(), static_cast<int>(bytes.size()));
}
