#pragma once

#include <QColor>
#include <QFrame>
#include <QMargins>

#include <optional>

// The rounded, lightly coloured panel that holds the body of a dialog: surface-bright with corner
// radius 10 unless the caller gives a decoration of its own. Width and height, when given, fix the
// panel's size; padding goes around the child.
class CustomContainerInDlg : public QFrame
{
    Q_OBJECT

public:
    struct Decoration
    {
        QColor colour;
        int radius = 0;
        QColor border;
    };

    struct Options
    {
        std::optional<int> width;
        std::optional<int> height;
        QMargins padding;
        std::optional<Decoration> decoration;
    };

    // Takes over child (may be null).
    CustomContainerInDlg(QWidget *child, const Options &options, QWidget *parent = nullptr);
    explicit CustomContainerInDlg(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_child = nullptr;
    std::optional<Decoration> m_decoration;
};
