#pragma once
#include <cstdint>

#include "foundation/XString.h"

// Channel ids other than port ids (100 and up) and port dumps (portId + 10000).
enum TraceChannel : int {
  kTraceInvalidPortName = 1,
  kTraceGeneral = 1000,
  kTraceDumpOffset = 10000,
};

// The diagnostic trace: one text file per channel, lines
// "(hh:mm:ss.mmm) Operation(line) :  message" in a "Log" folder beside the
// program; binary dumps of written bytes; a "fatal" file that always gets its
// lines. Process-wide; created on first use, gone when the last channel is
// unregistered. Safe to call from any thread; each line is one
// open-append-close of its file. Never reports an error to its caller.
class CTraceLog {
 public:
  static constexpr int kMaxFileSizeMb = 3;
  static constexpr int kMaxFileAgeHours = 1;

  static void Register(int channel, int level, const XStringA& name, const XStringA& folder = XStringA());
  static void Unregister(int channel);
  static bool IsRegistered(int channel);

  template <class... A>
  static void Info(int channel, const XStringA& op, int line, const char* fmt, const A&... args) {
    if (Wants(channel, 1)) Write(channel, 1, false, op, line, Fmt(fmt, args...));
  }
  template <class... A>
  static void Verbose(int channel, const XStringA& op, int line, const char* fmt, const A&... args) {
    if (Wants(channel, 2)) Write(channel, 2, false, op, line, Fmt(fmt, args...));
  }
  template <class... A>
  static void Error(int channel, const XStringA& op, int line, const char* fmt, const A&... args) {
    if (Wants(channel, 1)) Write(channel, 1, true, op, line, Fmt(fmt, args...));
  }
  template <class... A>
  static void Fatal(const XStringA& op, int line, const char* fmt, const A&... args) {
    WriteFatal(op, line, Fmt(fmt, args...));
  }
  // Appends bytes to the channel's binary file (channel normally portId + 10000).
  static void Dump(int channel, const void* bytes, int length);
  // As Dump, with '*' in place of the bytes at positions first .. first +
  // count - 1 (positions counted from bytes; none when count <= 0). The
  // copy that is masked is wiped afterwards.
  static void DumpMasked(int channel, const void* bytes, int length, int first, int count);

  // The folder the log files go to ("" until the first registration).
  static XStringA Folder();
  // Current file name of a channel ("" before its first line).
  static XStringA FileNameOf(int channel);

 private:
  template <class... A>
  static XStringA Fmt(const char* fmt, const A&... args) {
    XStringA s;
    s.Format(fmt, args...);
    return s;
  }
  static bool Wants(int channel, int minLevel);
  static void Write(int channel, int minLevel, bool error, const XStringA& op, int line, const XStringA& msg);
  static void WriteFatal(const XStringA& op, int line, const XStringA& msg);
};

// Logging statements name the operation and their own source line.
#define TRV_INFO(ch, op, ...) CTraceLog::Info((ch), (op), __LINE__, __VA_ARGS__)
#define TRV_VERBOSE(ch, op, ...) CTraceLog::Verbose((ch), (op), __LINE__, __VA_ARGS__)
#define TRV_ERROR(ch, op, ...) CTraceLog::Error((ch), (op), __LINE__, __VA_ARGS__)
#define TRV_FATAL(op, ...) CTraceLog::Fatal((op), __LINE__, __VA_ARGS__)
