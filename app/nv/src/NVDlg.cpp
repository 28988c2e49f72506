#include "app/nv/NVDlg.h"

#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "app/nv/NvAddrDlg.h"
#include "app/nv/NvProDlg.h"
#include "link/ResultCodes.h"
#include "nvimage/AutoKeyCode.h"
#include "nvimage/CommonNv.h"
#include "nvimage/TRVImage.h"
#include "platform/Clock.h"
#include "platform/SettingsStore.h"
#include "resources/ResourceSource.h"
#include "resources/StringIds.h"
#include "resources/TextCodec.h"
#include "resources/UserPrompt.h"

namespace {

// Wait after a download before the key codes are read again, so that the
// printer has stored the last picture.
constexpr int kAfterDownloadMs = 200;
constexpr int kKeyBytesRole = Qt::UserRole;

// The picture list's columns: title string, width.
struct Column {
  int titleId;
  int width;
};
constexpr Column kColumns[] = {{kStrColumnNumber, 42}, {kStrColumnName, 115}, {kStrColumnSize, 55}};

// Draws the cells of the picture list with grid lines, as a report list
// with grid lines shows them.
class GridDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
  }
};

// Local files among dropped items.
QStringList DroppedFiles(const QMimeData* mime) {
  QStringList paths;
  if (mime == nullptr || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

}  // namespace

CNVDlg::CNVDlg(CCommonNv& nv, QWidget* parent, NvWindowEdition edition)
    : CDialog(kTemplate, parent), m_nv(nv), m_edition(std::move(edition)) {}

CNVDlg::~CNVDlg() {
  // The list goes back to the settings store when the window goes, however
  // it was closed; one that Exit or Escape settled is not written again. At
  // this point nobody can be asked, so a failed write ends the session all
  // the same.
  if (!IsCreated() || m_listSettled) return;
  if (!m_nv.SaveImageList()) m_nv.EndSession();
}

bool CNVDlg::SettleList() {
  if (m_listSettled) return true;
  if (m_nv.SaveImageList()) {
    m_listSettled = true;
    return true;
  }
  // The store keeps its previous list whole. No keeps the window and the
  // list on screen, so that the user may try again once the store is free.
  const QString text = CResourceSource::LoadString(kStrNvListNotSaved)
                           .arg(QString::fromStdString(platform::SettingsStore::Machine().Path()));
  if (NvMessage(text, MbYesNo | MbIconExclamation) != IdYes) return false;
  m_nv.EndSession();
  m_listSettled = true;
  return true;
}

QTreeWidget* CNVDlg::ImageList() const {
  return Item<QTreeWidget>(IdcNvImageList);
}
QListWidget* CNVDlg::KeyCodeList() const {
  return Item<QListWidget>(IdcNvKeyCodes);
}
QSlider* CNVDlg::Slider() const {
  return Item<QSlider>(IdcNvBrightness);
}
QFrame* CNVDlg::PreviewFrame() const {
  return Item<QFrame>(IdcNvPreview);
}

QString CNVDlg::ImageFilter() {
  const QString pictures = CResourceSource::LoadString(kStrAllPictureFiles);
  const QString all = CResourceSource::LoadString(kStrAllFiles);
  const QString patterns = CTRVImage::kFilePatterns;
  return CResourceSource::LoadString(kStrClassicPictureFiles) + "|" + kClassicPatterns + "|" + pictures + "|" +
         patterns + "|" + all + "|*||";
}

int CNVDlg::NvMessage(const QString& text, unsigned style) {
  return MessageBox(text, CResourceSource::LoadString(kStrNvTitle), style);
}

int CNVDlg::NvMessageId(int textId, unsigned style) {
  return NvMessage(CResourceSource::LoadString(textId), style);
}

bool CNVDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_printerDots = m_nv.MaxImageWidth();
  QTreeWidget* list = ImageList();
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setItemDelegate(new GridDelegate(list));
  list->setColumnCount(3);
  auto* header = new QTreeWidgetItem;
  for (int i = 0; i < 3; ++i) {
    header->setText(i, CResourceSource::LoadString(kColumns[i].titleId));
    header->setTextAlignment(i, Qt::AlignCenter);
  }
  list->setHeaderItem(header);
  // The widths were chosen for a smaller font: the size column grows to
  // hold the largest size, and the name column gives up what it takes.
  const int sizeWidth =
      std::max(kColumns[2].width, list->fontMetrics().horizontalAdvance(SizeText(CCommonNv::kNvAreaBytes)) + 12);
  const int nameWidth = std::max(kColumns[1].width - (sizeWidth - kColumns[2].width), kColumns[0].width);
  list->setColumnWidth(0, kColumns[0].width);
  list->setColumnWidth(1, nameWidth);
  list->setColumnWidth(2, sizeWidth);
  list->setAcceptDrops(true);
  list->viewport()->setAcceptDrops(true);
  list->viewport()->installEventFilter(this);
  PreviewFrame()->installEventFilter(this);

  AddPreviewControls();
  m_currentNumber = -1;
  m_sliderCache = 0;
  Slider()->setRange(0, 100);
  Slider()->setValue(0);
  SetTimer(kSliderTimer, kSliderPeriodMs);

  const int refused = m_nv.LoadImageList();
  for (int i = 0; i < refused; ++i) NvMessageId(kStrNvAreaTooSmall);
  FillKeyCodes();
  FillImageList();
  SetStatusText();
  return true;
}

