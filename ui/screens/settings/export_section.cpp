/*
 * Shows and edits the two export settings kept in the general settings store: the automatic
 * Artisan-log export flag and the export directory. A user change is written to the store at once.
 * `showStored` copies the stored values back into the widgets at build and on every store change,
 * with the check box's signals blocked so this does not write back. The directory comes from
 * `m_choose`, which defaults to the system directory dialog.
 */
#include "screens/settings/export_section.h"

#include "services/translator.h"
#include "stores/general_settings_store.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quelvane::ui {

ExportSection::ExportSection(UiContext &context, QWidget *parent, ChooseDirectory choose)
    : QWidget(parent), m_context(context), m_choose(std::move(choose))
{
    // Without a chooser passed in, the dialog starts in the stored directory, or in the home
    // directory when none is stored.
    if (!m_choose)
        m_choose = [](QWidget *owner, const QString &current) {
            return QFileDialog::getExistingDirectory(owner, QString(), current.isEmpty() ? QDir::homePath() : current);
        };
    setObjectName(QStringLiteral("exportSettings"));
    const auto t = [&](const char *key) { return m_context.translator.t(QStringLiteral("settings:export.") + QLatin1String(key)); };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *title = new QLabel(m_context.translator.t(QStringLiteral("settings:sections.export")), this);
    title->setObjectName(QStringLiteral("viewHeading"));
    column->addWidget(title);

    auto *alog = new QGroupBox(t("alog"), this);
    auto *rows = new QVBoxLayout(alog);
    m_auto_export = new QCheckBox(t("autoExport"), alog);
    m_auto_export->setObjectName(QStringLiteral("autoExportAlog"));
    rows->addWidget(m_auto_export);
    auto *directory_caption = new QLabel(t("directory"), alog);
    rows->addWidget(directory_caption);
    auto *directory_row = new QHBoxLayout;
    // A path is the user's own text: never read as markup.
    m_directory = new QLabel(alog);
    m_directory->setObjectName(QStringLiteral("exportDir"));
    m_directory->setTextFormat(Qt::PlainText);
    m_directory->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_directory->setWordWrap(true);
    directory_row->addWidget(m_directory, 1);
    auto *browse = new QPushButton(t("browse"), alog);
    browse->setObjectName(QStringLiteral("browseExportDir"));
    directory_row->addWidget(browse);
    rows->addLayout(directory_row);
    column->addWidget(alog);
    column->addStretch(1);

    // Each toggle stores only the one key, leaving the other settings as they are.
    connect(m_auto_export, &QCheckBox::toggled, this, [this](bool on) { m_context.settings.set(Json{{"autoExportAlog", on}}); });
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen = m_choose(this, m_context.settings.settings().exportDir);
        // An empty answer means the dialog was cancelled and the stored directory is kept.
        // Otherwise the path is stored with native separators; for example "C:/roasts" is stored
        // as "C:\roasts" on Windows.
        if (!chosen.isEmpty())
            m_context.settings.set(Json{{"exportDir", QDir::toNativeSeparators(chosen).toStdString()}});
    });
    showStored();
    connect(&m_context.settings, &GeneralSettingsStore::changed, this, &ExportSection::showStored);
}

void ExportSection::showStored()
{
    const GeneralSettings &s = m_context.settings.settings();
    // Blocks `toggled` while the stored value is shown, so showing it does not store it again.
    const QSignalBlocker quiet(m_auto_export);
    m_auto_export->setChecked(s.autoExportAlog);
    // With no directory stored, the label shows the translated prompt text in its place.
    m_directory->setText(s.exportDir.isEmpty() ? m_context.translator.t(QStringLiteral("settings:export.selectDirectory"))
                                               : s.exportDir);
}

}  // namespace quelvane::ui
