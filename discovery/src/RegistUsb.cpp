/*
 * Collects the USB HID and printer interfaces that pass the shared device filter and can be
 * opened, and answers lookups over them. EnumerateAll walks the interfaces of each class in
 * blocks. Each path that passes CheckUsbDevicePath and opens goes to Record, which keeps it once,
 * in lower case, with its ids, node and a numbered name. A path refused for lack of permission
 * goes to refused_ instead. FindByProductId and FindBySerial join the matching paths.
 */
#include "discovery/RegistUsb.h"

#include "discovery/FindUsbList.h"
#include "foundation/TraceLog.h"

namespace {

// Interface indices are walked in blocks; the walk ends after the first
// block that recorded a device.
constexpr std::size_t kFirstBlockEnd = 128;

// Joins with "|" the paths of the records whose chosen field equals wanted, ignoring case. An
// empty wanted matches nothing and gives empty text.
XStringA JoinMatching(const std::vector<UsbDeviceRecord>& records, const XStringA& wanted,
                      XStringA UsbDeviceRecord::*field) {
  XStringA joined;
  if (wanted.IsEmpty()) return joined;
  for (const UsbDeviceRecord& r : records) {
    if ((r.*field).CompareNoCase(wanted.c_str()) != 0) continue;
    if (!joined.IsEmpty()) joined += "|";
    joined += r.path;
  }
  return joined;
}

}  // namespace

CRegistUsb::CRegistUsb() {
  CFindUsbList::GetInstance()->AddFilterTable();
}

bool CRegistUsb::CheckUsbDevicePath(const XStringA& path) const {
  // Without the filter, every path counts as wanted.
  if (!useFilter_) {
    TRV_INFO(kTraceGeneral, "CRegistUsb::CheckUsbDevicePath", "no filter. return true");
    return true;
  }
  return CFindUsbList::GetInstance()->CheckFilter(path);
}

void CRegistUsb::EnumerateAll() {
  Enumerate(platform::UsbInterfaceClass::Hid);
  Enumerate(platform::UsbInterfaceClass::Printer);
}

void CRegistUsb::Enumerate(platform::UsbInterfaceClass kind) {
  const std::vector<platform::UsbInterface> interfaces = platform::EnumerateUsbInterfaces(kind);
  platform::VisitUsbInterfacesInBlocks(
      interfaces, kFirstBlockEnd,
      [this](const platform::UsbInterface& found) {
        const XStringA path(found.path);
        if (path.IsEmpty() || !CheckUsbDevicePath(path)) return;
        const platform::IoStatus opened = platform::TryOpenUsbNode(found.node);
        if (opened.Ok()) {
          Record(path, found.node);
        } else if (opened.result == platform::IoResult::Denied) {
          TRV_ERROR(kTraceGeneral, "CRegistUsb::Enumerate", "no permission to open %s (%@)", found.node.c_str(), path);
          refused_.push_back(path);
        }
      },
      [this] { return !records_.empty(); });
}

void CRegistUsb::Record(const XStringA& path, const std::string& node) {
  XStringA lower = path;
  lower.MakeLower();
  for (const UsbDeviceRecord& r : records_) {
    // Paths are compared in lower case, so a path that differs only in case is recorded once.
    if (r.path == lower) return;
  }
  UsbDeviceRecord record;
  record.path = lower;
  record.vendorId = UsbPathVendorId(lower);
  record.productId = UsbPathProductId(lower);
  record.serial = UsbPathSerialPart(lower);
  record.node = node;
  // The instance is the number of earlier records with the same product id, plus one: a second
  // device of one model gets 2.
  record.instance = 1;
  for (const UsbDeviceRecord& r : records_) {
    if (r.productId == record.productId) ++record.instance;
  }
  // The name follows the order of recording, not the instance: the third record is "USB03:".
  record.name.Format("USB%02d:", static_cast<int>(records_.size()) + 1);
  records_.push_back(record);
}

std::vector<XStringA> CRegistUsb::GetPaths() const {
  std::vector<XStringA> paths;
  paths.reserve(records_.size());
  for (const UsbDeviceRecord& r : records_) paths.push_back(r.path);
  return paths;
}

XStringA CRegistUsb::FindByProductId(const XStringA& productId) const {
  return JoinMatching(records_, productId, &UsbDeviceRecord::productId);
}

XStringA CRegistUsb::FindBySerial(const XStringA& serial) const {
  return JoinMatching(records_, serial, &UsbDeviceRecord::serial);
}