void CNVDlg::AddPreviewControls() {
  // Below the slider, inside its group: the slider's value follows the
  // handle at once; the check box shows the dots a download would store.
  auto* printed = new QCheckBox(CResourceSource::LoadString(kStrShowPrintedDots), this);
  m_printedPreview = printed;
  printed->setObjectName(QStringLiteral("IDC_%1").arg(IdcNvPrintedPreview));
  printed->setGeometry(20, 344, 118, 22);
  // The dots shown are the main conversion's: a window whose pictures are
  // converted otherwise leaves the choice out.
  printed->setVisible(m_edition.printedPreview);
  connect(printed, &QCheckBox::toggled, this, [this] { PreviewFrame()->update(); });
  auto* value = new QLabel(QStringLiteral("0"), this);
  value->setObjectName(QStringLiteral("IDC_%1").arg(IdcNvBrightnessValue));
  value->setGeometry(140, 342, 340, 20);
  value->setAlignment(Qt::AlignCenter);
  value->show();
  connect(Slider(), &QSlider::valueChanged, value, [value](int position) { value->setNum(position); });
}

void CNVDlg::FillImageList() {
  QTreeWidget* list = ImageList();
  m_filling = true;
  list->clear();
  for (const auto& entry : m_nv.m_imageEntries) {
    auto* row = new QTreeWidgetItem(list);
    row->setText(0, QString::asprintf("%d", entry->number));
    row->setText(1, ToQString(entry->name));
    row->setText(2, SizeText(entry->size));
    for (int i = 0; i < 3; ++i) row->setTextAlignment(i, Qt::AlignCenter);
  }
  m_filling = false;
  SetStatusText();
}

void CNVDlg::FillKeyCodes() {
  QListWidget* codes = KeyCodeList();
  codes->clear();
  // The code's own bytes ride with its row, so that what is shown is what
  // is sent back. A list whose last read failed is not shown: it may no
  // longer be what the printer holds. Part of a list is: its codes can be
  // printed and deleted.
  if (m_nv.m_keyCodeList == CCommonNv::KeyCodeList::Unread) {
    SetStatusText();
    return;
  }
  for (const XStringA& key : m_nv.m_keyCodes) {
    auto* row = new QListWidgetItem(QString::fromLatin1(key.c_str(), key.GetLength()), codes);
    row->setData(kKeyBytesRole, QByteArray(key.c_str(), key.GetLength()));
  }
  SetStatusText();
}

QString CNVDlg::SizeText(int size) {
  return CResourceSource::LoadString(size == 1 ? kStrSizeByte : kStrSizeBytes).arg(size);
}

