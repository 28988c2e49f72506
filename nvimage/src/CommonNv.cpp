/*
 * Keeps the list of pictures meant for the printer's NV area and sends the printer's NV commands.
 * Each entry is measured at its printable raster size, and entries beyond kNvAreaBytes in total
 * are refused. The list is stored as registry values image001 onward, and a CPosImageFacade turns
 * each entry into a download record under a two-character key code. Every printer write goes
 * through WriteGuarded, and an incomplete write, a wrong reply or a missing key code block closes
 * the connection. EndSession, run after a successful save, drops the session's key codes, records
 * and printer confirmation.
 */
#include "nvimage/CommonNv.h"

#include <algorithm>
#include <cctype>

#include "NvUtilPrinter.h"
#include "foundation/Registry.h"
#include "foundation/TraceLog.h"
#include "link/CommonUtil.h"
#include "link/ResultCodes.h"
#include "nvimage/GuardedWrite.h"
#include "nvimage/PosImageFacade.h"
#include "platform/SecureWipe.h"

// Every registry value this service reads or writes lives under this key.
const char* const CCommonNv::kRegistryKey = "Software\\Trovane\\Velmara\\NV";

NvDownloadItem::~NvDownloadItem() {
  // Passes the record's bytes to platform::SecureZero before the vector releases them; an empty
  // record skips the call.
  if (!data.empty()) platform::SecureZero(data.data(), data.size());
}

CCommonNv::~CCommonNv() = default;

void CCommonNv::SetCommonUtil(CCommonUtil* util) {
  // A null util leaves m_printer null. Otherwise m_printer points at the adapter owned by
  // m_utilPrinter, so setting another util replaces the printer.
  m_utilPrinter = util ? std::make_unique<CNvUtilPrinter>(*util) : nullptr;
  m_printer = m_utilPrinter.get();
}

void CCommonNv::SetPrinter(CNvPrinter* printer) {
  // Drops the owned adapter; the given printer is only pointed at, not owned.
  m_utilPrinter.reset();
  m_printer = printer;
}

int CCommonNv::MaxImageWidth() const {
  // Returns 0 without a printer. LoadScaled then reads at full width, and PrepareDownloadItem
  // keeps the picture's own width.
  return m_printer ? m_printer->MaxImageWidth() : 0;
}

ResultCode CCommonNv::WriteGuarded(const std::uint8_t* bytes, int length) {
  if (!m_printer) return ResultNotOpen;
  CNvPrinter& printer = *m_printer;
  GuardedWrite guard;
  guard.write = [&printer](const std::uint8_t* p, int n, int timeoutMs) {
    // A closed connection reports -1 to the guard without calling Write.
    if (!printer.IsOpen()) return -1;
    return printer.Write(p, n, timeoutMs);
  };
  guard.stop = &m_stopRequested;
  const GuardedWrite::End end = guard.Write(bytes, length);
  // Only Taken counts as done. Stalled, stopped and failed writes are logged, and each gives
  // ResultWriteIncomplete.
  if (end == GuardedWrite::End::Taken) return ResultDone;
  TRV_ERROR(kTraceGeneral, "CCommonNv::WriteGuarded", "write incomplete (%s)",
            end == GuardedWrite::End::Stalled   ? "stalled"
            : end == GuardedWrite::End::Stopped ? "stopped"
                                                : "failed");
  return ResultWriteIncomplete;
}

ResultCode CCommonNv::WriteCommand(const std::uint8_t* bytes, int length) {
  if (!m_printer) return ResultNotOpen;
  if (WriteGuarded(bytes, length) != ResultDone) {
    // Closes the connection after any incomplete command, so the connect step of a run opens a new
    // one.
    m_printer->Close();
    return ResultWriteIncomplete;
  }
  return ResultDone;
}

