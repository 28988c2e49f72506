/*
 * Builds the expected factory block of each printer model as hex text, for comparison with what
 * the engine produces. FactoryBlockOf splices a model's switch-7 characters and its name into one
 * fixed command sequence, then normalizes the result through Hex and ToHex. kFactory pairs each
 * model with its switch-7 value and name, and ExpectedFactoryBlockHex finds a model in that table.
 */
#pragma once
#include <string>

#include "Hex.h"
#include "link/Models.h"

// The factory block of each model as the printers expect it, written out
// command by command (PIN "5183").
inline std::string FactoryBlockOf(const char* switch7, const char* name) {
  std::string s =
      "1D 28 45 03 00 01 49 4E "
      "1D 28 45 0B 00 03 01 30 30 30 30 31 31 30 30 "
      "1D 28 45 0B 00 03 02 30 30 30 30 30 30 30 30 "
      "1D 28 45 0B 00 03 03 32 32 32 32 30 30 30 31 "
      "1D 28 45 0B 00 03 05 30 30 30 30 31 31 31 31 "
      "1D 28 45 0B 00 03 06 30 30 30 30 31 30 31 30 "
      "1D 28 45 0B 00 03 07 ";
  // switch7 is itself hex text placed between spaces, so it must be space-separated pairs like the
  // kReader constants.
  s += switch7;
  s += " 1D 28 45 0B 00 03 08 30 30 30 30 30 30 30 30 "
       "1D 28 45 08 00 0B 01 31 31 35 32 30 30 "
       "1D 28 45 03 00 0B 02 30 "
       "1D 28 45 03 00 0B 03 30 "
       "1D 28 45 03 00 0B 04 38 "
       "1D 28 45 04 00 02 4F 55 54 "
       "08 4D 53 08 00 32 31 53 54 41 52 54 31 08 4D 53 06 00 33 31 45 4E 44 31 "
       "08 4D 53 08 00 32 32 \"START2\" 08 4D 53 06 00 33 32 \"END2\" "
       "08 4D 53 08 00 32 33 \"START3\" 08 4D 53 06 00 33 33 \"END3\" "
       "1F 1F 70 31 32 \"5183\" 0D \"";
  s += name;
  s += "\" 0D";
  // Parsing and re-rendering turns each quoted run into its hex codes and gives single-spaced
  // uppercase pairs, the same form ToHex gives the engine's bytes.
  return ToHex(Hex(s));
}

inline const char* const kReader5 = "30 31 31 30 30 30 30 30";
inline const char* const kReader6 = "30 31 31 31 30 30 30 30";
inline const char* const kNoReader = "30 30 30 30 30 30 30 30";

struct FactoryCase {
  int model;
  const char* switch7;
  const char* name;
};
inline const FactoryCase kFactory[] = {
    {ModelAlder, kReader5, "MX-Alder"},     {ModelBirch, kReader6, "MX-Birch"},  {ModelCedar, kReader5, "MX-Cedar"},
    {ModelDogwood, kReader6, "MX-Dogwood"}, {ModelElm, kReader6, "MX-Elm"},      {ModelFir, kReader6, "MX-Fir"},
    {ModelGinkgo, kReader6, "MX-GinkgoII"}, {ModelHazel, kNoReader, "MX-Hazel"}, {ModelIvy, kNoReader, "MX-Ivy"},
};

inline std::string ExpectedFactoryBlockHex(int model) {
  for (const FactoryCase& c : kFactory) {
    if (c.model == model) return FactoryBlockOf(c.switch7, c.name);
  }
  // A model that is not in kFactory gives an empty string.
  return {};
}
