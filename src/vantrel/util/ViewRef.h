#pragma once

#include <QObject>
#include <QPointer>

// The calling view of an operation, or none. Operations given a reference add API call log entries and
// may show dialogs; mounted() says whether the view still exists. Calls without one stay silent.
class ViewRef
{
public:
    ViewRef() = default;
    explicit ViewRef(QObject *view)
        : m_view(view)
        , m_given(view != nullptr)
    {
    }

    bool isNone() const { return !m_given; }
    bool mounted() const { return m_given && !m_view.isNull(); }
    QObject *view() const { return m_view.data(); }

    // The main page's process-wide reference, used by code without a view of its own; none until the
    // main page registers itself.
    static ViewRef mainPage();
    static void setMainPage(QObject *mainPage);

private:
    QPointer<QObject> m_view;
    bool m_given = false;
};