void CNVDlg::SetStatusText() {
  // The memory counter gives way to the word that the printer's list is
  // incomplete, which matters more while it lasts.
  if (m_edition.memoryCounter && m_nv.m_keyCodeList != CCommonNv::KeyCodeList::Partial) {
    SetDlgItemText(IdcNvStatus, CResourceSource::LoadString(kStrImagesMemoryStatus)
                                    .arg(static_cast<int>(m_nv.m_imageEntries.size()))
                                    .arg(CCommonNv::kStoredImages)
                                    .arg(m_nv.TotalImageSize())
                                    .arg(CCommonNv::kNvAreaBytes));
    return;
  }
  const int codes = m_nv.m_keyCodeList == CCommonNv::KeyCodeList::Unread ? 0 : static_cast<int>(m_nv.m_keyCodes.size());
  const int textId =
      m_nv.m_keyCodeList == CCommonNv::KeyCodeList::Partial ? kStrImagesStatusIncomplete : kStrImagesStatus;
  SetDlgItemText(IdcNvStatus,
                 CResourceSource::LoadString(textId).arg(static_cast<int>(m_nv.m_imageEntries.size())).arg(codes));
}

NvImageEntry* CNVDlg::FindEntry(int number) const {
  for (const auto& entry : m_nv.m_imageEntries) {
    if (entry->number == number) return entry.get();
  }
  return nullptr;
}

void CNVDlg::SliderStep() {
  const int position = Slider()->value();
  if (position == m_sliderCache) return;
  m_sliderCache = position;
  if (NvImageEntry* entry = FindEntry(m_currentNumber)) entry->brightness = position;
  PreviewFrame()->update();
}

void CNVDlg::OnTimer(int id) {
  if (id == kSliderTimer) SliderStep();
}

void CNVDlg::OnSelectionChanged() {
  if (m_filling) return;
  QTreeWidgetItem* row = ImageList()->currentItem();
  if (row == nullptr) return;
  // A slider move the timer has not seen yet belongs to the picture that
  // was current while it was made.
  SliderStep();
  const int number = row->text(0).toInt();
  NvImageEntry* entry = FindEntry(number);
  if (entry == nullptr || number == m_currentNumber) return;
  m_currentNumber = number;
  m_currentPath = entry->path;
  Slider()->setValue(entry->brightness);
  UpdateData(false);
  PreviewFrame()->update();
}

void CNVDlg::OnCommand(int id, int code) {
  if (id == IdcNvImageList && code == NotifySelChange) {
    OnSelectionChanged();
    return;
  }
  if (code != NotifyClicked) return;
  switch (id) {
    case IdcNvAddImage:
      OnAddImage();
      break;
    case IdcNvRemoveImage:
      OnRemoveImages();
      break;
    case IdcNvReset:
      OnReset();
      break;
    case IdcNvDownload:
      OnDownload();
      break;
    case IdcNvPrint:
      OnPrintOrDelete(NvRunPrintImage);
      break;
    case IdcNvDelete:
      OnPrintOrDelete(NvRunDeleteImage);
      break;
    case IdcNvDeleteAll:
      OnDeleteAll();
      break;
    case IdcNvPrintAll:
      OnPrintAll();
      break;
    case IdcNvRefresh:
      OnRefresh();
      break;
    default:
      CDialog::OnCommand(id, code);
      break;
  }
}

void CNVDlg::OnOK() {
  if (SettleList()) EndDialog(IdOk);
}

void CNVDlg::OnCancel() {
  if (SettleList()) CDialog::OnCancel();
}

void CNVDlg::OnAddImage() {
  SliderStep();
  QStringList paths;
  const QString filter = m_edition.filter.isEmpty() ? ImageFilter() : m_edition.filter;
  if (!CUserPrompt::Current().OpenFiles(this, filter, QString(), true, paths)) return;
  AddPictures(paths);
}

void CNVDlg::AddPictures(const QStringList& paths) {
  for (const QString& path : paths) {
    const int number = static_cast<int>(m_nv.m_imageEntries.size()) + 1;
    auto entry = m_nv.CreateImageEntry(number, ToXString(path), m_sliderCache);
    if (!entry) {
      // The message names the file: several may have been chosen at once.
      NvMessage(CResourceSource::LoadString(kStrImageLoadFailed) + "\r\n" + QDir::toNativeSeparators(path));
      continue;
    }
    if (m_nv.AddImageEntry(std::move(entry)) == ResultNvAreaTooSmall) NvMessageId(kStrNvAreaTooSmall);
  }
  FillImageList();
}