bool CCommonNv::ReadKeyCodeBlock(const std::uint8_t* command, int length, int timeoutMs, std::vector<XStringA>& keys,
                                 bool& more) {
  static const std::uint8_t kHeader[] = {0x37, 0x72};
  static const std::uint8_t kEnd[] = {0x00};
  // Each block holds at most 40 key codes; a longer reply is cut by the
  // connection at the area's size and only the codes that fit are listed.
  std::uint8_t reply[kKeyCodeReplyBytes] = {};
  // n goes to ParseKeyCodeReply as it is; any count below 3 is refused there, negative counts
  // included.
  const int n = m_printer->Transact(command, length, timeoutMs, kHeader, 2, kEnd, 1, reply, kKeyCodeReplyBytes);
  std::vector<XStringA> block;
  if (!ParseKeyCodeReply(reply, n, block, &more)) return false;
  // Codes are appended only from a reply that parsed, so a bad block adds nothing.
  keys.insert(keys.end(), std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
  return true;
}

ResultCode CCommonNv::ReadKeyCodes() {
  if (!m_printer) return ResultNotOpen;
  static const std::uint8_t kRequest[] = {0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x40, 0x4B, 0x43};
  // After a block marked "more follow", an acknowledgement asks for the next.
  static const std::uint8_t kNextBlock[] = {0x06};
  std::vector<XStringA> all;
  bool more = false;
  if (!ReadKeyCodeBlock(kRequest, sizeof kRequest, kKeyCodeTimeoutMs, all, more)) {
    TRV_ERROR(kTraceGeneral, "CCommonNv::ReadKeyCodes", "bad key code reply");
    m_printer->Close();
    // The codes of an earlier read stay in m_keyCodes but are marked Unread.
    m_keyCodeList = KeyCodeList::Unread;
    return ResultWrongReply;
  }
  // A printer that ignores the request for a further block (or answers it
  // with something else) still gave the codes that came: they are listed,
  // and the list is marked as a part, so that no code is chosen against it.
  // The connection is closed as after any missing reply: a block that comes
  // late must not be taken for the answer to the next request.
  KeyCodeList list = KeyCodeList::Whole;
  // block counts the blocks already read. At kMaxKeyCodeBlocks the read stops as Partial even
  // while more is still set, so a printer that always answers "more" cannot keep it going.
  for (int block = 1; more; ++block) {
    if (block >= kMaxKeyCodeBlocks ||
        !ReadKeyCodeBlock(kNextBlock, sizeof kNextBlock, kNextBlockTimeoutMs, all, more)) {
      TRV_ERROR(kTraceGeneral, "CCommonNv::ReadKeyCodes", "key code block %d did not come, the list is incomplete",
                block);
      m_printer->Close();
      list = KeyCodeList::Partial;
      break;
    }
  }
  m_keyCodes = std::move(all);
  m_keyCodeList = list;
  // A Partial list also returns ResultDone; only m_keyCodeList tells it apart.
  return ResultDone;
}

bool CCommonNv::ParseKeyCodeReply(const std::uint8_t* reply, int n, std::vector<XStringA>& keys, bool* more) {
  keys.clear();
  if (more != nullptr) *more = false;
  if (!reply || n < 3 || reply[0] != 0x37 || reply[1] != 0x72 || (reply[2] != 0x40 && reply[2] != 0x41)) {
    return false;
  }
  // Byte 2 is 0x41 when another block follows and 0x40 when none does; any other value refuses the
  // reply above.
  if (more != nullptr) *more = reply[2] == 0x41;
  // Codes are the byte pairs from offset 3 that end before the last byte. With n = 8, the codes
  // are bytes 3-4 and 5-6, and byte 7 is the end. An odd byte just before the end is dropped.
  for (int i = 3; i < n - 2; i += 2) keys.emplace_back(XStringA(reinterpret_cast<const char*>(reply + i), 2));
  return true;
}

ResultCode CCommonNv::WriteInPieces(const std::uint8_t* data, int size,
                                    const std::function<int(const std::uint8_t*, int)>& write) {
  int sent = 0;
  while (sent < size) {
    // Each piece is kPieceBytes long except the last: data of 2.5 pieces goes as two full pieces
    // and a half one. A size of 0 writes nothing and succeeds.
    const int piece = std::min(kPieceBytes, size - sent);
    // A short piece ends the write, and the pieces after it are not sent.
    if (write(data + sent, piece) != piece) return ResultWriteIncomplete;
    sent += piece;
  }
  return ResultDone;
}

ResultCode CCommonNv::SendDownloadItem(const NvDownloadItem& item) {
  if (!m_printer) return ResultNotOpen;
  // Sends the smaller of the recorded size and the bytes held, so an empty record sends nothing
  // and succeeds.
  const int size = std::min(item.size, static_cast<int>(item.data.size()));
  const ResultCode rc = WriteInPieces(item.data.data(), size, [this](const std::uint8_t* p, int n) {
    return WriteGuarded(p, n) == ResultDone ? n : 0;
  });
  if (rc != ResultDone) {
    TRV_ERROR(kTraceGeneral, "CCommonNv::SendDownloadItem", "write incomplete");
    m_printer->Close();
  }
  return rc;
}

ResultCode CCommonNv::DeleteAllImages() {
  static const std::uint8_t kCommand[] = {0x1D, 0x28, 0x4C, 0x05, 0x00, 0x30, 0x41, 0x43, 0x4C, 0x52};
  return WriteCommand(kCommand, sizeof kCommand);
}

ResultCode CCommonNv::DeleteImage(const XStringA& keyCode) {
  // Key codes shorter than two characters are refused before any byte is sent; longer codes use
  // only their first two characters.
  if (keyCode.GetLength() < 2) return ResultKeyCodeTooShort;
  const std::uint8_t command[] = {0x1D,
                                  0x28,
                                  0x4C,
                                  0x04,
                                  0x00,
                                  0x30,
                                  0x42,
                                  static_cast<std::uint8_t>(keyCode[0]),
                                  static_cast<std::uint8_t>(keyCode[1])};
  return WriteCommand(command, sizeof command);
}

ResultCode CCommonNv::PrintImage(const XStringA& keyCode) {
  if (keyCode.GetLength() < 2) return ResultKeyCodeTooShort;
  const std::uint8_t command[] = {0x1D,
                                  0x28,
                                  0x4C,
                                  0x06,
                                  0x00,
                                  0x30,
                                  0x45,
                                  static_cast<std::uint8_t>(keyCode[0]),
                                  static_cast<std::uint8_t>(keyCode[1]),
                                  0x01,
                                  0x01};
  return WriteCommand(command, sizeof command);
}

ResultCode CCommonNv::PrintAllImages() {
  // The single results are not reported: a failed print has closed the
  // connection, and the prints after it fail the same way.
  for (const XStringA& key : m_keyCodes) static_cast<void>(PrintImage(key));
  return ResultDone;
}

std::unique_ptr<NvImageEntry> CCommonNv::CreateImageEntry(int number, const XStringA& path, int brightness) const {
  // Measured as it will be downloaded: scaled to the printable width, so a
  // large picture takes the room of its raster, not of its file.
  CTRVImage picture;
  // A picture that cannot be loaded gives no entry.
  if (!picture.LoadScaled(path.c_str(), MaxImageWidth())) return nullptr;
  // Counts the bytes of the 1-bit raster, eight pixels per byte with rows rounded up: a picture
  // 500 wide and 300 tall takes 63 × 300 = 18900 bytes. The size is capped at kNvAreaBytes + 1,
  // which fits an int and is still refused by AddImageEntry.
  const std::int64_t size = static_cast<std::int64_t>(picture.GetHeight()) * ((picture.GetWidth() + 7) / 8);
  // A picture taller than the command can describe never fits the area.
  return MakeEntry(number, path, brightness,
                   picture.GetHeight() > kMaxRasterRows
                       ? kNvAreaBytes + 1
                       : static_cast<int>(std::min<std::int64_t>(size, kNvAreaBytes + 1)));
}

std::unique_ptr<NvImageEntry> CCommonNv::MakeEntry(int number, const XStringA& path, int brightness, int size) {
  auto entry = std::make_unique<NvImageEntry>();
  // The name is the text after the last backslash or slash, so "pics\\a/logo.bmp" gives
  // "logo.bmp"; a path with neither is its own name.
  const int cut = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
  entry->name = cut >= 0 ? path.Mid(cut + 1) : path;
  entry->path = path;
  entry->number = number;
  entry->brightness = brightness;
  entry->size = size;
  return entry;
}

ResultCode CCommonNv::AddImageEntry(std::unique_ptr<NvImageEntry> entry) {
  if (!entry) return ResultDone;
  // The sum is taken in 64 bits so it cannot overflow. An entry is taken only while the total
  // stays within kNvAreaBytes, and a null entry is ignored and reported as done.
  if (static_cast<std::int64_t>(TotalImageSize()) + entry->size > kNvAreaBytes) return ResultNvAreaTooSmall;
  m_imageEntries.push_back(std::move(entry));
  return ResultDone;
}

void CCommonNv::RemoveImageEntry(int number) {
  auto it = std::find_if(m_imageEntries.begin(), m_imageEntries.end(),
                         [number](const std::unique_ptr<NvImageEntry>& e) { return e->number == number; });
  if (it != m_imageEntries.end()) m_imageEntries.erase(it);
  // Entries are renumbered from 1 whether or not number was found: removing 2 from 1, 2, 3 leaves
  // 1, 2.
  int n = 1;
  for (auto& e : m_imageEntries) e->number = n++;
}

void CCommonNv::RemoveAllImageEntries() {
  m_imageEntries.clear();
}

int CCommonNv::TotalImageSize() const {
  std::int64_t total = 0;
  for (const auto& e : m_imageEntries) total += e->size;
  return static_cast<int>(std::min<std::int64_t>(total, 0x7fffffff));
}

bool CCommonNv::IsNewKeyCode(const XStringA& keyCode) {
  if (keyCode.GetLength() != 2) return false;
  // Requires exactly two characters, each from 0x21 to 0x7E. Spaces, control characters and bytes
  // above 0x7E are refused whether char is signed or not.
  return std::all_of(keyCode.c_str(), keyCode.c_str() + 2, [](char c) { return c > 0x20 && c <= 0x7E; });
}

ResultCode CCommonNv::PrepareDownloadItem(const NvImageEntry& entry, const XStringA& keyCode) {
  // Any unusable key code, not only a short one, reports ResultKeyCodeTooShort.
  if (!IsNewKeyCode(keyCode)) return ResultKeyCodeTooShort;
  auto item = std::make_unique<NvDownloadItem>();
  item->name = entry.name;
  CPosImageFacade facade;
  // A picture that can no longer be loaded gives an empty record.
  if (facade.LoadScaled(entry.path.c_str(), MaxImageWidth())) {
    // Brightness is stored as a percentage and applied as a channel offset: 40 gives 40 * 255 /
    // 100 = 102.
    facade.SetBrightness(entry.brightness * 255 / 100);
    const int maxWidth = MaxImageWidth();
    // The picture is never widened: it keeps its width unless the printer's width is smaller.
    const int target = maxWidth > 0 ? std::min(facade.GetWidth(), maxWidth) : facade.GetWidth();
    facade.CreateNVImage(keyCode.c_str(), target, m_ditheringOverride.value_or(ReadDitheringOption()));
    if (facade.LostEveryDot()) {
      TRV_ERROR(kTraceGeneral, "CCommonNv::PrepareDownloadItem", "%s converts to no dot", entry.path);
      // No record is queued for a picture that converts to no dot.
      return ResultNoDots;
    }
    item->data.assign(facade.GetBytes(), facade.GetBytes() + facade.GetLength());
    item->size = facade.GetLength();
  }
  m_downloadItems.push_back(std::move(item));
  return ResultDone;
}

void CCommonNv::ClearDownloadItems() {
  m_downloadItems.clear();
}

int CCommonNv::ReadDitheringOption() const {
  int value = 0;
  if (!ReadRegDword(kRegistryKey, "DitheringOption", value)) return 0;
  // A missing value gives method 0. A stored 255 gives -1, which means no dithering.
  return value == 255 ? -1 : value;
}

void CCommonNv::SplitStoredEntry(const XStringA& value, XStringA& path, int& brightness) {
  // Values are written as path + ",%03d", so the last comma ends the path;
  // paths that contain commas survive.
  brightness = 0;
  const int comma = value.ReverseFind(',');
  if (comma < 0) {
    path = value;
    return;
  }
  // Reads up to three digits after the last comma, stops at the first non-digit and caps the
  // result at 100. "a,b.png,045" gives path "a,b.png" and brightness 45, and "x.png,999" gives
  // 100. Without a comma, the whole value is the path and brightness is 0.
  path = value.Left(comma);
  for (int i = comma + 1; i < value.GetLength() && i <= comma + 3; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(value[i]))) break;
    brightness = brightness * 10 + (value[i] - '0');
  }
  brightness = std::min(brightness, 100);
}

