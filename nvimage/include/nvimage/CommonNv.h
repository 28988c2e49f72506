#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/XString.h"
#include "link/ResultCodes.h"
#include "nvimage/NvPrinter.h"

class CCommonUtil;

// One picture of the user's download list.
struct NvImageEntry {
  // 1 for the first entry, renumbered after removals; a full int, so that
  // rows past 255 keep their own number.
  int number = 0;
  int size = 0;        // estimated raster bytes (height x whole bytes of the printable width)
  XStringA name;       // file name part of path
  XStringA path;       // complete path of the picture file
  int brightness = 0;  // slider position 0..100
};

// One prepared define-NV-graphics command. The bytes are wiped when it goes.
struct NvDownloadItem {
  NvDownloadItem() = default;
  ~NvDownloadItem();
  NvDownloadItem(const NvDownloadItem&) = delete;
  NvDownloadItem& operator=(const NvDownloadItem&) = delete;

  XStringA name;
  std::vector<std::uint8_t> data;
  int size = 0;
};

// Keeper of the printer's NV graphics memory: the user's picture list and
// its registry copy, the prepared download records, and the NV graphics
// commands. All traffic goes through the printer lent with SetCommonUtil
// (the main program's identification service) or SetPrinter before any
// printer operation. Not locked: the printer operations run on one worker at a time
// while the window that started it waits, the list operations on the
// interface thread; only m_stopRequested is touched by both at once.
// Printer operations return the shared result codes (0 done, 109, 300,
// 401, 402; 101 when no connection has been lent).
class CCommonNv {
 public:
  static constexpr int kNvAreaBytes = 262144;
  static constexpr int kPieceBytes = 4096;
  static constexpr int kKeyCodeReplyBytes = 84;  // header 2, status 1, 40 codes, terminator
  static constexpr int kKeyCodeTimeoutMs = 5000;
  // A further block of the list, asked for after one marked "more follow",
  // comes at once or not at all: some printers ignore the request.
  static constexpr int kNextBlockTimeoutMs = 1000;
  // A printer holds at most 95 x 95 key codes of printable characters: 226
  // blocks of 40. A printer that goes on announcing more is not believed.
  static constexpr int kMaxKeyCodeBlocks = 240;
  static constexpr int kStoredImages = 254;  // image001 .. image254 are read back
  static const char* const kRegistryKey;     // the program's key with the sub-key "\NV"

  CCommonNv() = default;
  virtual ~CCommonNv();
  CCommonNv(const CCommonNv&) = delete;
  CCommonNv& operator=(const CCommonNv&) = delete;

  void SetCommonUtil(CCommonUtil* util);
  // Lends a printer of another kind (null: none); it outlives its use here.
  void SetPrinter(CNvPrinter* printer);
  CNvPrinter* Printer() const { return m_printer; }
  int MaxImageWidth() const;

  // Printer commands. The writes give up when the printer takes nothing for
  // GuardedWrite::kStallMs, or within a quarter second of m_stopRequested.
  //
  // ReadKeyCodes reads every block of the list: after a block marked "more
  // follow" it asks for the next one (06), waiting kNextBlockTimeoutMs for
  // it, until the last. 0 when the first block came: m_keyCodes then holds
  // the codes of every block that came, and m_keyCodeList says whether that
  // is the whole list (Partial when a further block did not come; the
  // connection is then closed, as after any missing reply). 109 when
  // the first did not: m_keyCodes stays as it was but m_keyCodeList becomes
  // Unread, because the list no longer says what the printer holds.
  [[nodiscard]] ResultCode ReadKeyCodes();
  [[nodiscard]] ResultCode SendDownloadItem(const NvDownloadItem& item);
  [[nodiscard]] ResultCode DeleteAllImages();
  [[nodiscard]] ResultCode DeleteImage(const XStringA& keyCode);
  [[nodiscard]] ResultCode PrintImage(const XStringA& keyCode);
  // Prints every key code of m_keyCodes in order; always ResultDone.
  ResultCode PrintAllImages();

  // Picture list. A program with pictures of its own kind replaces
  // CreateImageEntry (null when the picture does not load) and
  // PrepareDownloadItem.
  virtual std::unique_ptr<NvImageEntry> CreateImageEntry(int number, const XStringA& path, int brightness) const;
  // 0, or 401 when the entry would take the list above the NV area (the
  // entry is then dropped).
  [[nodiscard]] ResultCode AddImageEntry(std::unique_ptr<NvImageEntry> entry);
  void RemoveImageEntry(int number);
  void RemoveAllImageEntries();
  int TotalImageSize() const;
  // Converts the entry's picture and appends its record (an empty one when
  // the picture can no longer be loaded). 402 when the key code is not two
  // signs (IsNewKeyCode), 403 when the picture has dark parts but converts
  // to no dot; no record is appended then.
  [[nodiscard]] virtual ResultCode PrepareDownloadItem(const NvImageEntry& entry, const XStringA& keyCode);
  void ClearDownloadItems();
  // The stored dithering method, 0 when absent, -1 for "none" (255).
  int ReadDitheringOption() const;

