#pragma once
#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ScopedEnv.h"

extern char** environ;

// Points this process's client library (on the calling thread) at server
// for its own life; then the library looks up the server it named before.
class CupsClientServer {
 public:
  explicit CupsClientServer(const std::string& server) {
    env_.emplace("CUPS_SERVER", server);
    cupsSetServer(nullptr);  // forget the server the library looked up before
  }
  ~CupsClientServer() {
    env_.reset();
    cupsSetServer(nullptr);
  }
  CupsClientServer(const CupsClientServer&) = delete;
  CupsClientServer& operator=(const CupsClientServer&) = delete;

 private:
  std::optional<ScopedEnv> env_;
};

// A print server of the test's own: cupsd with its own configuration, spool,
// log and run folders in a private temp folder, listening on a free loopback
// port, with a "serial" backend that copies each job to the device its URI
// names (the distribution ships none). The test reaches it through the
// client library (CUPS_SERVER), creates its queues through the API, and the
// server and its folder go when the object does. Only the process it started
// is ever signalled.
class PrivateCupsd {
 public:
  static constexpr int kStartTimeoutMs = 15000;
  static constexpr int kStopTimeoutMs = 5000;

  PrivateCupsd() = default;
  ~PrivateCupsd() { Stop(); }
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  // The server program, or "" when it is not installed.
  static std::string Program() {
    for (const char* p : {"/usr/sbin/cupsd", "/usr/local/sbin/cupsd"})
      if (::access(p, X_OK) == 0) return p;
    return std::string();
  }