int CCommonNv::LoadImageList() {
  RemoveAllImageEntries();
  int refused = 0;
  for (int i = 1; i <= kStoredImages; ++i) {
    XStringA name;
    name.Format("image%03d", i);
    XStringA value;
    // Reading stops at the first missing or empty value, so values numbered after a gap are not
    // read.
    if (!ReadRegString(kRegistryKey, name.c_str(), value) || value.IsEmpty()) break;
    XStringA path;
    int brightness = 0;
    SplitStoredEntry(value, path, brightness);
    // Numbers follow the entries actually added, so skipped and refused pictures leave no gap; the
    // number of a refused entry goes to the next picture.
    auto entry = CreateImageEntry(static_cast<int>(m_imageEntries.size()) + 1, path, brightness);
    if (!entry) continue;  // the picture is gone: skipped without a word
    if (AddImageEntry(std::move(entry)) == ResultNvAreaTooSmall) ++refused;
  }
  // The number of pictures refused for lack of room.
  return refused;
}

bool CCommonNv::SaveImageList() {
  RegValueGroup list(kRegistryKey);
  list.Delete("Count");
  // Only the values that are read back go; one numbered beyond them belongs
  // to whatever wrote it and is left alone.
  for (int i = 1; i <= kStoredImages; ++i) {
    XStringA name;
    name.Format("image%03d", i);
    list.Delete(name.c_str());
  }
  int k = 1;
  for (const auto& e : m_imageEntries) {
    XStringA name;
    // Writes the entries under consecutive numbers from 1, in the form SplitStoredEntry reads
    // back.
    name.Format("image%03d", k++);
    XStringA value = e->path;
    value.AppendFormat(",%03d", e->brightness);
    list.SetString(name.c_str(), value);
  }
  list.SetDword("Count", static_cast<std::uint32_t>(m_lastCount));
  if (!list.Write()) {
    TRV_ERROR(kTraceGeneral, "CCommonNv::SaveImageList", "the settings store could not be written");
    // On failure EndSession does not run, so the session state stays.
    return false;
  }
  EndSession();
  return true;
}

void CCommonNv::EndSession() {
  // Clears the printer confirmation, the prepared records and the key codes, and marks the list
  // Unread; each record's bytes go to SecureZero as it is destroyed.
  m_printerConfirmed = false;
  ClearDownloadItems();
  m_keyCodes.clear();
  m_keyCodeList = KeyCodeList::Unread;
}

void CCommonNv::WriteCount() const {
  // Writes Count on its own, outside any value group, and leaves the image values as they are.
  WriteRegDword(kRegistryKey, "Count", static_cast<std::uint32_t>(m_lastCount));
}
