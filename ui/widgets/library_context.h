#pragma once

namespace quelvane::ui {

class AutoConnect;
class PresetSync;
class RoasterSync;
class BeanStore;
class PresetStore;
class RegisterScannerStore;
class RoasterActions;
class RoasterStore;

/// The library's stores and the auto-connect watcher, owned by the shell so they outlive the
/// screens (which are rebuilt on a change of language).
struct LibraryContext
{
    RoasterStore &roasters;
    PresetStore &presets;
    BeanStore &beans;
    RoasterActions &actions;
    RegisterScannerStore &scanner;
    AutoConnect *autoConnect = nullptr;  // absent without the back end
    RoasterSync *roasterSync = nullptr;  // absent without the back end
    PresetSync *presetSync = nullptr;
};

}  // namespace quelvane::ui
