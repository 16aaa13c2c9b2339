#include "util/comm/CommFrame.h"

namespace {
// A peer that never sends a newline must not make us buffer without bound.
constexpr qsizetype maxMessageBytes = 64 * 1024;
} // namespace

QByteArray CommMessage::encode(const QString &text)
{
    return text.toLatin1() + '\n';
}

QString CommMessage::activationTokenOf(const QString &text)
{
    const QLatin1StringView prefix(activationTokenPrefix);
    if (!text.startsWith(prefix))
        return {};
    const QString token = text.mid(prefix.size());
    if (token.isEmpty() || token.size() > 512)
        return {};
    // A blank is the launcher's own (its name, a host): the startup notice quotes it when it ends the notification.
    for (const QChar c : token) {
        if (c.unicode() < 0x20 || c.unicode() >= 0x7f)
            return {};
    }
    return token;
}

QStringList CommFrameReader::feed(const QByteArray &bytes)
{
    m_buffer += bytes;
    QStringList messages;
    qsizetype newline;
    while ((newline = m_buffer.indexOf('\n')) >= 0) {
        const QString text = QString::fromLatin1(m_buffer.left(newline)).trimmed();
        m_buffer.remove(0, newline + 1);
        if (!text.isEmpty())
            messages << text;
    }
    if (m_buffer.size() > maxMessageBytes)
        m_buffer.clear();
    return messages;
}
