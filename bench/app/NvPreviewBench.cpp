// Moving the brightness slider of the NV Image Manager on a 4000 x 3000
// JPEG (or the size given): the time from the slider's new position to the repainted preview,
// step by step, in the real window (offscreen). The first paint decodes the
// picture; the steps after it should not. For comparison, the same steps
// with the picture decoded afresh on every repaint.
//   nvpreview_bench [steps] [width height]
#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QSlider>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/nv/NVDlg.h"
#include "link/CommonUtil.h"
#include "nvimage/CommonNv.h"
#include "nvimage/NvPreview.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The window with its slider tick reachable from here.
class BenchNvDlg : public CNVDlg {
 public:
  using CNVDlg::CNVDlg;
  void Tick() { OnTimer(kSliderTimer); }
};

// A photo-like scene: gradients and discs.
bool MakePhoto(const QString& path, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int dx = x % 500 - 250, dy = y % 500 - 250;
      const int disc = dx * dx + dy * dy < 150 * 150 ? 80 : 0;
      row[x] = qRgb((x / 16 + disc) % 256, (y / 12) % 256, ((x + y) / 28 + disc) % 256);
    }
  }
  return image.save(path, "JPEG", 90);
}

void Report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-34s median %7.2f ms  p90 %7.2f ms  max %7.2f ms  (%zu steps)\n", what, ms[ms.size() / 2],
              ms[ms.size() * 9 / 10], ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const int steps = argc > 1 ? std::max(2, std::atoi(argv[1])) : 50;
  const int width = argc > 3 ? std::max(16, std::atoi(argv[2])) : 4000;
  const int height = argc > 3 ? std::max(16, std::atoi(argv[3])) : 3000;
  QTemporaryDir dir;
  // A private store: the process-wide one opens VELMARA_REGISTRY on first use.
  const std::string registry = (dir.path() + "/registry.db").toStdString();
  setenv("VELMARA_REGISTRY", registry.c_str(), 1);
  const QString photo = dir.path() + "/photo.jpg";
  if (!MakePhoto(photo, width, height)) {
    std::fprintf(stderr, "cannot write %s\n", photo.toUtf8().constData());
    return 1;
  }

  CCommonUtil util;
  util.m_model = ModelElm;
  CCommonNv nv;
  nv.SetCommonUtil(&util);
  // The window loads its list from the settings store.
  if (nv.AddImageEntry(nv.CreateImageEntry(1, XStringA(photo.toUtf8().constData()), 0)) != 0) return 1;
  if (!nv.SaveImageList()) return 1;

  BenchNvDlg window(nv);
  if (!window.Create()) return 1;
  window.show();
  QApplication::processEvents();
  auto* preview = window.Item<QFrame>(IdcNvPreview);
  auto* slider = window.Item<QSlider>(IdcNvBrightness);
  auto* list = window.Item<QTreeWidget>(IdcNvImageList);

  const auto selectStart = Clock::now();
  list->setCurrentItem(list->topLevelItem(0));
  preview->repaint();
  const double first = Ms(selectStart, Clock::now());

  std::vector<double> kept;
  for (int i = 0; i < steps; ++i) {
    const auto start = Clock::now();
    slider->setValue((i * 7) % 101);
    window.Tick();
    preview->repaint();
    kept.push_back(Ms(start, Clock::now()));
  }
  std::printf("picture %d x %d JPEG, preview %d x %d, decodes %d\n", width, height, preview->width(), preview->height(),
              window.PreviewDecodes());
  std::printf("%-34s %7.2f ms\n", "first paint (decodes)", first);
  Report("slider step, picture kept", kept);

  // The same render with a decode on every repaint.
  std::vector<double> fresh;
  const std::string path = photo.toStdString();
  for (int i = 0; i < std::min(steps, 10); ++i) {
    CNvPreview once;
    PreviewBitmap bitmap;
    const auto start = Clock::now();
    once.Render(path, preview->width(), util.MaxImageWidth(), (i * 7) % 101, bitmap);
    fresh.push_back(Ms(start, Clock::now()));
  }
  Report("render with a fresh decode", fresh);
  window.EndDialog(0);
  return 0;
}
