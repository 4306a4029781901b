#pragma once

#include <QWidget>

#include <optional>

namespace quelvane::ui {

/// The start delay's seconds in a large, half-transparent blue figure over the whole roasting
/// screen. It lets every click through, so the record button still cancels the countdown.
class CountdownOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit CountdownOverlay(QWidget *parent);

    /// Shows `seconds` over the parent; nothing hides it.
    void showSeconds(std::optional<int> seconds);
    int seconds() const { return m_seconds; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_seconds = 0;
};

}  // namespace quelvane::ui
