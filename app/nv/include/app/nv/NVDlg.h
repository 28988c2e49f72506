#pragma once
#include <QString>
#include <QStringList>

#include "foundation/XString.h"
#include "nvimage/NvPreview.h"
#include "resources/Dialog.h"

class CCommonNv;
struct NvImageEntry;
class QCheckBox;
class QFrame;
class QListWidget;
class QSlider;
class QTreeWidget;

// Control ids of the NV Image Manager window (template 130).
enum NvManagerControl : int {
  IdcNvImageList = 1022,
  IdcNvAddImage = 1023,
  IdcNvRemoveImage = 1024,
  IdcNvReset = 1025,
  IdcNvDownload = 1026,
  IdcNvBrightness = 1028,
  IdcNvPreview = 1029,
  IdcNvKeyCodes = 1032,
  IdcNvPrint = 1033,
  IdcNvPrintAll = 1034,
  IdcNvDeleteAll = 1035,
  IdcNvRefresh = 1036,
  IdcNvAutoAddressing = 1037,
  IdcNvDelete = 1038,
  IdcNvStatus = 1042,
  // Made by the window itself, below the slider: the choice between the
  // picture and the dots the printer will print, and the slider's value.
  IdcNvPrintedPreview = 1090,
  IdcNvBrightnessValue = 1091,
};

// What another program's NV Image Manager window shows in its own way.
struct NvWindowEdition {
  // Add Image's filter in the "|" form; empty: ImageFilter().
  QString filter;
  // The counter line also gives the memory the list takes of the NV area,
  // with the most pictures the list keeps.
  bool memoryCounter = false;
  // The choice of showing the dots of the main program's conversion.
  bool printedPreview = true;
};

// The NV Image Manager window: the user's picture list with a preview and
// a brightness slider, and the key codes stored in the printer, with the
// buttons that add and remove pictures and download, print and delete
// images. Printer work runs in the NV progress window. The picture list is
// loaded from the settings store when the window opens and saved when it
// goes: Exit and Escape save it first and, when the store cannot be
// written, ask whether to close without it (No keeps the window open).
// Pictures dropped onto the list are added as Add Image adds them.
// Interface thread only.
class CNVDlg : public CDialog {
 public:
  static constexpr int kTemplate = 130;
  static constexpr int kSliderTimer = 100;
  static constexpr int kSliderPeriodMs = 200;
  // The first choice of Add Image: the classic picture types, named by the
  // string table.
  static constexpr const char* kClassicPatterns = "*.bmp;*.jpg;*.jpeg;*.gif";

  // nv: the NV image service, lent its printer.
  explicit CNVDlg(CCommonNv& nv, QWidget* parent = nullptr, NvWindowEdition edition = {});
  ~CNVDlg() override;

  // The filter Add Image offers: the classic types, every type the picture
  // decoder reads, all files.
  static QString ImageFilter();
  // Adds pictures as Add Image does after its file window: each file in
  // turn, with a message for one that does not load or does not fit.
  void AddPictures(const QStringList& paths);

  int CurrentNumber() const { return m_currentNumber; }
  const XStringA& CurrentPath() const { return m_currentPath; }
  // Number of decodes the preview has made (it keeps the last picture).
  int PreviewDecodes() const { return m_preview.DecodeCount(); }

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, int code) override;
  void OnOK() override;
  void OnCancel() override;
  void OnTimer(int id) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Gives the slider's position to the current picture when it moved.
  void SliderStep();
  // Saves the picture list before the window closes. True when the window
  // may close: the list was saved, or the user chose to close without it.
  bool SettleList();
  void OnSelectionChanged();
  void OnAddImage();
  void OnRemoveImages();
  void OnReset();
  void OnDownload();
  void OnPrintOrDelete(int operation);
  void OnDeleteAll();
  void OnPrintAll();
  void OnRefresh();
  // Runs the progress window; after Cancel its message is shown. True for OK.
  bool RunProgress(int operation, const XStringA& keyCode = XStringA());
  void FillImageList();
  void FillKeyCodes();
  void SetStatusText();
  // The size column's text: "1 Byte", "n Bytes" in the pack's language.
  static QString SizeText(int size);
  void PaintPreview();
  void AddPreviewControls();
  NvImageEntry* FindEntry(int number) const;
  int NvMessage(const QString& text, unsigned style = 0);
  int NvMessageId(int textId, unsigned style = 0);

  QTreeWidget* ImageList() const;
  QListWidget* KeyCodeList() const;
  QSlider* Slider() const;
  QFrame* PreviewFrame() const;

  CCommonNv& m_nv;
  NvWindowEdition m_edition;
  XStringA m_currentPath;
  int m_currentNumber = -1;
  int m_sliderCache = 0;
  bool m_filling = false;      // the list view is being refilled: its notices mean nothing
  bool m_listSettled = false;  // the list was saved, or given up by the user, at the close
  CNvPreview m_preview;
  QCheckBox* m_printedPreview = nullptr;  // owned by the window
  // The printer's width in dots, read on this thread when the window opens
  // and after each run: a repaint during a run must not read what the run's
  // worker is writing.
  int m_printerDots = 0;
};
