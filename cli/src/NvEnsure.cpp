// nv ensure and nv absent: a picture under a key code made present or
// absent, changing the printer only where it differs, and saying so.
#include <algorithm>
#include <cstdio>

#include "cli/src/Commands.h"
#include "cli/src/NvRecord.h"
#include "cli/src/NvSteps.h"
#include "nvimage/CommonNv.h"
#include "nvimage/NvRun.h"

namespace cli {

namespace {

bool Lists(const CCommonNv& nv, const std::string& key) {
  return std::any_of(nv.m_keyCodes.begin(), nv.m_keyCodes.end(), [&](const XStringA& k) { return k.Str() == key; });
}

}  // namespace

// The printer cannot give a picture back: "the same picture" is a key code
// the printer lists together with this computer's record of what it stored
// there. A code listed without such a record may hold anybody's picture, so
// it is replaced only when asked to.
int Commands::NvEnsure(CCommonNv& nv, CCommonUtil& util, const ConnectionSettings& settings) {
  int method = nv.ReadDitheringOption();
  if (!dither_.empty() && !DitherMethod(method)) return Fail(ExitUsage, "--dither \"" + dither_ + "\" names no method");
  // The method recorded is the one used, whatever the store says meanwhile.
  nv.m_ditheringOverride = method;
  const NvRecord wanted{ensureSha256_, DitherName(method), brightness_, util.MaxImageWidth()};
  auto entry = nv.CreateImageEntry(1, XStringA(ensurePicture_), brightness_);
  if (!entry) return Fail(ExitFailed, "\"" + ensurePicture_ + "\" is no picture the program reads");

  std::string message;
  if (!RunNv(nv, NvRunReadKeyCodes, XStringA(), out_, message)) return Fail(ExitFailed, message);
  const std::string records = NvRecordKey(settings, util.m_modelName.Str());
  NvRecord stored;
  const bool recorded = ReadNvRecord(records, key_, stored);
  if (Lists(nv, key_)) {
    if (recorded && stored == wanted) {
      PrintKeyResult();
      return ExitOk;
    }
    if (!replace_) {
      return Fail(ExitRefused, "the printer holds a picture under key code " + key_ +
                                   (recorded ? " that this computer stored from another picture or conversion"
                                             : " that this computer did not store: another picture may be there") +
                                   "; --replace stores this one in its place");
    }
  }
  changed_ = true;
  if (check_) {
    PrintKeyResult();
    return ExitOk;
  }
  if (nv.AddImageEntry(std::move(entry)) != ResultDone) {
    return Fail(ExitRefused, "\"" + ensurePicture_ + "\" does not fit the printer's NV memory");
  }
  const ResultCode prepared = nv.PrepareDownloadItem(*nv.m_imageEntries.front(), XStringA(key_));
  if (prepared == ResultNoDots) return Fail(ExitRefused, ensurePicture_ + " converts to no dot");
  if (prepared != ResultDone) return Fail(ExitUsage, "--key takes two signs (letters, digits)");
  // A record must never outlive the picture it describes: it goes before the download.
  if (!DeleteNvRecord(records, key_)) return Fail(ExitFailed, "the settings store cannot be written");
  if (!RunNv(nv, NvRunDownload, XStringA(), out_, message)) return Fail(ExitFailed, message);
  if (!RunNv(nv, NvRunReadKeyCodes, XStringA(), out_, message)) {
    return Fail(ExitFailed, "sent, but reading the key codes back failed: " + message);
  }
  if (!Lists(nv, key_)) return Fail(ExitFailed, "sent, but the printer does not list key code " + key_);
  if (!WriteNvRecord(records, key_, wanted)) {
    return Fail(ExitFailed, "the picture is stored, but the settings store cannot be written to say so");
  }
  PrintKeyResult();
  return ExitOk;
}

int Commands::NvAbsent(CCommonNv& nv, CCommonUtil& util, const ConnectionSettings& settings) {
  std::string message;
  if (!RunNv(nv, NvRunReadKeyCodes, XStringA(), out_, message)) return Fail(ExitFailed, message);
  const std::string records = NvRecordKey(settings, util.m_modelName.Str());
  if (!Lists(nv, key_)) {
    // Nothing to delete; a record left from a picture deleted elsewhere goes.
    if (!check_) static_cast<void>(DeleteNvRecord(records, key_));
    PrintKeyResult();
    return ExitOk;
  }
  changed_ = true;
  if (check_) {
    PrintKeyResult();
    return ExitOk;
  }
  if (!DeleteNvRecord(records, key_)) return Fail(ExitFailed, "the settings store cannot be written");
  // The delete run reads the key codes again after the delete.
  if (!RunNv(nv, NvRunDeleteImage, XStringA(key_), out_, message)) return Fail(ExitFailed, message);
  if (Lists(nv, key_)) return Fail(ExitFailed, "sent, but the printer still lists key code " + key_);
  PrintKeyResult();
  return ExitOk;
}

void Commands::PrintKeyResult() const {
  if (out_.json) {
    std::printf("{\"changed\":%s,\"key\":%s}\n", changed_ ? "true" : "false", JsonQuote(key_).c_str());
  } else {
    std::printf("%s\n", !changed_ ? "unchanged" : (check_ ? "would change" : "changed"));
  }
}

}  // namespace cli
