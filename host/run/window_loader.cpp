/*
 * Resolves the window module's functions at run time with dlopen and dlsym and calls through them.
 * open_window() has load_module() find and load the module on first use, then hands the call to
 * its entry; the leak suppressions come through a second pointer filled by the same load. The
 * module is not closed, so both pointers stay valid.
 */
#include "host/run/window_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "host/run/program_files.h"

namespace host {

namespace {

using LeakSuppressionsEntry = const char* (*)();
LeakSuppressionsEntry g_leak_suppressions = nullptr;

// The module's open function, or null with the reason in `error`.
OpenWindowEntry load_module(std::string& error) {
  static OpenWindowEntry entry = nullptr;
  // Only a success is remembered: after a failure the next call searches and loads again.
  if (entry) return entry;
  std::optional<ProgramFiles> files = program_files(error);
  if (!files) return nullptr;
  const std::filesystem::path& path = files->window_module;
  if (std::string search = window_module_search(*files); !search.empty()) {
    error =
        std::string("cannot open a window: found no module ") + kWindowModuleName + ": " + search;
    return nullptr;
  }
  // RTLD_NOW: a module that does not fit this program is refused here, not halfway through a run.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = dlerror();
    error = "cannot open a window: cannot load " + path.string() + " (" +
            (why ? why : "unknown error") + ")";
    return nullptr;
  }
  entry = reinterpret_cast<OpenWindowEntry>(dlsym(module, kWindowEntryName));
  if (entry == nullptr) {
    error = "cannot open a window: " + path.string() + " has no " + kWindowEntryName;
    return nullptr;
  }
  // Optional, unlike the entry above: without this symbol the pointer stays null and
  // window_leak_suppressions() gives an empty string.
  g_leak_suppressions =
      reinterpret_cast<LeakSuppressionsEntry>(dlsym(module, "morlevan_window_leak_suppressions"));
  return entry;
}

}  // namespace

std::unique_ptr<WindowFrontEnd> open_window(const SdlFrontEnd::Settings& settings,
                                            RunControl& control, std::string& error) {
  OpenWindowEntry entry = load_module(error);
  if (entry == nullptr) return nullptr;
  return std::unique_ptr<WindowFrontEnd>(entry(settings, control, error));
}

const char* window_leak_suppressions() {
  return g_leak_suppressions ? g_leak_suppressions() : "";
}

}  // namespace host
