/*
 * Replaces the alert as a whole and emits changed() only on a difference, so repeating the message
 * already shown stays silent.
 */
#include "controller/state/AlertNotifier.h"

AlertNotifier &AlertNotifier::instance()
{
    static auto *notifier = new AlertNotifier;
    return *notifier;
}

void AlertNotifier::showAlert(const QString &message)
{
    setState({ message, true });
}

void AlertNotifier::clearAlert()
{
    setState({});
}

void AlertNotifier::setState(const AlertState &state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT changed();
}
