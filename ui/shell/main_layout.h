#pragma once

#include "widgets/screen_context.h"

#include <QHash>
#include <QWidget>

class QListWidget;
class QStackedWidget;

namespace quelvane::ui {

/// The navigation bar beside the main area, which shows one view at a time.
class MainLayout : public QWidget
{
    Q_OBJECT

public:
    MainLayout(UiContext &context, QWidget *parent = nullptr);

    /// The section ids of the settings view, in their order.
    static const QStringList &settings_sections();

private:
    QWidget *placeholder_view(const QString &heading_key);
    QWidget *settings_view();
    QWidget *section_view(const QString &section);
    void show_view(const QString &view);
    void show_section(const QString &section);

    UiContext &m_context;
    QStackedWidget *m_views = nullptr;
    QHash<QString, QWidget *> m_pages;
    QListWidget *m_sections = nullptr;
    QStackedWidget *m_section_pages = nullptr;
};

}  // namespace quelvane::ui
