#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Takes the addresses the desktop would open: install it with QDesktopServices::setUrlHandler(scheme,
// &recorder, "open") and read what was opened.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};
