// The nv and convert commands: the NV Image Manager's work from a terminal.
#include <png.h>

#include <cstdio>
#include <memory>

#include "cli/src/Commands.h"
#include "cli/src/Messages.h"
#include "cli/src/NvRecord.h"
#include "cli/src/NvSteps.h"
#include "nvimage/AutoKeyCode.h"
#include "nvimage/CommonNv.h"
#include "nvimage/NvPreview.h"
#include "nvimage/NvRun.h"
#include "platform/Clock.h"

namespace cli {

namespace {

// The dithering methods by the names --dither takes, in method order.
constexpr const char* kDitherNames[] = {"floyd-steinberg", "ordered", "burkes",         "stucki",
                                        "jarvis",          "sierra",  "stevenson-arce", "bayer"};

}  // namespace

// Drives a CNvRun state machine from connecting to ended. With progress on, the caption and step
// callbacks draw the progress line on standard error. Without progress, no callback is set and the
// run is silent. On failure, message receives the English text of the run's message id.
bool RunNv(CCommonNv& nv, int operation, const XStringA& key, const Output& out, std::string& message) {
  CNvRun run(nv, operation, key);
  std::string caption = "NV";
  if (out.progress) {
    run.SetCaptionCallback([&caption](const XStringA& prefix, int textId) {
      caption = prefix.Str() + EnglishText(textId);
      // Captions are cut to 24 characters, so the progress line keeps one width.
      if (caption.size() > 24) caption.resize(24);
    });
    // The pause a step asks for is slept here, inside the callback, while the bar is shown.
    run.SetStepCallback([&caption](int count, int pauseMs) {
      ShowProgress(caption, count, false);
      platform::SleepMs(pauseMs);
    });
  }
  // Each Step returns the next state and how long to wait before it, and the loop sleeps that
  // delay first. The first step, the connect, has no delay.
  for (CNvRun::Next next{NvRunConnect, 0}; next.state != NvRunEnded;) {
    platform::SleepMs(next.delayMs);
    next = run.Step(next.state);
  }
  // Ends the line that ShowProgress kept redrawing.
  if (out.progress) std::fprintf(stderr, "\n");
  if (!run.Succeeded()) message = EnglishText(run.MessageId());
  return run.Succeeded();
}

// -1 gives "none", 0 to 7 give the --dither names, and any other number gives its digits. For
// example, 3 gives "stucki" and 9 gives "9".
std::string DitherName(int method) {
  if (method == -1) return "none";
  if (method >= 0 && method < 8) return kDitherNames[method];
  return std::to_string(method);
}

namespace {

// Adds the pictures in order at the end of nv's list, as the NV Image
// Manager's Add does. ExitOk, else the exit code with its message printed:
// a file that is no picture the program reads, or one the printer's NV
// memory cannot hold beside the list (a download names the pictures
// together, an add the one refused).
int AddPictures(CCommonNv& nv, const std::vector<std::string>& paths, int brightness, bool forDownload) {
  for (const std::string& p : paths) {
    // The new entry's number is the list's size plus one, so on an empty list the first picture
    // gets 1 and the next 2.
    auto entry = nv.CreateImageEntry(static_cast<int>(nv.m_imageEntries.size()) + 1, XStringA(p), brightness);
    if (!entry) return Fail(ExitFailed, "\"" + p + "\" is no picture the program reads");
    // Pictures added before a refused one stay in nv's list. Only the caller decides whether that
    // list is saved.
    if (nv.AddImageEntry(std::move(entry)) != ResultDone) {
      return Fail(ExitRefused, forDownload ? "the pictures do not fit the printer's NV memory"
                                           : "\"" + p + "\" does not fit the printer's NV memory beside the list");
    }
  }
  return ExitOk;
}

bool WritePng(const std::string& path, const PreviewBitmap& bitmap) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  // One 8-bit gray byte per column, reused for each row.
  std::vector<png_byte> row(static_cast<std::size_t>(bitmap.width));
  // libpng reports an error by jumping back here with a non-zero value, which skips the writing
  // and leaves ok false.
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {  // NOLINT(cert-err52-cpp): libpng reports errors by longjmp
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.width), static_cast<png_uint_32>(bitmap.height), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < bitmap.height; ++y) {
      for (int x = 0; x < bitmap.width; ++x) {
        // Gray pixels (the dots' share of an area) keep their green level.
        row[static_cast<std::size_t>(x)] =
            static_cast<png_byte>((bitmap.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap.width) +
                                                 static_cast<std::size_t>(x)] >>
                                   8) &
                                  0xFF);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  // Frees the libpng structures on success and on error alike. The file is then always closed, and
  // the result is true only when both the writing and the close succeeded.
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  return std::fclose(file) == 0 && ok;
}

}  // namespace