void CNVDlg::OnRemoveImages() {
  const int shown = m_currentNumber;
  m_currentNumber = -1;
  QTreeWidget* list = ImageList();
  std::vector<int> rows;
  for (QTreeWidgetItem* row : list->selectedItems()) rows.push_back(list->indexOfTopLevelItem(row));
  if (rows.empty()) {
    NvMessageId(kStrNoBmpSelected, MbIconExclamation);
    return;
  }
  if (NvMessageId(kStrRemoveSelectionAsk, MbYesNo | MbIconQuestion) == IdYes) {
    // The preview goes with the picture it shows.
    if (rows.size() == 1 || std::find(rows.begin(), rows.end(), shown - 1) != rows.end()) m_currentPath.Empty();
    // From the last row to the first, so that the removals do not renumber
    // the rows still to go. Rows are numbered by their index, past 255 too.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows) m_nv.RemoveImageEntry(row + 1);
  }
  FillImageList();
  PreviewFrame()->update();
}

void CNVDlg::OnReset() {
  m_filling = true;
  ImageList()->clear();
  m_filling = false;
  m_currentPath.Empty();
  m_currentNumber = -1;
  m_nv.RemoveAllImageEntries();
  SetStatusText();
  PreviewFrame()->update();
}

void CNVDlg::OnDownload() {
  const bool automatic = Item<QCheckBox>(IdcNvAutoAddressing)->isChecked();
  if (m_nv.m_imageEntries.empty()) {
    NvMessageId(kStrNoBmpSelected, MbIconExclamation);
    return;
  }
  // Codes are chosen against the printer's list: one that could not be read
  // would let a download replace a picture nobody meant to replace. Against
  // part of it, codes are chosen by hand only, and each one not listed is
  // asked about.
  if (m_nv.m_keyCodeList == CCommonNv::KeyCodeList::Unread) {
    NvMessageId(kStrKeyCodesUnknown, MbIconExclamation);
    return;
  }
  const bool partial = m_nv.m_keyCodeList == CCommonNv::KeyCodeList::Partial;
  if (automatic && partial) {
    NvMessageId(kStrKeyCodesIncomplete, MbIconExclamation);
    return;
  }
  m_nv.ClearDownloadItems();
  CAutoKeyCode autoKey;
  // The stored codes and those chosen so far in this download: two pictures
  // under one code would leave only the second.
  std::vector<XStringA> taken = m_nv.m_keyCodes;
  for (const auto& entry : m_nv.m_imageEntries) {
    XStringA key;
    if (automatic) {
      key = autoKey.Next(taken);
      if (key.IsEmpty()) {
        NvMessageId(kStrNoFreeKeyCode, MbIconExclamation);
        m_nv.ClearDownloadItems();
        return;
      }
    } else {
      CNvAddrDlg address(taken, this, partial);
      if (address.DoModal() != IdOk) {
        NvMessageId(kStrDownloadCancelled, MbIconExclamation);
        return;
      }
      key = address.m_address.Left(2);
    }
    taken.push_back(key);
    // A picture that would be stored blank is not sent: the user changes
    // its brightness or the dithering option first.
    const ResultCode prepared = m_nv.PrepareDownloadItem(*entry, key);
    if (prepared == ResultNoDots) {
      NvMessage(CResourceSource::LoadString(kStrNoDotsPrinted).arg(ToQString(entry->name)), MbIconExclamation);
      m_nv.ClearDownloadItems();
      return;
    }
    if (prepared != ResultDone) {
      NvMessageId(kStrAddressTooShort, MbIconExclamation);
      m_nv.ClearDownloadItems();
      return;
    }
  }

  m_nv.m_printerConfirmed = false;
  CNvProDlg progress(m_nv, NvRunDownload, XStringA(), this);
  const bool done = progress.DoModal() == IdOk;
  m_printerDots = m_nv.MaxImageWidth();
  if (done) {
    m_nv.m_lastCount = static_cast<int>(m_nv.m_downloadItems.size());
    m_nv.WriteCount();
  } else {
    NvMessage(progress.Message());
  }
  m_nv.ClearDownloadItems();
  platform::SleepMs(kAfterDownloadMs);
  OnRefresh();
  SetStatusText();
}

