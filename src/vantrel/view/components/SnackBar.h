#pragma once

#include <QList>
#include <QString>

class QWidget;

// A short floating message at the bottom of a view's window that goes by itself. A new message on
// the same window replaces the one shown there. Nothing is shown without a context (or once it is gone).
// UI thread only.
class SnackBar
{
public:
    SnackBar() = delete;

    // The ground colour: the theme's inverse surface, green for a success, the error colour for a failure.
    enum class Tone { neutral, success, error };

    static void show(QWidget *context, const QString &text, int durationMs, Tone tone = Tone::neutral);

    // Seen by tests: a message goes by itself and the next one replaces it, so tests read this record of
    // the messages shown since the last clearShown(), oldest first (at most the last 50).
    static QList<QString> shown();
    static void clearShown();
};
