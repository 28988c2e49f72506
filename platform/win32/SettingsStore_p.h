#pragma once
#include <string>

// Not part of the platform interface: lets tests move the process-wide
// settings store to a file of their own, as a restart of the program with
// VELMARA_REGISTRY set would (on Windows a registry root, see
// SettingsStore.cpp).
namespace platform::detail {

// Reopens SettingsStore::Machine() on path, or on the default location when
// path is empty. References to the previous store become invalid.
void ReopenMachineStore(const std::string& path);

}  // namespace platform::detail
