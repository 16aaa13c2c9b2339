/*
 * The three public pickers differ only in the kind they hand to pick, which does the work. In test
 * mode pick records the title and takes its answer from a queue filled by setNextResult; otherwise
 * it sets up a QFileDialog and waits for it through openForAnswer. The queue and the recorded
 * titles are function-local statics, shared by the whole process until clearTestResults empties
 * them.
 */
#include "view/components/FilePicker.h"

#include "view/components/DialogSeam.h"

#include <QFileDialog>
#include <QPointer>

#include <deque>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

std::deque<std::pair<FilePicker::Kind, QString>> &results()
{
    static std::deque<std::pair<FilePicker::Kind, QString>> queue;
    return queue;
}

QList<QString> &askedPickers()
{
    static QList<QString> asked;
    return asked;
}

QString kindName(FilePicker::Kind kind)
{
    switch (kind) {
    case FilePicker::Kind::openFile:
        return u"file to open"_s;
    case FilePicker::Kind::saveFile:
        return u"file to save"_s;
    case FilePicker::Kind::folder:
        return u"folder"_s;
    }
    return {};
}

} // namespace

QCoro::Task<QString> FilePicker::openFile(QWidget *parent, QString title, QString directory, QString filter)
{
    // Not a coroutine itself: it passes on pick's task. pick takes its texts by value, so they
    // live in its coroutine frame while it waits.
    return pick(Kind::openFile, parent, std::move(title), std::move(directory), std::move(filter));
}

QCoro::Task<QString> FilePicker::saveFile(QWidget *parent, QString title, QString suggested, QString filter)
{
    return pick(Kind::saveFile, parent, std::move(title), std::move(suggested), std::move(filter));
}

QCoro::Task<QString> FilePicker::pickFolder(QWidget *parent, QString title, QString directory)
{
    return pick(Kind::folder, parent, std::move(title), std::move(directory), QString());
}

QCoro::Task<QString> FilePicker::pick(Kind kind, QWidget *parent, QString title, QString place, QString filter)
{
    if (dialogseam::isTestMode()) {
        // Recorded before the queue is looked at, so a picker that finds no answer is listed in
        // askedTitles too.
        askedPickers().append(title);
        if (results().empty()) {
            dialogseam::reportUnanswered(u"A picker of a "_s + kindName(kind) + u" found no result: \""_s + title
                                         + u"\""_s);
            co_return QString();
        }
        const std::pair<Kind, QString> next = results().front();
        // Taken off before the kind is compared, so a result of the wrong kind is used up. With a
        // folder result and then a file result queued, openFile reports the mismatch and a second
        // openFile gets the file.
        results().pop_front();
        if (next.first != kind) {
            dialogseam::reportUnanswered(u"The picker \""_s + title + u"\" asks for a "_s + kindName(kind)
                                         + u", the queued result is for a "_s + kindName(next.first));
            co_return QString();
        }
        co_return next.second;
    }

    // Guarded because the parent may delete the dialog during the wait; if it survives,
    // openForAnswer deletes it.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, title, place, filter);
    switch (kind) {
    case Kind::openFile:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case Kind::saveFile:
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        break;
    case Kind::folder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    // The selection is read while the dialog still exists; value(0) answers an empty text for an
    // empty list. A cancelled or vanished dialog gives no value, which becomes the same empty text
    // below.
    const auto chosen
        = co_await dialogseam::openForAnswer(dialog, [](QFileDialog &d) { return d.selectedFiles().value(0); });
    co_return chosen.value_or(QString());
}

void FilePicker::setNextResult(Kind kind, const QString &path)
{
    results().emplace_back(kind, path);
}

int FilePicker::pendingResults()
{
    return int(results().size());
}

QList<QString> FilePicker::askedTitles()
{
    return askedPickers();
}

void FilePicker::clearTestResults()
{
    results().clear();
    askedPickers().clear();
}
