/*
 * Builds the background-curve group: a visibility switch, a grid of per-series switches, an
 * opacity slider with its value, the loaded log's name and details, import and remove buttons, and
 * a shortcut hint. User edits go straight to BackgroundCurveStore. The store's changed signal
 * calls showStored, which re-reads everything with signals blocked. The import button does not use
 * the store; it emits backgroundImportRequested on AppEvents.
 */
#include "screens/settings/background_curve_section.h"

#include "roasting/units.h"
#include "services/translator.h"
#include "stores/background_curve_store.h"
#include "widgets/app_events.h"
#include "widgets/widget_helpers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quelvane::ui {
namespace {

/// The series a background offers, in the order the section lists them, with their labels' keys.
struct SeriesChoice
{
    // key is what setSeries and shows receive. label is the translation key under
    // "roasting:background.series.".
    const char *key;
    const char *label;
};
// Eight choices laid out four to a row give two rows. "power" is labelled "burner" and "fan" is
// labelled "air".
constexpr SeriesChoice series_choices[] = {{"bt", "bt"},       {"et", "et"},     {"btRor", "btRor"},   {"etRor", "etRor"},
                                           {"power", "burner"}, {"fan", "air"}, {"damper", "damper"}, {"drum", "drum"}};

}  // namespace

BackgroundCurveSection::BackgroundCurveSection(UiContext &context, BackgroundCurveStore &store, QWidget *parent)
    : QWidget(parent), m_context(context), m_store(store)
{
    setObjectName(QStringLiteral("backgroundCurveSection"));
    const auto t = [&](const QString &key, const QHash<QString, QString> &values = {}) {
        return m_context.translator.t(QStringLiteral("roasting:background.") + key, values);
    };
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new QGroupBox(t(QStringLiteral("title")), this);
    outer->addWidget(box);
    auto *column = new QVBoxLayout(box);

    m_visible = new QCheckBox(t(QStringLiteral("show")), box);
    m_visible->setObjectName(QStringLiteral("background.visible"));
    // The store offers only a toggle. The comparison keeps a switch set to the current state from
    // flipping it.
    connect(m_visible, &QCheckBox::toggled, this, [this](bool on) {
        if (on != m_store.isVisible())
            m_store.toggleVisibility();
    });
    column->addWidget(m_visible);

    auto *series = new QGridLayout;
    int index = 0;
    for (const SeriesChoice &choice : series_choices) {
        const QString key = QLatin1String(choice.key);
        auto *check = new QCheckBox(t(QStringLiteral("series.") + QLatin1String(choice.label)), box);
        check->setObjectName(QStringLiteral("background.series.") + key);
        connect(check, &QCheckBox::toggled, this, [this, key](bool on) { m_store.setSeries(key, on); });
        // The row is index / 4 and the column is index % 4. For example, index 5 ("fan") lands in
        // row 1, column 1.
        series->addWidget(check, index / 4, index % 4);
        // std::map iterates in key order, not the order above. Only showStored iterates it, and
        // there the order does not matter.
        m_series.emplace(key, check);
        ++index;
    }
    column->addLayout(series);

    auto *opacity_row = new QHBoxLayout;
    opacity_row->addWidget(new QLabel(t(QStringLiteral("opacity")), box));
    m_opacity = new QSlider(Qt::Horizontal, box);
    m_opacity->setObjectName(QStringLiteral("background.opacity"));
    m_opacity->setRange(1, 10);  // 0.1 … 1.0 in steps of 0.1
    m_opacity->setPageStep(1);
    // The slider counts tenths, so 7 sets an opacity of 0.7.
    connect(m_opacity, &QSlider::valueChanged, this, [this](int tenths) { m_store.setOpacity(tenths / 10.0); });
    opacity_row->addWidget(m_opacity, 1);
    m_opacity_value = new QLabel(box);
    m_opacity_value->setObjectName(QStringLiteral("background.opacityValue"));
    m_opacity_value->setMinimumWidth(36);
    opacity_row->addWidget(m_opacity_value);
    column->addLayout(opacity_row);

    auto *file_row = new QHBoxLayout;
    auto *file_column = new QVBoxLayout;
    m_file = plain_label(QString(), box, "background.file");  // a log's title is the user's text
    m_file->setWordWrap(true);
    file_column->addWidget(m_file);
    m_details = plain_label(QString(), box, "background.details");
    file_column->addWidget(m_details);
    file_row->addLayout(file_column, 1);
    auto *import = new QPushButton(t(QStringLiteral("import")), box);
    import->setObjectName(QStringLiteral("background.import"));
    // The same import as Control-B, so the two can never differ.
    connect(import, &QPushButton::clicked, this, [] { Q_EMIT AppEvents::instance().backgroundImportRequested(); });
    file_row->addWidget(import);
    m_remove = new QPushButton(t(QStringLiteral("remove")), box);
    m_remove->setObjectName(QStringLiteral("background.remove"));
    // Removal goes straight to the store. Its changed signal then shows "none" and disables the
    // button.
    connect(m_remove, &QPushButton::clicked, &m_store, &BackgroundCurveStore::removeCurve);
    file_row->addWidget(m_remove);
    column->addLayout(file_row);

    // NativeText writes the shortcut the way the platform usually shows it.
    const QString keys = QKeySequence(Qt::CTRL | Qt::Key_B).toString(QKeySequence::NativeText);
    column->addWidget(plain_label(t(QStringLiteral("shortcut"), {{QStringLiteral("keys"), keys}}), box, "background.shortcut"));

    connect(&m_store, &BackgroundCurveStore::changed, this, &BackgroundCurveSection::showStored);
    showStored();
}

void BackgroundCurveSection::showStored()
{
    const auto t = [&](const QString &key, const QHash<QString, QString> &values = {}) {
        return m_context.translator.t(QStringLiteral("roasting:background.") + key, values);
    };
    {
        const QSignalBlocker quiet(m_visible);
        m_visible->setChecked(m_store.isVisible());
    }
    for (const auto &[key, check] : m_series) {
        const QSignalBlocker quiet(check);
        check->setChecked(m_store.series().shows(key));
    }
    {
        const QSignalBlocker quiet(m_opacity);
        // Converts the opacity to tenths, rounds it and clamps it to the slider's range. 0.66
        // becomes 7, and 0.04 becomes 0, which is clamped to 1.
        m_opacity->setValue(std::clamp(static_cast<int>(std::lround(m_store.opacity() * 10)), 1, 10));
    }
    // The label shows the store's value, not the slider's. A stored 0.04 reads "0.0" while the
    // slider sits at 1.
    m_opacity_value->setText(QString::number(m_store.opacity(), 'f', 1));

    const auto &curve = m_store.curve();
    // With no curve, remove is disabled, the details are hidden and the file label reads "none",
    // and the function returns early.
    m_remove->setEnabled(curve.has_value());
    m_details->setVisible(curve.has_value());
    if (!curve) {
        m_file->setText(t(QStringLiteral("none")));
        return;
    }
    // Falls back to the file path when the log has no name.
    m_file->setText(QString::fromStdString(curve->name.empty() ? curve->filePath : curve->name));
    // The details give the number of time-series points and the curve's total duration, formatted
    // as a roast time.
    m_details->setText(t(QStringLiteral("details"),
                         {{QStringLiteral("count"), QString::number(curve->timeSeries.size())},
                          {QStringLiteral("duration"), QString::fromStdString(format_roast_time(curve->totalDuration()))}}));
}

}  // namespace quelvane::ui