// Takes a name or its digit. For example, "stucki" and "3" both give 3, "none" gives -1, and "8"
// or an unknown name returns false with method unchanged.
bool Commands::DitherMethod(int& method) const {
  if (dither_ == "none") {
    method = -1;
    return true;
  }
  for (int i = 0; i < 8; ++i) {
    if (dither_ == kDitherNames[i] || dither_ == std::to_string(i)) {
      method = i;
      return true;
    }
  }
  return false;
}

// The subcommands share key_, dither_, brightness_, pictures_ and check_, which works because a
// command line chooses one nv subcommand. The picture options check only that the file exists;
// whether it is a picture is found out when it is converted.
void Commands::RegisterNv(CLI::App& app) {
  const char* ditherHelp =
      "Dithering: floyd-steinberg, ordered, burkes, stucki, jarvis, sierra, stevenson-arce, bayer or none "
      "(default: the stored DitheringOption)";
  nv_ = app.add_subcommand("nv", "The pictures in the printer's NV graphics memory");
  // `nv` alone is refused, since a subcommand such as list or download must follow it.
  nv_->require_subcommand(1);
  nvList_ = nv_->add_subcommand("list", "The key codes the printer holds");
  nvAdd_ = nv_->add_subcommand("add", "Add pictures to the stored download list (the NV Image Manager's list)");
  nvAdd_->add_option("pictures", pictures_, "Picture files")->required()->check(CLI::ExistingFile);
  nvAdd_->add_option("--brightness", brightness_, "Brightness 0 to 100 (the window's slider)")
      ->check(CLI::Range(0, 100));
  nvDownload_ = nv_->add_subcommand("download",
                                    "Store pictures in the printer: the files given, or else the stored download list");
  nvDownload_->add_option("pictures", pictures_, "Picture files")->check(CLI::ExistingFile);
  nvDownload_->add_option("--key", key_,
                          "Key code of the one picture (two characters; default: automatic, 10, 11 ...)");
  nvDownload_->add_option("--dither", dither_, ditherHelp);
  nvDownload_->add_option("--brightness", brightness_, "Brightness 0 to 100 (the window's slider)")
      ->check(CLI::Range(0, 100));
  nvPrint_ = nv_->add_subcommand("print", "Print the picture of one key code");
  nvPrint_->add_option("key", key_, "Key code")->required();
  nvPrintAll_ = nv_->add_subcommand("print-all", "Print every stored picture");
  nvDelete_ = nv_->add_subcommand("delete", "Delete the picture of one key code");
  nvDelete_->add_option("key", key_, "Key code")->required();
  nvDeleteAll_ = nv_->add_subcommand("delete-all", "Delete every stored picture");
  nvEnsure_ = nv_->add_subcommand(
      "ensure", "Store a picture under a key code unless the printer holds this same picture there already");
  nvEnsure_->add_option("picture", ensurePicture_, "Picture file")->required()->check(CLI::ExistingFile);
  nvEnsure_->add_option("--key", key_, "Key code (two characters)")->required();
  nvEnsure_->add_option("--dither", dither_, ditherHelp);
  nvEnsure_->add_option("--brightness", brightness_, "Brightness 0 to 100 (the window's slider)")
      ->check(CLI::Range(0, 100));
  nvEnsure_->add_flag("--check", check_, "Read and report whether it would be stored; send nothing");
  nvEnsure_->add_flag("--replace", replace_,
                      "Store it also when the key code holds a picture this computer did not store there");
  nvAbsent_ = nv_->add_subcommand("absent", "Delete the picture of a key code when the printer holds one");
  nvAbsent_->add_option("--key", key_, "Key code (two characters)")->required();
  nvAbsent_->add_flag("--check", check_, "Read and report whether it would be deleted; send nothing");

  convert_ = app.add_subcommand("convert", "Convert a picture as a download would, offline, to see the result");
  convert_->add_option("picture", picture_, "Picture file")->required()->check(CLI::ExistingFile);
  convert_->add_option("-o,--output", outputFile_, "The PNG to write")->required();
  convert_->add_option("--width", width_, "Paper width in dots (default 576)")->check(CLI::Range(8, 4096));
  convert_->add_option("--dither", dither_, ditherHelp);
  convert_->add_option("--brightness", brightness_, "Brightness 0 to 100 (the window's slider)")
      ->check(CLI::Range(0, 100));
}

