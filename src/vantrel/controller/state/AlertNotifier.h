#pragma once

#include <QObject>
#include <QString>

// The global alert: a text that code without a view wants shown; the GUI shows it once in a notice
// dialog and clears it.
struct AlertState
{
    // May hold rclone's ANSI colour codes.
    QString message;
    bool show = false;

    bool operator==(const AlertState &) const = default;
};

// Holds the global alert of this window process (made on first use, never destroyed); changed() fires
// when the state differs. Alerts are not queued: a second alert before the first is shown replaces it.
// UI thread only.
class AlertNotifier : public QObject
{
    Q_OBJECT

public:
    static AlertNotifier &instance();

    const AlertState &state() const { return m_state; }
    // The state becomes (message, shown).
    void showAlert(const QString &message);
    // The state becomes ("", not shown).
    void clearAlert();

Q_SIGNALS:
    void changed();

private:
    AlertNotifier() = default;
    void setState(const AlertState &state);

    AlertState m_state;
};
