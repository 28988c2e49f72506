/*
 * Visits interfaces in order, in blocks whose end doubles each time, and calls done after each
 * full block. With firstBlockEnd 2, it visits 0–1, checks, visits 2–3, checks, then 4–7. It
 * returns as soon as the list runs out, without a final done call.
 */
#include "platform/UsbPrinters.h"

namespace platform {

void VisitUsbInterfacesInBlocks(const std::vector<UsbInterface>& interfaces, std::size_t firstBlockEnd,
                                const std::function<void(const UsbInterface&)>& visit,
                                const std::function<bool()>& done) {
  std::size_t index = 0;
  for (std::size_t blockEnd = firstBlockEnd;; blockEnd *= 2) {
    for (; index < blockEnd; ++index) {
      if (index >= interfaces.size()) return;  // no more items
      visit(interfaces[index]);
    }
    if (done()) return;
  }
}

}  // namespace platform
