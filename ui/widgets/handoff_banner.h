#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace quelvane::ui {

class HandoffReceiver;
struct HandoffContext;
class ToastService;
class Translator;

/// The request line: "{{bean}} | {{elapsed}} elapsed | BT: {{bt}}°C" with the bean's name (else its
/// id, else the profile's name) and the roast clock as minutes and seconds.
QString handoff_request_line(const Translator &translator, const HandoffContext &context);

/// The handoff request over whatever screen shows, while another device offers its roast: what it is,
/// "Reject", and "Accept & Continue Roasting" once the whole recording has arrived. A request that
/// goes away unanswered says why in a toast.
class HandoffBanner : public QFrame
{
    Q_OBJECT

public:
    HandoffBanner(const Translator &translator, ToastService &toasts, HandoffReceiver &receiver, QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void place();

    const Translator &m_tr;
    HandoffReceiver &m_receiver;
    QLabel *m_line = nullptr;
    QLabel *m_transfer = nullptr;
    QPushButton *m_accept = nullptr;
};

}  // namespace quelvane::ui