bool CNVDlg::RunProgress(int operation, const XStringA& keyCode) {
  CNvProDlg progress(m_nv, operation, keyCode, this);
  const bool done = progress.DoModal() == IdOk;
  m_printerDots = m_nv.MaxImageWidth();
  if (done) return true;
  NvMessage(progress.Message());
  return false;
}

void CNVDlg::OnPrintOrDelete(int operation) {
  QListWidgetItem* row = KeyCodeList()->currentItem();
  if (row == nullptr || !row->isSelected()) {
    NvMessageId(kStrSelectAddress);
    return;
  }
  const QByteArray bytes = row->data(kKeyBytesRole).toByteArray();
  const XStringA key(bytes.constData(), static_cast<int>(bytes.size()));
  // A picture deleted from the printer cannot be brought back from here.
  if (operation == NvRunDeleteImage &&
      NvMessage(CResourceSource::LoadString(kStrDeleteImageAsk).arg(row->text()), MbYesNo | MbIconQuestion) != IdYes) {
    return;
  }
  RunProgress(operation, key);
  // A delete reads the list again; what it shows must be what was read.
  if (operation == NvRunDeleteImage) FillKeyCodes();
}

void CNVDlg::OnDeleteAll() {
  if (NvMessageId(kStrDeleteAllAsk, MbYesNo | MbIconQuestion) != IdYes) return;
  RunProgress(NvRunDeleteAll);
  FillKeyCodes();
}

void CNVDlg::OnPrintAll() {
  m_nv.m_lastCount = KeyCodeList()->count();
  RunProgress(NvRunPrintAll);
}

void CNVDlg::OnRefresh() {
  // Until a read succeeds the program knows no codes, and the list shows none.
  m_nv.m_keyCodes.clear();
  m_nv.m_keyCodeList = CCommonNv::KeyCodeList::Unread;
  RunProgress(NvRunReadKeyCodes);
  FillKeyCodes();
}

bool CNVDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PreviewFrame() && event->type() == QEvent::Paint) {
    PaintPreview();
    return true;
  }
  if (watched == ImageList()->viewport()) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (DroppedFiles(drag->mimeData()).isEmpty()) return false;
        drag->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = DroppedFiles(drop->mimeData());
        if (paths.isEmpty()) return false;
        drop->acceptProposedAction();
        SliderStep();
        AddPictures(paths);
        return true;
      }
      default:
        break;
    }
  }
  return CDialog::eventFilter(watched, event);
}

void CNVDlg::PaintPreview() {
  QFrame* frame = PreviewFrame();
  QPainter painter(frame);
  const QRect area = frame->rect();
  painter.setPen(Qt::black);
  painter.setBrush(Qt::white);
  painter.drawRect(area.adjusted(0, 0, -1, -1));
  if (m_currentPath.IsEmpty()) return;
  PreviewBitmap bitmap;
  const bool rendered =
      m_printedPreview != nullptr && m_printedPreview->isChecked()
          ? m_preview.RenderPrinted(m_currentPath.Str(), area.width(), m_printerDots, Slider()->value(),
                                    m_nv.ReadDitheringOption(), bitmap)
          : m_preview.Render(m_currentPath.Str(), area.width(), m_printerDots, Slider()->value(), bitmap);
  if (!rendered) return;
  if (bitmap.width <= 0 || bitmap.height <= 0) return;
  const QImage image(reinterpret_cast<const uchar*>(bitmap.pixels.data()), bitmap.width, bitmap.height,
                     bitmap.width * 4, QImage::Format_RGB32);
  painter.setClipRect(area);
  painter.drawImage(0, 0, image);
}
