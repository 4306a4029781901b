#pragma once

#include <QWidget>

namespace quelvane::ui {

class Translator;

/// The roasting screen's keys, listed so a roaster can learn them before the beans are in.
class ShortcutsSection : public QWidget
{
    Q_OBJECT

public:
    explicit ShortcutsSection(const Translator &translator, QWidget *parent = nullptr);
};

}  // namespace quelvane::ui
