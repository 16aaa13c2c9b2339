# Runs the check of functions only tests reach (tools/check_reached_functions.py) on a small tree made here, one
# case per run: cmake -DCASE=<case> -DWORK=<folder> -DPYTHON=<python> -DTOOL=<check_reached_functions.py>
# -P check_reached.cmake. The check's own output is printed; the test's expected message decides.
cmake_minimum_required(VERSION 3.25)
set(root ${WORK}/${CASE})
file(REMOVE_RECURSE ${root})

# What every case holds, each reached or not looked at: a constructor, a destructor, an operator, an
# override, a signal, slots reached by function pointer and by name in a text, a seam in a test-access
# group that a test calls, a template, a member reached through a same-named call.
file(WRITE ${root}/src/Widget.h [[
#pragma once
#include <QObject>

class Widget : public QObject
{
    Q_OBJECT
public:
    explicit Widget(QObject *parent = nullptr);
    ~Widget() override;
    bool operator==(const Widget &) const = default;
    int size() const;
    bool event(QEvent *e) override;

    // Seen by tests: the row a click picked last, and a way to pick one
    // without a click.
    int lastRow() const { return m_row; }
    void pickRow(int row);

    // The text the paint shows.
    QString label() const;

signals:
    void changed();

private slots:
    void refresh();
    void onFinished();
    void onTimeout();

private:
    int m_row = 0;
};

template <typename T>
T twice(T value)
{
    return value + value;
}
]])
file(WRITE ${root}/src/Widget.cpp [[
#include "Widget.h"

Widget::Widget(QObject *parent)
    : QObject(parent)
{
    connect(this, &Widget::changed, this, &Widget::refresh);
    QMetaObject::invokeMethod(this, "onTimeout", Qt::QueuedConnection);
    connect(parent, SIGNAL(destroyed()), this, SLOT(onFinished()));
}

Widget::~Widget() = default;

int Widget::size() const
{
    return label().size();
}

bool Widget::event(QEvent *e)
{
    return QObject::event(e);
}

void Widget::pickRow(int row)
{
    m_row = row;
}

QString Widget::label() const
{
    return {};
}

void Widget::refresh() {}
void Widget::onFinished() {}
void Widget::onTimeout() {}
]])
file(WRITE ${root}/src/main.cpp [[
#include "Widget.h"

int main()
{
    Widget widget;
    return twice(widget.size());
}
]])
file(WRITE ${root}/tests/tst_Widget.cpp [[
void tst_Widget::rows()
{
    Widget widget;
    widget.pickRow(3);
    QCOMPARE(widget.lastRow(), 3);
}
]])

