#include "link/Models.h"

#include <cstdint>
#include <string>

namespace {

// Order matters: the model check takes the first row whose text occurs in
// the reply.
constexpr ModelInfo kModels[] = {
    {ModelAlder, "MX-Alder", 384, 640, 100, true},  {ModelBirch, "MX-Birch", 384, 640, 90, false},
    {ModelCedar, "MX-Cedar", 384, 640, 90, false},  {ModelDogwood, "MX-Dogwood", 384, 640, 90, false},
    {ModelElm, "MX-Elm", 576, 320, 100, true},      {ModelFir, "MX-Fir", 576, 320, 100, true},
    {ModelGinkgo, "MX-Ginkgo", 832, 320, 80, true}, {ModelHazel, "MX-Hazel", 832, 320, 90, true},
    {ModelIvy, "MX-Ivy", 832, 320, 90, true},       {ModelNone, nullptr, 832, 320, 0, false},
    {ModelInitial, nullptr, 384, 640, 0, false},
};

}  // namespace

const ModelInfo& ModelInfoOf(int model) {
  if (model < ModelAlder || model > ModelInitial) return kModels[ModelNone];
  return kModels[model];
}

int ClassifyFirmwareText(std::string_view s, int model) {
  if (model == ModelCedar) return FirmwareClassOld;

  // The firmware text ends in its date as month, day, year ("...090216");
  // moving the year in front gives a number that grows with the date
  // ("160902"). Short texts use what they have.
  const std::size_t len = s.size();
  const std::size_t lastStart = len >= 2 ? len - 2 : 0;
  const std::size_t prevStart = len >= 6 ? len - 6 : 0;
  std::string number(s.substr(lastStart));
  number += s.substr(prevStart, 4);

  // A leading decimal integer with optional sign; anything else reads as 0.
  std::size_t i = 0;
  bool negative = false;
  if (i < number.size() && (number[i] == '-' || number[i] == '+')) negative = number[i++] == '-';
  std::uint32_t value = 0;
  for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
    value = value * 10 + static_cast<std::uint32_t>(number[i] - '0');
  }
  if (negative) value = static_cast<std::uint32_t>(0u - value);
  return value < static_cast<std::uint32_t>(FirmwareClassNew) ? FirmwareClassOld : FirmwareClassNew;
}
