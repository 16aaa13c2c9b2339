#include "util/comm/CommFrame.h"

namespace {
// A peer that never sends a newline must not make us buffer without bound.
constexpr qsizetype maxMessageBytes = 64 * 1024;
} // namespace

QByteArray CommMessage::encode(const QString &text)
{
    return text.toLatin1() + '\n';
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
