/*
 * Answers credential reads, writes and removals from a map that a test can fill and inspect
 * directly. The switches are looked at on each call, so they can be flipped mid-test; refuseWrites
 * also blocks removal but leaves reads working.
 */
#pragma once

#include "util/secure/CredentialStore.h"

#include <QMap>

// An in-memory system credential store. It can be switched to answer nothing (no store on this
// machine) or to refuse writes.
class FakeCredentialStore : public CredentialStore
{
public:
    QMap<QString, QString> entries;
    bool available = true;
    bool refuseWrites = false;
    int reads = 0;

    QCoro::Task<CredentialRead> read(QString key) override
    {
        // Counted before the checks, so reads that find no store or no entry count too.
        ++reads;
        if (!available)
            co_return CredentialRead {};
        if (!entries.contains(key))
            co_return CredentialRead { CredentialStatus::NotFound, {} };
        co_return CredentialRead { CredentialStatus::Ok, entries.value(key) };
    }

    QCoro::Task<CredentialStatus> write(QString key, QString value) override
    {
        if (!available || refuseWrites)
            co_return CredentialStatus::Unavailable;
        entries.insert(key, value);
        co_return CredentialStatus::Ok;
    }

    QCoro::Task<CredentialStatus> remove(QString key) override
    {
        if (!available || refuseWrites)
            co_return CredentialStatus::Unavailable;
        co_return entries.remove(key) ? CredentialStatus::Ok : CredentialStatus::NotFound;
    }
};
