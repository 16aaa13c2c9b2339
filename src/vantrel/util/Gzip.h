#pragma once

#include <QByteArray>

// The gzip form of the data (RFC 1952) at zlib's default level (6) with its default window and memory;
// empty when compression failed. Any thread.
QByteArray gzipCompress(const QByteArray &data);