int Commands::Nv(CCommonUtil& util, const ConnectionSettings& settings) {
  CCommonNv nv;
  nv.SetCommonUtil(&util);
  nv.m_printerConfirmed = true;  // identified just now
  std::string message;
  // The override is set before dispatching, so ensure and download both convert with the method
  // --dither names, while an empty --dither keeps nv's own choice.
  if (!dither_.empty()) {
    int method = 0;
    if (!DitherMethod(method)) return Fail(ExitUsage, "--dither \"" + dither_ + "\" names no method");
    nv.m_ditheringOverride = method;
  }
  // Ensure and absent return here, before the record key below is computed.
  if (nvEnsure_->parsed()) return NvEnsure(nv, util, settings);
  if (nvAbsent_->parsed()) return NvAbsent(nv, util, settings);
  // What this computer recorded of a key code no longer holds once another
  // picture goes there or the picture goes.
  const std::string records = NvRecordKey(settings, util.m_modelName.Str());
  if (nvList_->parsed()) {
    if (!RunNv(nv, NvRunReadKeyCodes, XStringA(), out_, message)) return Fail(ExitFailed, message);
    if (out_.json) {
      std::string list = "[";
      // A comma goes before every code but the first: after "[" alone, list's size is 1.
      for (const XStringA& k : nv.m_keyCodes) list += (list.size() > 1 ? "," : "") + JsonQuote(k.Str());
      std::printf("%s]\n", list.c_str());
    } else {
      for (const XStringA& k : nv.m_keyCodes) std::printf("%s\n", k.Str().c_str());
    }
    // A script must not take the codes shown for all the printer holds.
    if (nv.m_keyCodeList == CCommonNv::KeyCodeList::Partial) {
      return Fail(ExitFailed, "the printer sent only part of its key code list");
    }
    return ExitOk;
  }
  if (nvAdd_->parsed()) {
    nv.LoadImageList();
    if (const int added = AddPictures(nv, pictures_, brightness_, false); added != ExitOk) return added;
    if (!nv.SaveImageList()) return Fail(ExitFailed, "the settings store cannot be written; the list is unchanged");
    changed_ = true;
    return ExitOk;
  }
  if (nvDownload_->parsed()) {
    // --key with no pictures, or with several, is refused, because a stored list may hold several
    // pictures.
    if (!key_.empty() && pictures_.size() != 1) return Fail(ExitUsage, "--key names the key of one picture");
    // The printer's codes first: automatic codes pass over them.
    if (!RunNv(nv, NvRunReadKeyCodes, XStringA(), out_, message)) return Fail(ExitFailed, message);
    // Against part of the list an automatic code could replace a picture.
    if (key_.empty() && nv.m_keyCodeList != CCommonNv::KeyCodeList::Whole) {
      return Fail(ExitRefused, "the printer sent only part of its key code list; name the key with --key");
    }
    if (pictures_.empty()) {
      nv.LoadImageList();
      if (nv.m_imageEntries.empty()) return Fail(ExitUsage, "no pictures given and the stored list is empty");
    } else if (const int added = AddPictures(nv, pictures_, brightness_, true); added != ExitOk) {
      return added;
    }
    // Each picture gets the next automatic code that is not among the printer's codes just read,
    // unless --key names the one key.
    CAutoKeyCode automatic;
    std::vector<std::string> keys;
    for (const auto& entry : nv.m_imageEntries) {
      const XStringA key = key_.empty() ? automatic.Next(nv.m_keyCodes) : XStringA(key_);
      const ResultCode prepared = nv.PrepareDownloadItem(*entry, key);
      // An empty result from the automatic codes means they have run out, while with --key it
      // means the given key is malformed, so the same result maps to two exit codes.
      if (prepared == ResultKeyCodeTooShort) {
        return Fail(key_.empty() ? ExitRefused : ExitUsage,
                    key_.empty() ? "no automatic key code is left" : "--key takes two signs (letters, digits)");
      }
      if (prepared == ResultNoDots) return Fail(ExitRefused, entry->name.Str() + " converts to no dot");
      // In text mode each line pairs a key with its picture's path, printed before the download is
      // sent.
      if (!out_.json) std::printf("%s\t%s\n", key.Str().c_str(), entry->path.Str().c_str());
      keys.push_back(key.Str());
    }
    // changed_ is set before the records are deleted and the download is sent, so a download that
    // fails part way still reports a change. A failed record delete is ignored.
    changed_ = true;
    for (const std::string& key : keys) static_cast<void>(DeleteNvRecord(records, key));
    if (!RunNv(nv, NvRunDownload, XStringA(), out_, message)) return Fail(ExitFailed, message);
    return ExitOk;
  }
  // Maps the remaining subcommands to their run operations through member pointers. The first
  // parsed subcommand runs, and nothing else is tried.
  static constexpr struct {
    CLI::App* Commands::*command;
    int operation;
  } kOperations[] = {{&Commands::nvPrint_, NvRunPrintImage},
                     {&Commands::nvPrintAll_, NvRunPrintAll},
                     {&Commands::nvDelete_, NvRunDeleteImage},
                     {&Commands::nvDeleteAll_, NvRunDeleteAll}};
  for (const auto& op : kOperations) {
    if (!(this->*op.command)->parsed()) continue;
    // Print-all reads the key codes first, as the list and download paths do.
    if (op.operation == NvRunPrintAll && !RunNv(nv, NvRunReadKeyCodes, XStringA(), out_, message)) {
      return Fail(ExitFailed, message);
    }
    changed_ = true;
    if (op.operation == NvRunDeleteImage || op.operation == NvRunDeleteAll) {
      // Delete-all passes an empty key to DeleteNvRecord, while a single delete passes the named
      // key. Both happen before anything is sent.
      static_cast<void>(DeleteNvRecord(records, op.operation == NvRunDeleteAll ? std::string() : key_));
    }
    if (!RunNv(nv, op.operation, XStringA(key_), out_, message)) return Fail(ExitFailed, message);
    return ExitOk;
  }
  // Reached only when no known nv subcommand was parsed.
  return Fail(ExitUsage, "no nv command");
}

int Commands::Convert() {
  int method = -1;
  // Without --dither, the stored DitheringOption is read, as a download would read it.
  if (dither_.empty()) {
    CCommonNv stored;
    method = stored.ReadDitheringOption();
  } else if (!DitherMethod(method)) {
    return Fail(ExitUsage, "--dither \"" + dither_ + "\" names no method");
  }
  const int width = width_ > 0 ? width_ : 576;
  CNvPreview preview;
  PreviewBitmap bitmap;
  // The preview drawn at the raster's own size shows each dot as one pixel.
  if (!preview.RenderPrinted(picture_, width, width, brightness_, method, bitmap) || bitmap.width == 0) {
    return Fail(ExitFailed, "\"" + picture_ + "\" is no picture the program reads");
  }
  if (!WritePng(outputFile_, bitmap)) return Fail(ExitFailed, "cannot write \"" + outputFile_ + "\"");
  // The size in dots is printed only in text mode; JSON mode prints nothing on success.
  if (!out_.json) std::printf("%d x %d dots\n", bitmap.width, bitmap.height);
  return ExitOk;
}

}  // namespace cli
