#pragma once
// Test hook of the NV progress window; not part of the program's interface.
#include <QString>
#include <functional>

namespace detail {

// Called with every count a progress window shows: the state (timer id)
// that runs, the caption of the window's group box and the count.
using NvProgressObserver = std::function<void(int state, const QString& caption, int count)>;
void SetNvProgressObserver(NvProgressObserver observer);

}  // namespace detail
