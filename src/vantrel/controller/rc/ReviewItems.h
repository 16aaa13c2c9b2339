#pragma once

#include <QString>
#include <QStringList>

class AppLocalizations;

// What an item that an import names for review does, in plain words, so that the user who agrees knows to
// what: a flag as it reaches rclone ("--name" or "--name=value": runs which program, reads which configuration,
// writes where), or an on-the-fly remote or connection string (runs which program, reads which file, sends the
// stored login of which remote to which address, which options it changes). Every item gets a description, one
// of no known kind included. The item stands as written (it is the file's own text, which the user decides
// on); a description does not repeat the value of a secret option. Plain functions, any thread.
namespace reviewitems {

// What the item does: the descriptions of its parts, joined.
QString whatItDoes(const AppLocalizations &l10n, const QString &item);

// The review line of an item: the item as written and what it does.
QString line(const AppLocalizations &l10n, const QString &item);
QStringList lines(const AppLocalizations &l10n, const QStringList &items);

} // namespace reviewitems
