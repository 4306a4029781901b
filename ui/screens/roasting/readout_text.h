#pragma once

#include <QChar>
#include <QString>

namespace quelvane::ui {

/// What a live readout shows when there is no reading to show: a dash no one reads as a figure.
inline QString no_reading()
{
    return QString(QChar(0x2014));  // "—"
}

}  // namespace quelvane::ui
