#pragma once
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One printer queue of the system's print server.
struct PrintQueue {
  std::string name;
  std::string deviceUri;        // where the server sends the queue's jobs
  bool stopped = false;         // paused: the server sends the queue no job
  bool holdingNewJobs = false;  // new jobs wait until the administrator releases them
  std::string stateMessage;     // the reason the administrator or the server gave
};

// What a spooler operation came to.
enum class SpoolerResult {
  Done,
  NoServer,         // no print server answers (none installed or running)
  NoClientLibrary,  // the print server's client library is not installed or cannot be loaded
  NotAllowed,       // the server refused: this user may not change queues
  NotFound,         // the server has no queue of that name
  Failed,           // any other failure; ErrorText tells
};

// A connection to the system's print server, through its client library (the
// server and encryption the system's client settings name). The library is
// loaded by the first Connect of the process, not with the program; where it
// cannot be loaded, every call answers NoClientLibrary and ErrorText says why. Jobs are never
// touched: pausing a queue keeps every job queued, and a job that was being
// sent at that moment is sent again in full after the queue is resumed.
//
// Every call is bounded: connecting waits at most kConnectTimeoutMs, each
// request at most kRequestTimeoutMs. The connection never asks for a
// password; a server that wants one answers NotAllowed. One object is used
// by one thread at a time.
class Spooler {
 public:
  static constexpr int kConnectTimeoutMs = 3000;
  static constexpr int kRequestTimeoutMs = 5000;

  Spooler();
  ~Spooler();
  Spooler(const Spooler&) = delete;
  Spooler& operator=(const Spooler&) = delete;

  // Connects (once; later calls reuse the connection). NoServer when nothing
  // answers, NoClientLibrary when the client library cannot be loaded.
  SpoolerResult Connect();
  // Every printer queue of the server (classes of printers are not queues of
  // a device and are left out).
  SpoolerResult ListQueues(std::vector<PrintQueue>& queues);
  // Stops the server sending jobs to the queue; message becomes the queue's
  // state message. Jobs keep queuing.
  SpoolerResult PauseQueue(const std::string& name, const std::string& message);
  // Lets the server send the queue's jobs again.
  SpoolerResult ResumeQueue(const std::string& name);
  // The server's or the library's text for the last failure ("" after success).
  const std::string& ErrorText() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// True when a queue with this device URI sends its jobs to the device node at
// devicePath: a URI whose path (serial:/dev/ttyS2?baud=9600,
// parallel:/dev/lp0, file:///dev/usb/lp0, ...) leads to the same device node,
// symbolic links followed; or, for a USB printer node, a usb:// URI whose
// maker, model and (when given) serial number are those the device reports.
// Reads the file system only; never blocks longer than it does.
bool DeviceUriNamesDevice(const std::string& deviceUri, const std::string& devicePath);

}  // namespace platform
