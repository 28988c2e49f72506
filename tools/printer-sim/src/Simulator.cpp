// The simulator's public API: start and stop the transports, set the faults
// and the printer's identity, and read the records.
#include "printersim/Simulator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ModelTable.h"
#include "SimulatorImpl.h"

namespace printersim {

// firmwareGiven records explicit firmware so SetModel replaces only firmware taken from model
// defaults. The factory state is built first and a state file is laid over it; a missing file
// leaves the factory state silently, and an invalid one leaves it unchanged with a message. A
// failed fopen leaves the file pointer null.
Simulator::Impl::Impl(Options o) : options(std::move(o)) {
  firmwareGiven = !options.firmware.empty();
  ModelDefaults d = DefaultsForModel(options.model);
  engine.model = options.model;
  engine.firmware = firmwareGiven ? options.firmware : d.firmware;
  engine.maker = options.maker;
  engine.state = PrinterState::Factory(d.switch7, d.bluetoothName);
  faults = options.faults;
  if (!options.stateFile.empty()) {
    std::ifstream in(options.stateFile, std::ios::binary);
    if (in) {
      std::stringstream ss;
      ss << in.rdbuf();
      if (!engine.state.FromJson(ss.str()))
        std::fprintf(stderr, "printer-sim: state file %s is not valid; factory state used\n",
                     options.stateFile.c_str());
    }
  }
  if (!options.captureFile.empty()) captureFile = std::fopen(options.captureFile.c_str(), "wb");
  if (!options.commandLogFile.empty()) logFile = std::fopen(options.commandLogFile.c_str(), "w");
}

Simulator::Impl::~Impl() {
  if (captureFile) std::fclose(captureFile);
  if (logFile) std::fclose(logFile);
}

Simulator::Simulator(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// Stop joins the serving thread before impl_ is destroyed, since that thread works on impl_.
Simulator::~Simulator() {
  Stop();
}

// A second call reuses the open pty; "" means opening failed. Wake makes the serving thread
// rebuild its poll set with the new link.
std::string Simulator::StartPty() {
  std::lock_guard<std::mutex> lock(impl_->io);
  if (impl_->ptyLink.fd < 0 && !impl_->OpenPty()) return "";
  impl_->EnsureThread();
  impl_->Wake();
  return impl_->ptyPath;
}

// When already listening, the existing port is returned and port and addr are ignored; -1 when
// listening fails.
int Simulator::StartTcp(int port, const std::string& addr) {
  std::lock_guard<std::mutex> lock(impl_->io);
  if (impl_->listenFd >= 0) return impl_->tcpPort;
  if (impl_->Listen(port, addr) < 0) return -1;
  impl_->EnsureThread();
  impl_->Wake();
  return impl_->tcpPort;
}

// stop is set and the thread joined without io, because Serve takes io on every pass; the
// descriptors are closed under io afterwards. A second call finds running false and only repeats
// the closes.
void Simulator::Stop() {
  Impl& d = *impl_;
  if (d.running) {
    d.stop = true;
    d.Wake();
    d.thread.join();
    d.running = false;
  }
  std::lock_guard<std::mutex> lock(d.io);
  d.ClosePty();
  d.CloseTcp();
  CloseFd(d.wake[0]);
  CloseFd(d.wake[1]);
  d.RemoveComLink();
  d.ptyPath.clear();
}

// Every TCP link is closed and removed, and the generation bump makes a poll already in progress
// discard its results. The pty path is returned only when the pty was open, otherwise "".
std::string Simulator::DropLink() {
  Impl& d = *impl_;
  std::lock_guard<std::mutex> lock(d.io);
  for (Link& l : d.tcpLinks) {
    CloseFd(l.fd);
    l.closed = true;
  }
  d.tcpLinks.clear();
  ++d.generation;
  std::string path;
  if (d.ptyLink.fd >= 0) {
    d.DropLinkLocked(d.ptyLink);
    path = d.ptyPath;
  }
  d.Wake();
  return path;
}

// Takes m rather than io; the faultEpoch bump lets the serving loop read stalled links again.
void Simulator::SetFaults(const Faults& faults) {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->faults = faults;
  ++impl_->faultEpoch;
}

void Simulator::SetModel(const std::string& model) {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->engine.model = model;
  if (!impl_->firmwareGiven) impl_->engine.firmware = DefaultsForModel(model).firmware;
}

void Simulator::SetFirmware(const std::string& firmware) {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->firmwareGiven = true;
  impl_->engine.firmware = firmware;
}

void Simulator::SetMaker(const std::string& maker) {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->engine.maker = maker;
}

std::vector<std::string> Simulator::CommandLog() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->log;
}

void Simulator::ClearCommandLog() {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->log.clear();
}

std::vector<std::uint8_t> Simulator::Captured() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->captured;
}