  // Registry copy of the list. LoadImageList returns how many stored
  // pictures were refused with 401 (the window shows a message for each).
  int LoadImageList();
  // Replaces the stored list and "Count" (m_lastCount) in one write, then
  // lets go of what the manager window's session held (EndSession). False
  // when the store could not be written (busy past its wait, read-only,
  // full): the stored list is then the previous one, whole, and nothing here
  // has changed. Blocks for the store's wait at most.
  [[nodiscard]] bool SaveImageList();
  // What the manager window's close leaves: the printer no longer counts as
  // confirmed, no download records, no key codes.
  void EndSession();
  // Stores m_lastCount as "Count" (after a successful download). A failure
  // is not reported: the list's save at the window's close writes it again.
  void WriteCount() const;

  // Writes data through write in pieces of at most kPieceBytes, each of which
  // must be taken whole. 0, or 300 at the first shortfall.
  [[nodiscard]] static ResultCode WriteInPieces(const std::uint8_t* data, int size,
                                                const std::function<int(const std::uint8_t*, int)>& write);
  // Key codes of a key-code list reply of n bytes (header 37 72, status 40
  // or 41, two bytes a code, one terminator). False for any other reply.
  // more (when not null) tells whether the status said more blocks follow.
  [[nodiscard]] static bool ParseKeyCodeReply(const std::uint8_t* reply, int n, std::vector<XStringA>& keys,
                                              bool* more = nullptr);
  // True for a key code that may be given to a new picture: two printable
  // characters other than the space (letters, digits or signs).
  static bool IsNewKeyCode(const XStringA& keyCode);
  // Rows the raster command can describe; a taller picture never fits.
  static constexpr int kMaxRasterRows = 65535;
  // Path and brightness of a stored list value "path,NNN".
  static void SplitStoredEntry(const XStringA& value, XStringA& path, int& brightness);

  int m_lastCount = 0;
  bool m_printerConfirmed = false;
  std::vector<std::unique_ptr<NvDownloadItem>> m_downloadItems;
  std::vector<std::unique_ptr<NvImageEntry>> m_imageEntries;
  std::vector<XStringA> m_keyCodes;
  // How much of the printer's list m_keyCodes is. Automatic key codes are
  // chosen only against the whole list: against less, a download could
  // replace a picture nobody meant to replace.
  enum class KeyCodeList {
    Unread,   // no read since the list was emptied, or the last read failed: no code is known
    Partial,  // the printer announced more blocks than came: some of its codes
    Whole,    // every code the printer holds
  };
  KeyCodeList m_keyCodeList = KeyCodeList::Unread;
  // When set, the dithering method of the pictures prepared from now on (-1:
  // none) in place of the stored "DitheringOption": the command line's
  // choice for one run, which leaves the store alone.
  std::optional<int> m_ditheringOverride;
  // Raised by the window to end the printer operation in progress (another
  // thread); lowered by the window before each operation.
  std::atomic<bool> m_stopRequested{false};

 protected:
  // A list entry for the picture at path: named after the part behind the
  // last folder separator of either kind, with the given size.
  static std::unique_ptr<NvImageEntry> MakeEntry(int number, const XStringA& path, int brightness, int size);

 private:
  [[nodiscard]] ResultCode WriteCommand(const std::uint8_t* bytes, int length);
  // Sends command and appends the key codes of the block that answers it
  // within timeoutMs; more tells whether the block said more follow. False
  // for no reply or a bad one.
  [[nodiscard]] bool ReadKeyCodeBlock(const std::uint8_t* command, int length, int timeoutMs,
                                      std::vector<XStringA>& keys, bool& more);
  // Writes bytes through the connection as GuardedWrite does; ResultDone or
  // ResultWriteIncomplete (the connection is then closed by the caller).
  [[nodiscard]] ResultCode WriteGuarded(const std::uint8_t* bytes, int length);

  std::unique_ptr<CNvPrinter> m_utilPrinter;  // the lent identification service as a printer
  CNvPrinter* m_printer = nullptr;
};
