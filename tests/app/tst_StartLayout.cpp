// The program's code layout: the functions a start runs (cmake/start-functions.txt) lie side by side, so that
// a start keeps few pages of the program's code in memory. Reads the built program's symbol table.

#include <QFile>
#include <QHash>
#include <QTest>

#include <elf.h>

#include <algorithm>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

struct FunctionPlace
{
    quint64 address = 0;
    quint64 size = 0;
};

// The functions of the program's main code section (.text) by symbol name; the start-up and rarely run
// sections are placed by kind, not by the list.
class ProgramSymbols
{
public:
    bool read(const QString &path, QString *error)
    {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly)) {
            *error = u"cannot open "_s + path;
            return false;
        }
        const qint64 fileSize = m_file.size();
        const uchar *data = m_file.map(0, fileSize);
        if (!data || fileSize < qint64(sizeof(Elf64_Ehdr))) {
            *error = u"cannot map "_s + path;
            return false;
        }
        Elf64_Ehdr header;
        std::memcpy(&header, data, sizeof header);
        if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
            || header.e_shoff + quint64(header.e_shnum) * sizeof(Elf64_Shdr) > quint64(fileSize)) {
            *error = path + u" is not a 64-bit ELF file"_s;
            return false;
        }
        QList<Elf64_Shdr> sections(header.e_shnum);
        std::memcpy(sections.data(), data + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
        const Elf64_Shdr &names = sections.value(header.e_shstrndx);
        int text = -1;
        for (int i = 0; i < sections.size(); ++i) {
            if (std::strcmp(reinterpret_cast<const char *>(data + names.sh_offset + sections[i].sh_name), ".text") == 0)
                text = i;
        }
        for (const Elf64_Shdr &section : sections) {
            if (section.sh_type != SHT_SYMTAB || section.sh_offset + section.sh_size > quint64(fileSize))
                continue;
            const Elf64_Shdr &strings = sections.value(section.sh_link);
            const quint64 count = section.sh_size / sizeof(Elf64_Sym);
            for (quint64 i = 0; i < count; ++i) {
                Elf64_Sym symbol;
                std::memcpy(&symbol, data + section.sh_offset + i * sizeof(Elf64_Sym), sizeof symbol);
                if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx != text || symbol.st_size == 0)
                    continue;
                const QByteArray name(reinterpret_cast<const char *>(data + strings.sh_offset + symbol.st_name));
                m_functions.insert(name, { symbol.st_value, symbol.st_size });
            }
        }
        if (m_functions.isEmpty()) {
            *error = path + u" has no symbol table"_s;
            return false;
        }
        return true;
    }

    // Every copy of a name (functions local to a file may share one).
    QList<FunctionPlace> places(const QByteArray &name) const { return m_functions.values(name); }
    bool contains(const QByteArray &name) const { return m_functions.contains(name); }

private:
    QFile m_file;
    QMultiHash<QByteArray, FunctionPlace> m_functions;
};

QList<QByteArray> startFunctions()
{
    QFile list(QStringLiteral(VANTREL_START_FUNCTIONS));
    if (!list.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> names;
    for (const QByteArray &line : list.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            names << line.trimmed();
    }
    return names;
}

} // namespace

class tst_StartLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
#if !VANTREL_START_FUNCTIONS_LINKED
        QSKIP("the program is linked without the list of start functions (no lld)");
#endif
        QString error;
        QVERIFY2(m_program.read(QStringLiteral(VANTREL_BINARY_DIR) + u"/bin/vantrel"_s, &error), qPrintable(error));
        m_listed = startFunctions();
        QVERIFY2(!m_listed.isEmpty(), "no list of start functions");
    }

    // The list is made from recorded starts of this code: most of its names still name functions of the
    // program. When code has been renamed or rewritten much, the start's new functions lie all over the code.
    void listNamesTheProgramsFunctions()
    {
        const qsizetype found = std::count_if(m_listed.cbegin(), m_listed.cend(),
                                              [this](const QByteArray &name) { return m_program.contains(name); });
        QVERIFY2(found * 10 >= m_listed.size() * 8,
                 qPrintable(u"only %1 of the %2 listed start functions are in the program; "
                            "run scripts/start-functions to list them again"_s.arg(found)
                                .arg(m_listed.size())));
    }

    // The listed functions lie in one stretch of code that holds little else: a start then reads the pages of
    // that stretch instead of pages all over the program's code.
    void listedFunctionsLieTogether()
    {
        quint64 low = ~quint64(0);
        quint64 high = 0;
        quint64 bytes = 0;
        for (const QByteArray &name : std::as_const(m_listed)) {
            for (const FunctionPlace &place : m_program.places(name)) {
                low = std::min(low, place.address);
                high = std::max(high, place.address + place.size);
                bytes += place.size;
            }
        }
        QVERIFY(bytes > 0);
        // Alignment padding between functions (16 bytes each at most) and a little slack.
        const quint64 allowed = bytes + quint64(m_listed.size()) * 16 + 64 * 1024;
        QVERIFY2(high - low <= allowed,
                 qPrintable(u"the start functions (%1 KB) are spread over %2 KB of code"_s.arg(bytes / 1024)
                                .arg((high - low) / 1024)));
    }

private:
    ProgramSymbols m_program;
    QList<QByteArray> m_listed;
};

QTEST_GUILESS_MAIN(tst_StartLayout)
#include "tst_StartLayout.moc"
