#pragma once

#include <QByteArray>
#include <QList>

// Answers to operations/list for the listing decoder's tests: each with whether reading it whole gives a
// listing. Kept apart from the test class: moc does not read raw string literals.
struct ListingCase
{
    const char *name;
    QByteArray body;
    bool ok;
};

// One entry with every required field, followed by the given fields (which may repeat a key).
QByteArray listingEntry(const QByteArray &fields = {});
QByteArray listingAnswer(const QList<QByteArray> &entries);
QList<ListingCase> listingCases();
