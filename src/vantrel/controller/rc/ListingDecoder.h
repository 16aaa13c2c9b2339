#pragma once

#include "model/FileItem.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

#include <memory>

// The items of a listing, or why the answer is none.
struct DecodedListing
{
    QList<FileItem> items;
    QString error;
};

// Decodes rclone's operations/list answer while it arrives. feed() cuts the "list" array into slices of
// whole entries as the pieces come in and hands each slice to the decoding workers at once, so that
// little is left to do when the last piece arrives and the answer is never held whole. Everything
// outside the entries is kept and checked as one small document at the end, so a malformed answer
// fails as it would when read whole: strict JSON, a "list" array of objects, each entry read by
// FileItem::fromJson.
//
// feed() and end() are called from one thread at a time (the receiving thread), then the slices are
// awaited and assemble() makes the result (on any thread). While the answer arrives, feed() also moves the
// items of the slices decoded so far, in order, into the one list of the result, so that a large listing
// is never held twice (in its slices and in the result). Not copyable; hold it by shared pointer.
class ListingDecoder
{
public:
    explicit ListingDecoder(const FileItem &folder);
    ListingDecoder(const ListingDecoder &) = delete;
    ListingDecoder &operator=(const ListingDecoder &) = delete;

    void feed(const QByteArray &piece);
    // After the last piece.
    void end();
    // The decodings in flight; await them all before assemble().
    QList<QFuture<DecodedListing>> slices() const { return m_slices; }
    // The items in the order of the answer, or the first failure. Call once.
    DecodedListing assemble();

    // Seen by tests: the whole answer in one call, which the tests compare with the same answer read in pieces as the
    // application reads it.
    // The whole answer at once, waiting for the workers; for callers off the UI thread.
    static DecodedListing decode(const QByteArray &body, const FileItem &folder);

private:
    void fail(const QString &error);
    void closeSlice(bool force);
    // Moves the leading decoded slices' items into m_items; with wait, every slice's.
    void takeDecodedSlices(bool wait);
    // Makes room in m_items for adding more items, in pages of its own once the list is large.
    void makeRoomForItems(qsizetype adding);

    struct Context;
    std::shared_ptr<const Context> m_context;

    QByteArray m_skeleton; // the answer without the entries of "list"
    QByteArray m_slice; // "[" and the whole entries so far, comma-separated
    qsizetype m_sliceEntries = 0;
    QList<QFuture<DecodedListing>> m_slices;
    QList<FileItem> m_items; // of the slices taken so far
    QString m_sliceError; // the first failure of a slice taken
    QString m_error;

    // Where the reading stands.
    int m_depth = 0;
    bool m_inString = false;
    bool m_escape = false;
    bool m_sawTop = false;
    bool m_topIsObject = false;
    bool m_inList = false; // inside the top-level "list" array
    bool m_inEntry = false;
    bool m_expectEntry = true; // after "[" or ",": an entry (or, right after "[", the end) comes next
    bool m_listHasEntries = false;
    bool m_stringIsKey = false; // the last top-level string has ended and may be a key
    QByteArray m_string; // the last top-level string as written
    QByteArray m_key; // the key whose value comes next at the top level
};