if(CASE STREQUAL "test_only")
    file(WRITE ${root}/src/Parser.h [[
#pragma once
int nestingDepth(const QString &text);
]])
    file(WRITE ${root}/src/Parser.cpp [[
#include "Parser.h"
int nestingDepth(const QString &text)
{
    return text.count(u'(');
}
]])
    file(WRITE ${root}/tests/tst_Parser.cpp [[
void tst_Parser::depth()
{
    QCOMPARE(nestingDepth(u"(("_s), 2);
}
]])
elseif(CASE STREQUAL "after_the_group" OR CASE STREQUAL "after_a_blank_line")
    # A test-access group ends at the next comment line, or at a blank line.
    if(CASE STREQUAL "after_the_group")
        set(between "    // How wide the panel is.")
    else()
        set(between "")
    endif()
    file(WRITE ${root}/src/Panel.h "#pragma once
class Panel
{
public:
    // Seen by tests: the rows shown.
    int shownRows() const { return 0; }
${between}
    int panelWidth() const { return 0; }
};
")
    file(WRITE ${root}/tests/tst_Panel.cpp [[
void tst_Panel::shown()
{
    Panel panel;
    QCOMPARE(panel.shownRows(), panel.panelWidth());
}
]])
elseif(CASE STREQUAL "no_reason")
    # A test-access group says why a test needs its way in.
    file(WRITE ${root}/src/Panel.h [[
#pragma once
class Panel
{
public:
    // Seen by tests:
    int shownRows() const { return 0; }
};
]])
    file(WRITE ${root}/tests/tst_Panel.cpp [[
void tst_Panel::shown()
{
    Panel panel;
    QCOMPARE(panel.shownRows(), 0);
}
]])
elseif(CASE STREQUAL "seam_nothing_calls")
    # A test-access group allows a function that tests call, not one that nothing calls.
    file(WRITE ${root}/src/Store.h [[
#pragma once
class Store
{
public:
    // Seen by tests: how many rows are waiting.
    int waitingRows() const { return 0; }
};
]])
elseif(CASE STREQUAL "named_in_a_comment")
    # A name in a comment is no call.
    file(WRITE ${root}/src/Store.h [[
#pragma once
class Store
{
public:
    // Reads the rows again; reload() runs after every change.
    void reload();
};
]])
    file(WRITE ${root}/src/Store.cpp [[
#include "Store.h"
void Store::reload() {}
/* reload() is cheap. */
]])
elseif(CASE STREQUAL "prototype")
    # A declaration is no call, in a .cpp as in a header.
    file(WRITE ${root}/src/Format.cpp [[
#include "Widget.h"
static QString padded(const QString &text);

static QString padded(const QString &text)
{
    return text + u' ';
}
]])
elseif(CASE STREQUAL "dead_chain")
    # A function that only a function nothing calls calls is not called either.
    file(WRITE ${root}/src/Report.h [[
#pragma once
QString reportTitle();
QString reportBody();
]])
    file(WRITE ${root}/src/Report.cpp [[
#include "Report.h"
QString reportTitle()
{
    return reportBody();
}

QString reportBody()
{
    return {};
}
]])
elseif(CASE STREQUAL "self_recursion")
    # A function's call of itself does not keep it.
    file(WRITE ${root}/src/Tree.h [[
#pragma once
struct Node
{
    QList<Node> children;
};
int depthOf(const Node &node);
]])
    file(WRITE ${root}/src/Tree.cpp [[
#include "Tree.h"
int depthOf(const Node &node)
{
    return node.children.isEmpty() ? 0 : 1 + depthOf(node.children.first());
}
]])
elseif(CASE STREQUAL "common_name")
    # A clear() called on a string where the basket cannot be seen is not the basket's clear().
    file(WRITE ${root}/src/Basket.h [[
#pragma once
class Basket
{
public:
    int count() const;
    void clear();
};
]])
    file(WRITE ${root}/src/Basket.cpp [[
#include "Basket.h"
int Basket::count() const
{
    return 0;
}

void Basket::clear() {}
]])
    file(WRITE ${root}/src/Shop.h [[
#pragma once
int shopSize();
]])
    file(WRITE ${root}/src/Shop.cpp [[
#include "Shop.h"
#include "Basket.h"
int shopSize()
{
    Basket basket;
    return basket.count();
}
]])
    file(WRITE ${root}/src/main.cpp [[
#include "Widget.h"
#include "Shop.h"

int main()
{
    Widget widget;
    QString text = widget.label();
    text.clear();
    return twice(widget.size()) + shopSize();
}
]])
elseif(CASE STREQUAL "virtual")
    # A virtual function of ours is called where its name is; an override of the framework's with its class.
    file(WRITE ${root}/src/Shape.h [[
#pragma once
#include <QObject>

class Shape
{
public:
    virtual ~Shape() = default;
    virtual double area() const = 0;
    virtual QString describe() const;
};

class Square : public Shape
{
public:
    double area() const override { return 1.0; }
    QString describe() const override { return {}; }
};

class Unmade : public QObject
{
public:
    bool event(QEvent *e) override { return QObject::event(e); }
};
]])
    file(WRITE ${root}/src/Shape.cpp [[
#include "Shape.h"
QString Shape::describe() const
{
    return {};
}
]])
    file(WRITE ${root}/src/main.cpp [[
#include "Widget.h"
#include "Shape.h"

int main()
{
    Widget widget;
    Square square;
    const Shape &shape = square;
    return twice(widget.size()) + int(shape.area());
}
]])
elseif(CASE STREQUAL "overload")
    # An overload is told from another by the arguments a call passes, in the sources as in tests.
    file(WRITE ${root}/src/FileOperation.h [[
#pragma once
#include <QList>
struct ViewRef {};
struct FileItem {};
struct ChosenLocation {};

class FileOperation
{
public:
    static int deleteItems(ViewRef ref, QList<FileItem> items, QList<ChosenLocation> within);
    static int deleteItems(ViewRef ref, QList<FileItem> items);
};
]])
    file(WRITE ${root}/src/FileOperation.cpp [[
#include "FileOperation.h"
int FileOperation::deleteItems(ViewRef ref, QList<FileItem> items, QList<ChosenLocation> within)
{
    return int(items.size() + within.size());
}

int FileOperation::deleteItems(ViewRef ref, QList<FileItem> items)
{
    return int(items.size());
}
]])
    file(WRITE ${root}/src/main.cpp [[
#include "Widget.h"
#include "FileOperation.h"

int main()
{
    Widget widget;
    return twice(widget.size()) + FileOperation::deleteItems(ViewRef(), {}, { ChosenLocation() });
}
]])
    file(WRITE ${root}/tests/tst_FileOperation.cpp [[
void tst_FileOperation::deletes()
{
    QCOMPARE(FileOperation::deleteItems(ViewRef(), { FileItem() }, {}), 1);
}
]])
elseif(CASE STREQUAL "same_name_member")
    # A call through a variable reaches the members of the variable's class alone: an isEmpty() of a list
    # is not the notifier's, even where the notifier can be seen, in the sources as in tests.
    file(WRITE ${root}/src/CompareDeleteItemNotifier.h [[
#pragma once
#include <QList>

class CompareDeleteItemNotifier
{
public:
    static CompareDeleteItemNotifier &instance();
    int pendingCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }

private:
    QList<int> m_rows;
};
]])
    file(WRITE ${root}/src/CompareDeleteItemNotifier.cpp [[
#include "CompareDeleteItemNotifier.h"
CompareDeleteItemNotifier &CompareDeleteItemNotifier::instance()
{
    static CompareDeleteItemNotifier notifier;
    return notifier;
}
]])
    file(WRITE ${root}/src/main.cpp [[
#include "Widget.h"
#include "CompareDeleteItemNotifier.h"

int main()
{
    Widget widget;
    const QList<int> rows { widget.size() };
    const CompareDeleteItemNotifier &notifier = CompareDeleteItemNotifier::instance();
    return rows.isEmpty() ? twice(widget.size()) : notifier.pendingCount();
}
]])
    file(WRITE ${root}/tests/tst_CompareDeleteItemNotifier.cpp [[
void tst_CompareDeleteItemNotifier::pending()
{
    const QList<int> rows;
    QVERIFY(rows.isEmpty());
    QCOMPARE(CompareDeleteItemNotifier::instance().pendingCount(), 0);
}
]])
endif()

execute_process(COMMAND ${PYTHON} ${TOOL} ${root}/src ${root}/tests
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REPLACE "${WORK}/" "" output "${output}")
message("${output}exit status ${status}")
