#pragma once
// Shared set-up of the window tests: a Qt application object, the private
// test environment (settings store file, folder of COM links to real ptys)
// and a fake sysfs tree for the USB printer enumeration.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/FakeDeviceTree.h"
#include "tests/support/Pty.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestEnv.h"

inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "velmara-test";
  static char* argv[] = {name, nullptr};
  // Windows are never shown on a screen in tests (unless the one running
  // them names a platform).
  const char* named = std::getenv("QT_QPA_PLATFORM");
  static const ScopedEnv offscreen("QT_QPA_PLATFORM", named != nullptr ? named : "offscreen");
  // Never destroyed: Qt's thread storage must outlive it at process exit.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class AppTestEnv : public TestEnv {
 public:
  AppTestEnv() : TestEnv("app"), root_(Dir().string()) {
    TestApplication();
    tree_ = std::make_unique<FakeDeviceTree>(root_);
  }

  // comN -> the pty's slave.
  void AddComLink(int n, const Pty& pty) {
    std::filesystem::create_symlink(pty.Slave(), root_ + "/com/com" + std::to_string(n));
  }

  // A USB printer lpN of the maker (an MX-Elm, serial SN<n>) in the fake
  // sysfs tree; opens is false for one whose node cannot be opened (held by
  // another program). Returns its device interface path.
  std::string AddUsbPrinter(int n, bool opens = true) {
    tree_->AddPrinter(n, UsbPrinterIds(n), opens ? FakeDeviceTree::NodeKind::Plain : FakeDeviceTree::NodeKind::Busy);
    return FakeDeviceTree::PrinterPath(n, UsbPrinterIds(n));
  }
  // The same with the node standing for a pseudo-terminal (a simulated printer).
  std::string AddUsbPrinter(int n, const std::string& target) {
    tree_->AddPrinter(n, UsbPrinterIds(n), target);
    return FakeDeviceTree::PrinterPath(n, UsbPrinterIds(n));
  }
  static FakeDeviceTree::UsbIds UsbPrinterIds(int n) { return {"3a5c", "0a5b", "SN" + std::to_string(n)}; }
  FakeDeviceTree& Tree() { return *tree_; }

  const std::string& Root() const { return root_; }
  const std::string& Registry() const { return StorePath(); }

 private:
  std::string root_;
  std::unique_ptr<FakeDeviceTree> tree_;
};

inline QStringList Entries(const QComboBox* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
  return out;
}

// Chooses an entry as the user does, which notifies the dialog.
inline void ChooseEntry(QComboBox* list, int index) {
  list->setCurrentIndex(index);
  emit list->activated(index);
}