std::vector<std::uint8_t> Simulator::Received() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->received;
}

void Simulator::ClearReceived() {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->received.clear();
  impl_->captured.clear();
  impl_->fed = 0;
}

// Writing to path.tmp and renaming it means path holds either the old or the new file whole.
// StateJson takes m itself, so the file is written without the lock.
bool Simulator::SaveState(const std::string& path) const {
  std::string text = StateJson();
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    if (!out.flush()) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

bool Simulator::LoadState(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  std::lock_guard<std::mutex> lock(impl_->m);
  // The file is read before m is taken; a document FromJson rejects leaves the state unchanged.
  return impl_->engine.state.FromJson(ss.str());
}

std::string Simulator::PtyPath() const {
  std::lock_guard<std::mutex> lock(impl_->io);
  return impl_->ptyPath;
}

int Simulator::TcpPort() const {
  std::lock_guard<std::mutex> lock(impl_->io);
  return impl_->tcpPort;
}

std::string Simulator::StateJson() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->engine.state.ToJson();
}

std::vector<std::string> Simulator::NvKeyCodes() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  std::vector<std::string> keys;
  for (const NvImage& img : impl_->engine.state.images)
    keys.push_back(std::string{static_cast<char>(img.kc1), static_cast<char>(img.kc2)});
  return keys;
}

bool Simulator::WritePbm(const std::string& dir) const {
  std::lock_guard<std::mutex> lock(impl_->m);
  bool ok = true;
  // The call comes before && ok so every image is written even after one fails.
  for (const NvImage& img : impl_->engine.state.images) ok = WritePbmFile(dir + "/" + PbmName(img), img) && ok;
  return ok;
}

bool Simulator::WaitForCommand(const std::string& text, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(impl_->m);
  // The predicate is checked before waiting and after each notification; it searches the whole
  // log, so lines logged before this call also satisfy it.
  return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return std::any_of(impl_->log.begin(), impl_->log.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  });
}

bool Simulator::WaitForReceived(std::size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(impl_->m);
  // fed counts from the last ClearReceived, which resets it to 0.
  return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return impl_->fed >= count; });
}

std::uint64_t Simulator::ReplyCount() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->replies;
}

// Pending clients are accepted first so freshly connected ones also get the bytes; the result
// counts links that took every byte.
int Simulator::SendUnsolicited(const std::vector<std::uint8_t>& bytes) {
  Impl& d = *impl_;
  std::lock_guard<std::mutex> lock(d.io);
  d.AcceptPending();
  d.Wake();
  int written = 0;
  if (d.ptyLink.fd >= 0 && d.WriteAll(d.ptyLink, bytes.data(), bytes.size())) ++written;
  for (Link& l : d.tcpLinks)
    if (l.fd >= 0 && d.WriteAll(l, bytes.data(), bytes.size())) ++written;
  return written;
}

std::vector<std::uint8_t> Simulator::GatewayPacket(std::uint8_t device, const std::vector<std::uint8_t>& payload) {
  // The gateway reads the first payload byte of a device-0 packet as its
  // command byte and does not count it in the length.
  size_t counted = payload.size() - (device == 0 && !payload.empty() ? 1 : 0);
  // Sized once and filled in place: GCC 12 warns falsely (-Warray-bounds)
  // on inserting into a vector built from a list in a release build.
  std::vector<std::uint8_t> packet(6 + payload.size());
  packet[0] = 0x54;
  packet[1] = 0x52;
  packet[2] = 0x56;
  packet[3] = device;
  // Big-endian 16-bit length: device 0 with payload {10, AA, BB} gives counted 2 and bytes 00 02;
  // device 1 with the same payload gives 00 03. A count above 65535 loses its high bits.
  packet[4] = static_cast<std::uint8_t>((counted >> 8) & 0xFF);
  packet[5] = static_cast<std::uint8_t>(counted & 0xFF);
  std::copy(payload.begin(), payload.end(), packet.begin() + 6);
  return packet;
}

std::size_t Simulator::ReceivedCount() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->fed;
}

std::uint64_t Simulator::NullProbeCount() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->nullProbes;
}

std::int64_t Simulator::LastReplySteadyNs() const {
  std::lock_guard<std::mutex> lock(impl_->m);
  return impl_->lastReplyNs;
}

}  // namespace printersim
