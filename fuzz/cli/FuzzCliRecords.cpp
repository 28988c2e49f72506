// What velmara-cli reads back that others wrote: a picture record from the
// settings store and a fleet child's output (which carries printer texts).
// Any bytes give a result or a refusal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/src/Fleet.h"
#include "cli/src/NvRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  cli::NvRecord record;
  if (cli::ParseNvRecord(text, record)) {
    cli::NvRecord again;
    if (!cli::ParseNvRecord(record.Text(), again) || !(again == record)) __builtin_trap();
  }
  std::string output = text;
  bool changed = false;
  if (cli::TakeChangedMark(output, changed) && text.compare(0, output.size(), output) != 0) __builtin_trap();
  return 0;
}