  // Starts the server; "" when it answers, otherwise what went wrong.
  std::string Start() {
    std::string why;
    // The free port is found by binding and letting go; if another process
    // takes it meanwhile, the server does not come up and is tried anew.
    for (int attempt = 0; attempt < 3; ++attempt) {
      why = StartOnce();
      if (why.empty()) return why;
      Stop();
    }
    return why;
  }

  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      if (!WaitExit(kStopTimeoutMs)) {
        ::kill(pid_, SIGKILL);
        WaitExit(kStopTimeoutMs);
      }
      pid_ = -1;
    }
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
      dir_.clear();
    }
    client_.reset();
  }

  int Port() const { return port_; }
  const std::filesystem::path& Dir() const { return dir_; }
  std::string ErrorLog() const {
    std::ifstream in(dir_ / "log" / "error_log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Points this process's client library (on the calling thread) at the
  // server until it stops.
  void UseFromThisProcess() { client_.emplace("127.0.0.1:" + std::to_string(port_)); }

  // Creates (or changes) a queue without a driver that sends jobs to uri.
  bool AddQueue(const std::string& name, const std::string& uri, const std::string& policy = "default") {
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
    AddPrinterUri(request, name);
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-op-policy", nullptr, policy.c_str());
    ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
    ippAddInteger(request, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
    return Admin(request);
  }

  bool PauseQueue(const std::string& name, const std::string& message) {
    ipp_t* request = ippNewRequest(IPP_OP_PAUSE_PRINTER);
    AddPrinterUri(request, name);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_TEXT, "printer-state-message", nullptr, message.c_str());
    return Admin(request);
  }

  // The queue's printer-state (IPP_PSTATE_*), 0 when it cannot be read.
  int QueueState(const std::string& name, std::string* message = nullptr) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    AddPrinterUri(request, name);
    ipp_t* reply = Send(request, "/");
    int state = 0;
    if (ipp_attribute_t* a = ippFindAttribute(reply, "printer-state", IPP_TAG_ENUM)) state = ippGetInteger(a, 0);
    if (message != nullptr) {
      ipp_attribute_t* a = ippFindAttribute(reply, "printer-state-message", IPP_TAG_TEXT);
      const char* s = a != nullptr ? ippGetString(a, 0, nullptr) : nullptr;
      *message = s != nullptr ? s : "";
    }
    ippDelete(reply);
    return state;
  }

  // Sends bytes as a raw job; its id, 0 on failure.
  int SubmitJob(const std::string& queue, const std::string& bytes) {
    const std::filesystem::path file = dir_ / ("job-" + std::to_string(++jobFiles_) + ".bin");
    std::ofstream(file, std::ios::binary) << bytes;
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    AddPrinterUri(request, queue);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_RAW);
    http_t* http = Connect();
    ipp_t* reply = http ? cupsDoFileRequest(http, request, ("/printers/" + queue).c_str(), file.c_str()) : nullptr;
    if (http == nullptr) ippDelete(request);
    int id = 0;
    if (ipp_attribute_t* a = ippFindAttribute(reply, "job-id", IPP_TAG_INTEGER)) id = ippGetInteger(a, 0);
    ippDelete(reply);
    if (http) httpClose(http);
    return id;
  }

  // The job's job-state (IPP_JSTATE_*), 0 when it cannot be read.
  int JobState(int id) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ipp_t* reply = Send(request, "/");
    int state = 0;
    if (ipp_attribute_t* a = ippFindAttribute(reply, "job-state", IPP_TAG_ENUM)) state = ippGetInteger(a, 0);
    ippDelete(reply);
    return state;
  }

  // A loopback port nothing listens on (at the moment of the call).
  static int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    ::close(s);
    return port;
  }

 private:
  std::string StartOnce() {
    const std::string program = Program();
    if (program.empty()) return "cupsd is not installed";
    std::string cupsExec;
    for (const char* p : {"/usr/lib/cups/daemon/cups-exec", "/usr/libexec/cups/daemon/cups-exec"})
      if (::access(p, X_OK) == 0) cupsExec = p;
    if (cupsExec.empty()) return "cups-exec of the server is not installed";

    namespace fs = std::filesystem;
    dir_ = fs::temp_directory_path() / ("velmara-cupsd-" + std::to_string(::getpid()) + "-" + std::to_string(++count_));
    fs::remove_all(dir_);
    for (const char* sub : {"etc", "lib/backend", "lib/filter", "lib/daemon", "spool/tmp", "run", "cache", "log"})
      fs::create_directories(dir_ / sub);
    // The server refuses programs and settings in folders others may write.
    ::chmod(dir_.c_str(), 0755);
    for (const char* sub : {"etc", "lib", "lib/backend", "lib/filter", "lib/daemon", "spool", "run", "cache", "log"})
      ::chmod((dir_ / sub).c_str(), 0755);
    fs::create_symlink(cupsExec, dir_ / "lib/daemon/cups-exec");

    // The backend copies the job to the device path of its URI
    // (serial:/dev/...?options). Owned by root and not readable by others,
    // the server runs it as root, so it may write to the test's terminals.
    for (const char* scheme : {"serial", "parallel"}) {
      const fs::path backend = dir_ / "lib/backend" / scheme;
      std::ofstream(backend) << "#!/bin/sh\n"
                                "if [ $# -eq 0 ]; then exit 0; fi\n"
                                "dev=\"${DEVICE_URI#*:}\"\n"
                                "dev=\"${dev%%\\?*}\"\n"
                                "if [ $# -ge 6 ]; then cat \"$6\" > \"$dev\"; else cat > \"$dev\"; fi\n";
      ::chmod(backend.c_str(), 0700);
    }

    port_ = FreePort();
    if (port_ == 0) return "no free loopback port";
    // A server started as root drops to the printing user for its helpers;
    // started by anyone else it stays that user.
    std::string user = "lp", group = "lp";
    if (::geteuid() != 0) {
      const passwd* pw = ::getpwuid(::geteuid());
      const struct group* gr = ::getgrgid(::getegid());
      user = pw ? pw->pw_name : "nobody";
      group = gr ? gr->gr_name : "nogroup";
    }
    const std::string d = dir_.string();
    std::ofstream(dir_ / "etc/cups-files.conf")
        << "User " << user << "\nGroup " << group << "\nSystemGroup root\n"
        << "ServerRoot " << d << "/etc\nServerBin " << d << "/lib\nRequestRoot " << d << "/spool\n"
        << "TempDir " << d << "/spool/tmp\nStateDir " << d << "/run\nCacheDir " << d << "/cache\n"
        << "AccessLog " << d << "/log/access_log\nErrorLog " << d << "/log/error_log\nPageLog " << d
        << "/log/page_log\nPrintcap " << d << "/run/printcap\nFileDevice No\n";
    // Everyone on the loopback may do everything, except on queues given
    // the "locked" policy, which may not be paused or resumed.
    std::ofstream(dir_ / "etc/cupsd.conf") << "Listen 127.0.0.1:" << port_ << "\n"
                                           << "LogLevel debug\nBrowsing No\nWebInterface No\nDefaultShared No\n"
                                              "DefaultAuthType None\n"
                                              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                              "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                              "  </Limit>\n</Policy>\n"
                                              "<Policy locked>\n  <Limit Pause-Printer Resume-Printer>\n"
                                              "    AuthType Basic\n    Require user velmara-nobody\n"
                                              "    Order deny,allow\n  </Limit>\n"
                                              "  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";

    const std::string out = d + "/log/stdout";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string conf = d + "/etc/cupsd.conf", files = d + "/etc/cups-files.conf";
    std::vector<std::string> args = {program, "-f", "-c", conf, "-s", files};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      pid_ = -1;
      return "cannot start cupsd: " + std::string(std::strerror(rc));
    }

    // Ready once it answers a request; gone early means it refused to start.
    UseFromThisProcess();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return "cupsd ended at start:\n" + ErrorLog();
      }
      if (http_t* http = Connect()) {
        httpClose(http);
        return std::string();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "cupsd did not answer within the start time:\n" + ErrorLog();
  }

  bool WaitExit(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || (r < 0 && errno == ECHILD)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  http_t* Connect() const {
    return httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 2000, nullptr);
  }

  static void AddPrinterUri(ipp_t* request, const std::string& name) {
    const std::string uri = "ipp://localhost/printers/" + name;
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  }

  ipp_t* Send(ipp_t* request, const char* resource) {
    http_t* http = Connect();
    if (http == nullptr) {
      ippDelete(request);
      return nullptr;
    }
    ipp_t* reply = cupsDoRequest(http, request, resource);
    httpClose(http);
    return reply;
  }

  bool Admin(ipp_t* request) {
    ipp_t* reply = Send(request, "/admin/");
    const bool ok = reply != nullptr && static_cast<int>(ippGetStatusCode(reply)) < 0x0100;
    ippDelete(reply);
    return ok;
  }

  static inline int count_ = 0;
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::optional<CupsClientServer> client_;
  int jobFiles_ = 0;
};
