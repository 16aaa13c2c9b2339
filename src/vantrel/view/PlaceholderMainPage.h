#pragma once

#include <QWidget>

class QLabel;

// Stands where the main page with its panels, menus and tray will be: a title bar for the
// frameless window and the state of the connection to rclone. The main page replaces it.
class PlaceholderMainPage : public QWidget
{
    Q_OBJECT

public:
    explicit PlaceholderMainPage(QWidget *parent = nullptr);

    void setConnectionState(const QString &text);
    QString connectionState() const;

    // "Connected to rclone <version> (<address>, <os>)".
    static QString connectedText(const QString &version, const QString &address, const QString &os);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *m_titleBar = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_state = nullptr;
};
