#pragma once

namespace quelvane::ui {

class AuthClient;
class BackgroundCurveStore;
class BackendClient;
class BatchStore;
class BatchSync;
class ChartSettingsStore;
class DeviceStore;
class GeneralSettingsStore;
class HandoffSender;
class ListPreferencesStore;
struct LibraryContext;
class LocalStorage;
class Navigator;
class PlaybackStore;
class ProfileStore;
class ProfileSync;
class ReplayStore;
class SettingsSync;
class ReferenceCurveStore;
class RoastingStore;
struct ScreenDrafts;
class SignInGate;
class ToastService;
class Translator;

/// What every screen reads and calls: services and stores that live as long as the window.
struct UiContext
{
    Translator &translator;
    ToastService &toasts;
    Navigator &navigator;
    SignInGate &gate;
    AuthClient &auth;
    GeneralSettingsStore &settings;
    DeviceStore &device;
    LocalStorage &storage;
    BackendClient *backend = nullptr;  // absent in tests of screens that need no back end
    LibraryContext *library = nullptr;  // the library's stores and the auto-connect watcher
    // The live roast and the chart settings outlive the screens (rebuilt on a language change).
    RoastingStore *roasting = nullptr;
    ChartSettingsStore *chart = nullptr;
    // The curves drawn behind the live roast.
    BackgroundCurveStore *background = nullptr;
    ReferenceCurveStore *reference = nullptr;
    // The batch history's stores (the list's choices persist; the batches are reread on demand).
    BatchStore *batches = nullptr;
    ListPreferencesStore *listPreferences = nullptr;
    PlaybackStore *playback = nullptr;  // the loaded profile's playback, running on every screen
    ProfileStore *profiles = nullptr;
    ReplayStore *replay = nullptr;  // a log replay keeps playing while another screen shows
    SettingsSync *settingsSync = nullptr;  // the general settings' remote copy (the General screen's "Sync"
    HandoffSender *handoff = nullptr;  // the live roast's handoff to another device (signed in only
    BatchSync *batchSync = nullptr;  // the batches' remote copy (absent without a back end)
    ProfileSync *profileSync = nullptr;  // absent without the back end
    ScreenDrafts *drafts = nullptr;  // what the screens were editing when they were last drawn again
};

}  // namespace quelvane::ui
