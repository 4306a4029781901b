#pragma once

class QMenuBar;
class QWidget;

namespace quelvane::ui {

class QuitGuard;
class Translator;

/// Builds the application menu: "Quelvane Scope" (Quit), "파일" (import an Artisan log), "편집" (the
/// standard editing items) and "윈도우" (minimise, close).
void build_app_menu(QMenuBar &bar, QWidget &window, const Translator &translator, QuitGuard &quit);

}  // namespace quelvane::ui
