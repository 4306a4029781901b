/*
 * Builds three sliders for the input filter settings in the general settings store. Each slider
 * writes its setting on every value change. Sliders move in whole steps, and each setting is steps
 * × scale. The label beside a slider shows that value with the field's number of decimals.
 */
#include "screens/settings/input_filter_section.h"

#include "services/translator.h"
#include "stores/general_settings_store.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace quelvane::ui {

InputFilterSection::InputFilterSection(UiContext &context, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("inputFilter"));
    const auto t = [&](const char *key) { return context.translator.t(QStringLiteral("roasting:filter.") + QLatin1String(key)); };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *box = new QGroupBox(t("title"), this);
    auto *form = new QFormLayout(box);
    const auto &s = context.settings.settings();

    // Each slider with its value beside it; the value text is the slider's own, with no unit where
    // the setting has none.
    struct Field
    {
        const char *key;
        const char *setting;
        int max;         // in slider steps
        double scale;    // setting = steps × scale
        int decimals;
        double current;
    };
    // For example, a stored `duplicateInterpolation` of 0.3 becomes lround(0.3 / 0.1) = 3 steps
    // out of 10, shown as "0.3". The other two settings use a scale of 1, so steps equal the
    // setting.
    const Field fields[] = {
        {"duplicateInterpolation", "duplicateInterpolation", 10, 0.1, 1, s.duplicateInterpolation},
        {"spikeFilter", "spikeFilterLevel", 5, 1, 0, static_cast<double>(s.spikeFilterLevel)},
        {"smoothingWindow", "baseSmoothWindow", 20, 1, 0, static_cast<double>(s.baseSmoothWindow)},
    };
    for (const Field &field : fields) {
        auto *row = new QHBoxLayout;
        auto *slider = new QSlider(Qt::Horizontal, box);
        slider->setObjectName(QLatin1String(field.key));
        slider->setRange(0, field.max);
        // Rounds to the nearest step; the slider clamps a stored value outside 0..max to the
        // range. This happens before the signal is connected, so nothing is written back.
        slider->setValue(static_cast<int>(std::lround(field.current / field.scale)));
        auto *value = new QLabel(box);
        value->setObjectName(QLatin1String(field.key) + QStringLiteral(".value"));
        value->setMinimumWidth(40);
        const auto show = [value, field](int steps) { value->setText(QString::number(steps * field.scale, 'f', field.decimals)); };
        show(slider->value());
        const std::string setting = field.setting;
        const double scale = field.scale;
        // Settings with no decimals are stored as the integer step count; the fractional one is
        // stored as the double steps × scale.
        const bool whole = field.decimals == 0;
        // The context is captured by reference, and every step while dragging stores a new value.
        connect(slider, &QSlider::valueChanged, this, [&context, show, setting, scale, whole](int steps) {
            show(steps);
            context.settings.set(whole ? Json{{setting, steps}} : Json{{setting, steps * scale}});
        });
        row->addWidget(slider, 1);
        row->addWidget(value);
        form->addRow(t(field.key), row);
    }
    column->addWidget(box);
}

}  // namespace quelvane::ui
